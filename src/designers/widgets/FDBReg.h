#pragma once

// The dialog that collects what registering an existing database file needs: its file and
// alias. Shown with an empty file box it asks for the file at once, and closes as cancelled
// when that is cancelled.

#include "designers/widgets/FCreateDB.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmDBReg : public TDatabaseFileDialog {
public:
    explicit TfrmDBReg(IPrompter& prompter, QWidget* parent = nullptr);

    void btnBrowseClick();

protected:
    void showEvent(QShowEvent* event) override;
};
