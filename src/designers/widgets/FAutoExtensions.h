#pragma once

// The dialog in which the user keeps the list of extensions loaded automatically into every
// connection: one row per library with its entry point. The caller fills FFileNames,
// FEntryPoints and FLastExtensionDirectory and reads them back after OK.

#include "workbench/Prompter.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

// The open dialog of an extension library: shared libraries, then any file.
TFileDialogOptions ExtensionFileDialogOptions(const QString& title, const QString& directory,
                                              const QString& fileName);
// The entry point to propose for a library: "sqlite3_extension_init" when the library exports
// it, else SQLite's name derived from the file name when exported, else empty.
QString ProposedEntryPoint(const QString& fileName);

class TfrmAutoExtensions : public QDialog {
public:
    TfrmAutoExtensions(IPrompter& prompter, QWidget* parent = nullptr);

    // Parallel lists: always of the same length.
    QStringList FFileNames;
    QStringList FEntryPoints;
    QString FLastExtensionDirectory;

    // "Add": picks a library and appends its row with the proposed entry point, asking for
    // one when none is proposed.
    void btnAddClick();
    // "Delete": with exactly one selected row, that row goes.
    void btnDeleteClick();
    // The ellipsis buttons of a row: the file column picks another library, the entry-point
    // column asks for the entry point. Both act only with exactly one selected row.
    void FileEllipsisClick(int row);
    void EntryPointEllipsisClick(int row);
    void UpdateButtons();
    // The grid's rows go back into the two lists (OK does this before closing).
    void StoreRows();

    // The rows as the grid holds them.
    int RowCount() const;
    QString FileNameAt(int row) const;
    QString EntryPointAt(int row) const;

    QLabel* lblExtensions;
    QTableWidget* grdExtensions;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The open dialog; the chosen file, or empty when cancelled. A file that does not exist
    // raises "Could not open file: <name>.".
    QString PickLibrary(const QString& current);
    // The entry-point prompt starting at value; false when cancelled.
    bool AskEntryPoint(QString& value);
    bool SingleSelectedRow(int row) const;
    void SetRow(int row, const QString& fileName, const QString& entryPoint);
    void FillRows();
    void ApplyMetrics();
    void UserAction(const std::function<void()>& action);

    IPrompter& FPrompter;
    bool FFilling = false;
};
