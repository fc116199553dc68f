#include "app/areas/SchemaObjectCommands.h"

#include "app/MainCommand.h"

#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActions.h"
#include "app/MainSeams.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/SettingsArea.h"
#include "exchange/widgets/FTextImport.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/UGlobalData.h"

#include <QAction>

namespace {

constexpr std::size_t LastFileIndexOf(std::string_view fileKey) {
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i)
        if (fileKey == LastFileKeys[i].first)
            return i;
    return LastFileKeys.size();
}
constexpr std::size_t TextFile = LastFileIndexOf("LastTextFile");
constexpr std::size_t HTMLReportFile = LastFileIndexOf("LastHTMLReportFile");
static_assert(TextFile < LastFileKeys.size() && HTMLReportFile < LastFileKeys.size());

} // namespace

QString TreeItemName(const TObjectName& table) {
    const bool main = table.Database.isEmpty() ||
                      table.Database.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
    return TObjectName(main ? QString() : table.Database, table.Name).Text();
}

TSchemaObjectCommands::TSchemaObjectCommands(IMainShell& shell) : FShell(shell) {}

TSchemaObjectCommands::~TSchemaObjectCommands() = default;

void TSchemaObjectCommands::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    actions[acImportTextFile]->setText(QStringLiteral("&Import text file (CSV, TSV)"));
    actions[acGenerateHTMLReport]->setText(QStringLiteral("Generate HTML Report"));
    ConnectCommand(actions[acImportTextFile], this, [this] { acImportTextFileExecute(); });
    ConnectCommand(actions[acGenerateHTMLReport], this, [this] { acGenerateHTMLReportExecute(); });
}

void TSchemaObjectCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acImportTextFile, acGenerateHTMLReport})
        disconnect(actions[id], nullptr, this, nullptr);
}

void TSchemaObjectCommands::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

void TSchemaObjectCommands::acImportTextFileExecute() {
    TQNSQLiteDatabase* database =
        FShell.Seams().CurrentDatabase ? FShell.Seams().CurrentDatabase() : nullptr;
    if (!database)
        return;
    TAppSettings& settings = FShell.Settings();
    TObjectName imported;
    {
        const TBusyScope busy(FShell);
        TfrmTextImport dialog(FShell.Prompter(), &FShell.Window());
        dialog.setFont(FShell.Window().font());
        dialog.SetDatabase(database);
        dialog.SetTextDataPath(settings.LastDirectories[TextFile]);
        dialog.SetTextFileName(settings.LastFiles[TextFile]);
        if (ExecTextImport)
            ExecTextImport(dialog);
        else
            dialog.exec();
        settings.LastDirectories[TextFile] = dialog.TextDataPath();
        settings.LastFiles[TextFile] = dialog.TextFileName();
        imported = dialog.ImportedTable();
    }
    if (FShell.Seams().RefreshCurrentDatabase) {
        try {
            FShell.Seams().RefreshCurrentDatabase(
                imported.IsEmpty() ? QString() : database->AliasName(),
                imported.IsEmpty() ? QString() : TreeItemName(imported));
        } catch (...) {
            ShowError();
        }
    }
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acGenerateHTMLReportExecute() {
    TDataSet* dataSet = HasGlobalData() ? GlobalData().GetCurrentDataSet() : nullptr;
    if (!dataSet)
        return;
    TAppSettings& settings = FShell.Settings();
    QString folder = settings.LastDirectories[HTMLReportFile];
    QString fileName = settings.LastFiles[HTMLReportFile];
    try {
        const TBusyScope busy(FShell);
        GenHTML(dataSet, folder, fileName, FShell.Prompter(), &FShell.Window(), ExecReportDialog);
    } catch (...) {
        ShowError();
    }
    // What the dialog ended with is kept, also when the report then failed.
    settings.LastDirectories[HTMLReportFile] = folder;
    settings.LastFiles[HTMLReportFile] = fileName;
}
