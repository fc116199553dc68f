#pragma once

// The main window's commands on the schema objects of the current database and the tools that
// work on the current table, data set or database: dropping, emptying and renaming tables, a
// new view from the SQL tab's text, the text import into a table and the HTML report of the
// current data set.

#include "app/AreaInterfaces.h"
#include "exchange/widgets/FReportDialog.h"
#include "quenta/sql/QNQuoteTools.h"
#include "workbench/SchemaStatements.h"

#include <QObject>
#include <QPair>

#include <functional>

class IMainShell;
class TObjectName;
class TfrmTextImport;
class TQNSQLiteDatabase;

// The commands' dialogs, run modally: the real ones by default; tests derive to answer them.
class ISchemaObjectDialogs {
public:
    virtual int ExecTextImport(TfrmTextImport& dialog);
    virtual int ExecReportDialog(TfrmReportDialog& dialog);

protected:
    ~ISchemaObjectDialogs() = default;
};

class TSchemaObjectCommands : public QObject {
public:
    explicit TSchemaObjectCommands(IMainShell& shell);
    ~TSchemaObjectCommands() override;

    // Connects the commands.
    void Bind();
    void Unbind();

    // The text import dialog on the current connection, starting from the last text file; the
    // database is read again afterwards and the imported table selected in the tree.
    void acImportTextFileExecute();
    // The HTML report of the current data set, starting from the last report's folder and file.
    void acGenerateHTMLReportExecute();
    // Drops the selected tables and views of the current database (views first, then tables
    // children first) inside one savepoint.
    void acDeleteObjectsExecute();
    // Deletes every row of the selected tables of the current database, children first,
    // inside one savepoint.
    void acEmptyTableExecute();
    // Renames the current table; a change of letter case alone goes through an intermediate
    // name inside a savepoint.
    void acRenameTableExecute();
    // Starts a new view design whose text is the whole text of the active SQL tab's editor.
    void acCreateViewFromScriptExecute();

    // The dialogs' runs (tests connect their own).
    TLink<ISchemaObjectDialogs>& Dialogs() { return FDialogs; }

private:
    void ShowError();
    // The selected nodes' object texts under the current database's root, in tree order, with
    // their node types.
    QList<QPair<QString, int>> SelectedObjects(TQNSQLiteDatabase& database) const;

    IMainShell& FShell;
    TLink<ISchemaObjectDialogs> FDialogs;
    bool FBound = false;
};
