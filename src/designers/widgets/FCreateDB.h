#pragma once

// The dialog that collects what a new database file needs: its file, alias, encoding, page
// size and auto-vacuum mode. The caller reads the boxes after OK.

#include "workbench/Prompter.h"
#include "workbench/widgets/ToolDialogRows.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGridLayout;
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

// What the create and register dialogs share: the rows "Database File:" (with "...") and
// "Database Alias:" over OK and Cancel; OK only with a file and an alias.
class TDatabaseFileDialog : public QDialog {
public:
    // The alias the main window proposes for a file.
    std::function<QString(const QString& fileName)> OnPickAlias;
    // The file dialog `odOpenDB`.
    TFileDialogOptions odOpenDB;

    // OK only with a file and an alias.
    void UpdateButtons();

    QLabel* lblDatabaseFile;
    QLineEdit* edDatabaseFile;
    QPushButton* btnBrowse;
    QLabel* lblDatabaseAlias;
    QLineEdit* edDatabaseAlias;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    TDatabaseFileDialog(IPrompter& prompter, QWidget* parent, const QString& caption);

    // The grid the two rows are in; the dialog adds its own below them.
    QGridLayout* Rows() const { return FRows; }
    // The file dialog's options, opened at the file in the box when there is one.
    TFileDialogOptions BrowseOptions() const;
    // An empty alias box takes the alias proposed for the file.
    void ProposeAlias(const QString& fileName);
    // The dialog metrics, applied when the dialog shows.
    void ApplyMetrics();

    IPrompter& FPrompter;

private:
    QGridLayout* FRows;
};

class TfrmCreateDB : public TDatabaseFileDialog {
public:
    explicit TfrmCreateDB(IPrompter& prompter, QWidget* parent = nullptr);

    // "...": picks the file; an empty alias box takes the proposed alias.
    void btnBrowseClick();
    // Leaving the file box: the name gets the initial folder when it has none, an empty alias
    // is proposed.
    void edDatabaseFileExit();

    QLabel* lblEncoding;
    QComboBox* cbEncoding;
    QLabel* lblPageSize;
    QComboBox* cbPageSize;
    QLabel* lblAutoVacuum;
    QComboBox* cbAutoVacuum;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
