#include "app/areas/SchemaObjectCommands.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/SettingsArea.h"
#include "exchange/widgets/FTextImport.h"
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/Prompter.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"

#include <QAction>
#include <QMenu>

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
    ConnectCommand(actions[acDeleteObjects], this, [this] { acDeleteObjectsExecute(); });
    ConnectCommand(actions[acEmptyTable], this, [this] { acEmptyTableExecute(); });
    ConnectCommand(actions[acRenameTable], this, [this] { acRenameTableExecute(); });
    ConnectCommand(actions[acCreateViewFromScript], this,
                   [this] { acCreateViewFromScriptExecute(); });
    // The Import/Export menu is the command's own: it shows and hides with it.
    QAction* importExport = actions[acImportExport];
    importExport->setMenu(FShell.Frame().Menu(mnImportExport));
    MarkHandled(importExport);
    FShell.Frame().SetMenuAction(mnImportExport, importExport);
}

void TSchemaObjectCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acImportTextFile, acGenerateHTMLReport, acDeleteObjects, acEmptyTable,
                         acRenameTable, acCreateViewFromScript})
        disconnect(actions[id], nullptr, this, nullptr);
    FShell.Frame().SetMenuAction(mnImportExport, nullptr);
}

void TSchemaObjectCommands::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

void TSchemaObjectCommands::acImportTextFileExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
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
    {
        try {
            FShell.Links().Selection->RefreshCurrentDatabase(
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

// --- dropping, emptying and renaming ---

namespace {

QString SchemaName(const TObjectName& table) {
    return table.Database.isEmpty() ? QStringLiteral("main") : table.Database;
}

bool SameTable(const TObjectName& a, const TObjectName& b) {
    return SchemaName(a).compare(SchemaName(b), Qt::CaseInsensitive) == 0 &&
           a.Name.compare(b.Name, Qt::CaseInsensitive) == 0;
}

// Runs work inside the savepoint: a failure rolls back to it when a transaction was open before,
// else the whole transaction, and propagates.
void InSavepoint(TQNSQLiteDatabase& database, const QString& name,
                 const std::function<void()>& work) {
    const bool wasInTransaction = database.GetInTransaction();
    database.Execute(QStringLiteral("savepoint ") + name);
    try {
        work();
    } catch (...) {
        if (database.GetInTransaction()) {
            if (wasInTransaction) {
                database.Execute(QStringLiteral("rollback to savepoint ") + name);
                database.Execute(QStringLiteral("release savepoint ") + name);
            } else {
                database.Execute(QStringLiteral("rollback"));
            }
        }
        throw;
    }
    database.Execute(QStringLiteral("release savepoint ") + name);
}

bool ForeignKeysOn(TQNSQLiteDatabase& database) {
    return database.GetStringValue(QStringLiteral("pragma foreign_keys")) == QLatin1String("1");
}

QString ShadowRefusal(const TObjectName& table) {
    return QStringLiteral("%1 belongs to a virtual table; change the virtual table instead.")
        .arg(TreeItemName(table));
}

} // namespace

QStringList ParentTables(TQNSQLiteDatabase& database, const TObjectName& table) {
    QStringList parents = database.BoundValues(
        QStringLiteral("select distinct \"table\" from pragma_foreign_key_list(?1, ?2)"),
        {table.Name, SchemaName(table)});
    return parents;
}

QList<TObjectName> ChildrenFirst(TQNSQLiteDatabase& database, const QList<TObjectName>& tables,
                                 QList<TObjectName>* cycle) {
    QList<QPair<TObjectName, QStringList>> pending;
    for (const TObjectName& table : tables)
        pending.append({table, ParentTables(database, table)});
    // A table is ready when no other pending table of its database refers to it.
    const auto referenced = [&](qsizetype candidate) {
        const TObjectName& name = pending[candidate].first;
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (i == candidate ||
                SchemaName(pending[i].first).compare(SchemaName(name), Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& parent : pending[i].second)
                if (parent.compare(name.Name, Qt::CaseInsensitive) == 0)
                    return true;
        }
        return false;
    };
    QList<TObjectName> ordered;
    bool progress = true;
    while (!pending.isEmpty() && progress) {
        progress = false;
        for (qsizetype i = pending.size() - 1; i >= 0; --i)
            if (!referenced(i)) {
                ordered << pending[i].first;
                pending.removeAt(i);
                progress = true;
            }
    }
    if (cycle) {
        cycle->clear();
        for (const auto& [table, parents] : pending)
            *cycle << table;
    }
    return ordered;
}

QStringList ReferencingTablesWithRows(TQNSQLiteDatabase& database,
                                      const QList<TObjectName>& tables) {
    QStringList found;
    QStringList schemas;
    for (const TObjectName& table : tables)
        if (!schemas.contains(SchemaName(table), Qt::CaseInsensitive))
            schemas << SchemaName(table);
    for (const QString& schema : schemas) {
        const QStringList names = database.BoundValues(
            QStringLiteral("select name from pragma_table_list where schema = ?1 and "
                           "type = 'table' and name not like 'sqlite!_%' escape '!'"),
            {schema});
        for (const QString& name : names) {
            const TObjectName other(schema, name);
            const bool listed = std::any_of(tables.begin(), tables.end(),
                                            [&](const auto& t) { return SameTable(t, other); });
            if (listed)
                continue;
            bool refers = false;
            for (const QString& parent : ParentTables(database, other))
                for (const TObjectName& table : tables)
                    if (SameTable(table, TObjectName(schema, parent)))
                        refers = true;
            if (!refers)
                continue;
            const TObjectName quoted(schema, name);
            if (database.GetStringValue(QStringLiteral("select exists(select 1 from ") +
                                        quoted.Quoted() + QLatin1Char(')')) == QLatin1String("1"))
                found << TreeItemName(other);
        }
    }
    return found;
}

bool IsShadowTableName(TQNSQLiteDatabase& database, const TObjectName& table) {
    const QStringList type = database.BoundValues(
        QStringLiteral("select type from pragma_table_list where schema = ?1 and name = ?2 "
                       "collate nocase"),
        {SchemaName(table), table.Name});
    return !type.isEmpty() && type.first() == QLatin1String("shadow");
}

void DropObjects(TQNSQLiteDatabase& database, const QList<TObjectName>& views,
                 const QList<TObjectName>& tables) {
    if (views.isEmpty() && tables.isEmpty())
        throw Exception(QStringLiteral("No selected objects."));
    InSavepoint(database, QStringLiteral("kestrane_delete_objects"), [&] {
        for (qsizetype i = views.size() - 1; i >= 0; --i)
            database.Execute(QStringLiteral("drop view ") + views[i].Quoted());
        QList<TObjectName> cycle;
        const QList<TObjectName> ordered = ChildrenFirst(database, tables, &cycle);
        if (!cycle.isEmpty())
            throw Exception(QStringLiteral("Could not delete all the selected objects."));
        for (const TObjectName& table : ordered)
            database.Execute(QStringLiteral("drop table ") + table.Quoted());
    });
}

void EmptyTables(TQNSQLiteDatabase& database, const QList<TObjectName>& tables) {
    InSavepoint(database, QStringLiteral("kestrane_empty_tables"), [&] {
        QList<TObjectName> cycle;
        QList<TObjectName> ordered = ChildrenFirst(database, tables, &cycle);
        // Tables of a cycle still go, in selection order: a deferred or absent key lets them.
        ordered << cycle;
        for (const TObjectName& table : ordered)
            database.Execute(QStringLiteral("delete from ") + table.Quoted());
    });
}

void RenameTable(TQNSQLiteDatabase& database, const TObjectName& table, const QString& newName) {
    if (newName == table.Name)
        return;
    const auto rename = [&](const TObjectName& from, const QString& to) {
        database.Execute(QStringLiteral("alter table ") + from.Quoted() +
                         QStringLiteral(" rename to ") + QuoteRawIdentifier(to));
    };
    if (newName.compare(table.Name, Qt::CaseInsensitive) != 0) {
        rename(table, newName);
        return;
    }
    QString intermediate;
    for (int n = 0;; ++n) {
        intermediate = QStringLiteral("kestrane_temp_table_%1").arg(n);
        if (database
                .BoundValues(QStringLiteral("select 1 from pragma_table_list where schema = ?1 "
                                            "and name = ?2 collate nocase"),
                             {SchemaName(table), intermediate})
                .isEmpty())
            break;
    }
    InSavepoint(database, QStringLiteral("kestrane_rename_table"), [&] {
        rename(table, intermediate);
        rename(TObjectName(table.Database, intermediate), newName);
    });
}

QList<QPair<QString, int>>
TSchemaObjectCommands::SelectedObjects(TQNSQLiteDatabase& database) const {
    QList<QPair<QString, int>> objects;
    TQNDBTree* tree = FShell.tvDatabases();
    if (!tree)
        return objects;
    for (const QModelIndex& node : tree->GetSelectedNodes()) {
        const TTreeNodeType type = tree->GetNodeType(node);
        if (type == ntDatabase || type == ntUnknown)
            continue;
        // The tree selects across databases: only nodes under the current root count.
        if (tree->GetNodeAlias(node) != database.AliasName())
            continue;
        objects.append({tree->GetItemName(node), int(type)});
    }
    return objects;
}

void TSchemaObjectCommands::acDeleteObjectsExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database)
        return;
    const QList<QPair<QString, int>> objects = SelectedObjects(*database);
    if (objects.isEmpty())
        return;
    IPrompter& prompter = FShell.Prompter();
    QString question = QStringLiteral("Delete selected objects?");
    if (objects.size() == 1 && objects[0].second == ntView)
        question = QStringLiteral("Delete view %1?").arg(objects[0].first);
    else if (objects.size() == 1)
        question = QStringLiteral("Delete table %1?").arg(objects[0].first);
    if (prompter.MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        QList<TObjectName> views, tables;
        for (const auto& [text, type] : objects) {
            const TObjectName name = TObjectName::FromText(text);
            if (type == ntShadowTable || IsShadowTableName(*database, name))
                throw Exception(ShadowRefusal(name));
            (type == ntView ? views : tables) << name;
        }
        if (ForeignKeysOn(*database)) {
            const QStringList children = ReferencingTablesWithRows(*database, tables);
            if (!children.isEmpty() &&
                prompter.MessageDlg(
                    QStringLiteral("These tables refer to the tables to delete and hold rows "
                                   "that their foreign keys will delete or change: %1. "
                                   "Continue?")
                        .arg(children.join(QStringLiteral(", "))),
                    mtWarning, mbYes | mbNo) != mrYes)
                return;
        }
        DropObjects(*database, views, tables);
    } catch (...) {
        ShowError();
    }
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acEmptyTableExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database)
        return;
    QList<TObjectName> tables;
    for (const auto& [text, type] : SelectedObjects(*database))
        if (type == ntTable || type == ntVirtualTable || type == ntShadowTable)
            tables << TObjectName::FromText(text);
    if (tables.isEmpty())
        return;
    IPrompter& prompter = FShell.Prompter();
    const QString question =
        tables.size() == 1
            ? QStringLiteral("Delete all records in table %1?").arg(TreeItemName(tables[0]))
            : QStringLiteral("Delete all records in selected tables?");
    if (prompter.MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        for (const TObjectName& table : tables)
            if (IsShadowTableName(*database, table))
                throw Exception(ShadowRefusal(table));
        if (ForeignKeysOn(*database)) {
            const QStringList children = ReferencingTablesWithRows(*database, tables);
            if (!children.isEmpty() &&
                prompter.MessageDlg(
                    QStringLiteral("These tables refer to the tables to empty and hold rows "
                                   "that their foreign keys will delete or change: %1. "
                                   "Continue?")
                        .arg(children.join(QStringLiteral(", "))),
                    mtWarning, mbYes | mbNo) != mrYes)
                return;
        }
        EmptyTables(*database, tables);
    } catch (...) {
        ShowError();
    }
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acRenameTableExecute() {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database || GlobalData().CurrentItemType() != itTable)
        return;
    const TObjectName table = TObjectName::FromText(GlobalData().CurrentItemName());
    QString newName = table.Name;
    if (!FShell.Prompter().InputText(QStringLiteral("Rename table ") + table.Name,
                                     QStringLiteral("New name: "), newName) ||
        newName == table.Name)
        return;
    const QString alias = database->AliasName();
    try {
        if (IsShadowTableName(*database, table))
            throw Exception(ShadowRefusal(table));
        RenameTable(*database, table, newName);
    } catch (...) {
        ShowError();
        FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
        return;
    }
    const TObjectName renamed(table.Database, newName);
    ColumnsCache().RenameTable(alias, TreeItemName(table), TreeItemName(renamed));
    FShell.Links().Selection->RefreshCurrentDatabase(alias, TreeItemName(renamed));
    FShell.AsyncUpdateControls();
}

void TSchemaObjectCommands::acCreateViewFromScriptExecute() {
    // A new view design with the active SQL tab's whole text as its definition.
    const TAreaLinks& links = FShell.Links();
    links.Design->NewViewWithText(links.SQLTabs->ActiveTabText());
    FShell.AsyncUpdateControls();
}
