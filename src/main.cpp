#include <QApplication>

#include "app/FSCMain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProductName));
    QApplication::setOrganizationName(QStringLiteral("Kestrane"));
    QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));

    TfrmSCMain mainWindow;
    mainWindow.show();
    return app.exec();
}
