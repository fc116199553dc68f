#pragma once

// The dialog that collects what registering an existing database file needs: its file and
// alias. Shown with an empty file box it asks for the file at once, and closes as cancelled
// when that is cancelled.

#include "workbench/Prompter.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmDBReg : public QDialog {
public:
    explicit TfrmDBReg(IPrompter& prompter, QWidget* parent = nullptr);

    std::function<QString(const QString& fileName)> OnPickAlias;
    TFileDialogOptions odOpenDB;

    void btnBrowseClick();
    void UpdateButtons();

    QLabel* lblDatabaseFile;
    QLineEdit* edDatabaseFile;
    QPushButton* btnBrowse;
    QLabel* lblDatabaseAlias;
    QLineEdit* edDatabaseAlias;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    IPrompter& FPrompter;
};
