#include <QApplication>

#include "app/FSCMain.h"
#include "quenta/core/QNDataSet.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProductName));
    QApplication::setOrganizationName(QStringLiteral("Kestrane"));
    QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    // Every dataset, whatever its driver, converts and shows values the core's way.
    RegisterCoreFieldClasses();

    TfrmSCMain mainWindow;
    mainWindow.show();
    return app.exec();
}
