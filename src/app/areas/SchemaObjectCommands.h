#pragma once

// The main window's commands on the schema objects of the current database and the tools that
// work on the current table, data set or database: so far the text import into a table and the
// HTML report of the current data set.

#include "exchange/widgets/FReportDialog.h"

#include <QObject>

#include <functional>

class IMainShell;
class TObjectName;
class TfrmTextImport;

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

    // The dialogs' runs; exec() by default (tests answer them).
    std::function<int(TfrmTextImport& dialog)> ExecTextImport;
    TReportDialogRunner ExecReportDialog;

private:
    void ShowError();

    IMainShell& FShell;
    bool FBound = false;
};
