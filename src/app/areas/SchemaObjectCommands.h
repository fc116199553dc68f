#pragma once

// The main window's commands on the schema objects of the current database and the tools that
// work on the current table, data set or database: dropping, emptying and renaming tables, a
// new view from the SQL tab's text, the text import into a table and the HTML report of the
// current data set.

#include "exchange/widgets/FReportDialog.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QObject>
#include <QPair>

#include <functional>

class IMainShell;
class TObjectName;
class TfrmTextImport;
class TQNSQLiteDatabase;

// The name the schema tree gives a table: its raw name, with its database in front unless that
// is main.
QString TreeItemName(const TObjectName& table);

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

    // The dialogs' runs; exec() by default (tests answer them).
    std::function<int(TfrmTextImport& dialog)> ExecTextImport;
    TReportDialogRunner ExecReportDialog;

private:
    void ShowError();
    // The selected nodes' object texts under the current database's root, in tree order, with
    // their node types.
    QList<QPair<QString, int>> SelectedObjects(TQNSQLiteDatabase& database) const;

    IMainShell& FShell;
    bool FBound = false;
};

// --- the statements behind the commands, on a connection (tests run them directly) ---

// The parent tables (raw names, of the same database) the table's foreign keys refer to.
QStringList ParentTables(TQNSQLiteDatabase& database, const TObjectName& table);
// Orders tables so that a table comes before every table it refers to (children first);
// tables of a reference cycle are left out and returned in cycle.
QList<TObjectName> ChildrenFirst(TQNSQLiteDatabase& database, const QList<TObjectName>& tables,
                                 QList<TObjectName>* cycle = nullptr);
// Tables outside the list that refer to a table of the list and hold rows: with foreign keys on,
// dropping or emptying the list would delete or change their rows.
QStringList ReferencingTablesWithRows(TQNSQLiteDatabase& database,
                                      const QList<TObjectName>& tables);
// Whether the table is a shadow table of a virtual table (its data lives behind the virtual
// table and must not be changed on its own).
bool IsShadowTableName(TQNSQLiteDatabase& database, const TObjectName& table);
// Drops the views, then the tables children first, in the savepoint kestrane_delete_objects;
// raises "Could not delete all the selected objects." for a cycle (nothing is dropped).
void DropObjects(TQNSQLiteDatabase& database, const QList<TObjectName>& views,
                 const QList<TObjectName>& tables);
// Deletes the rows of the tables, children first, in one savepoint.
void EmptyTables(TQNSQLiteDatabase& database, const QList<TObjectName>& tables);
// Renames the table; a change of letter case alone goes through "kestrane_temp_table_<n>",
// both steps in one savepoint.
void RenameTable(TQNSQLiteDatabase& database, const TObjectName& table, const QString& newName);
