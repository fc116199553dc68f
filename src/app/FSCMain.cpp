#include "app/FSCMain.h"

TfrmSCMain::TfrmSCMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmSCMain"));
    setWindowTitle(QString::fromLatin1(ProductName));
    resize(1024, 720);
}
