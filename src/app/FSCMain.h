#pragma once

#include "workbench/UFileVer.h"

#include <QMainWindow>

// The program's main window. It holds the database tree and the work pages; for now it is
// the empty frame that later parts of the workbench fill in.
class TfrmSCMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmSCMain(QWidget* parent = nullptr);
};
