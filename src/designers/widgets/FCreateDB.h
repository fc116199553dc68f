#pragma once

// The dialog that collects what a new database file needs: its file, alias, encoding, page
// size and auto-vacuum mode. The caller reads the boxes after OK.

#include "workbench/Prompter.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The database file dialog the create, register and backup dialogs share: database files,
// then any file; new names get ".db"; it starts in the documents folder.
TFileDialogOptions DatabaseFileDialogOptions(const QString& title);
// The folder a file dialog starts in: "." (and nothing) stand for the user's documents
// folder, never the working folder.
QString DialogFolder(const QString& folder);
// A name without a folder gets the file dialog's initial folder in front; others stay.
QString CompleteFileName(const QString& fileName, const QString& initialFolder);

// Lays a database tool's dialog out by the dialog metrics: the main form's font, the button
// sizes, the margins and the spacings of its layouts.
void ApplyToolDialogMetrics(QDialog* dialog);

class TfrmCreateDB : public QDialog {
public:
    explicit TfrmCreateDB(IPrompter& prompter, QWidget* parent = nullptr);

    // The alias the main window proposes for a file.
    std::function<QString(const QString& fileName)> OnPickAlias;
    // The file dialog `odOpenDB`.
    TFileDialogOptions odOpenDB;

    // "...": picks the file; an empty alias box takes the proposed alias.
    void btnBrowseClick();
    // Leaving the file box: the name gets the initial folder when it has none, an empty alias
    // is proposed.
    void edDatabaseFileExit();
    // OK only with a file and an alias.
    void UpdateButtons();

    QLabel* lblDatabaseFile;
    QLineEdit* edDatabaseFile;
    QPushButton* btnBrowse;
    QLabel* lblDatabaseAlias;
    QLineEdit* edDatabaseAlias;
    QLabel* lblEncoding;
    QComboBox* cbEncoding;
    QLabel* lblPageSize;
    QComboBox* cbPageSize;
    QLabel* lblAutoVacuum;
    QComboBox* cbAutoVacuum;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ProposeAlias();
    IPrompter& FPrompter;
};
