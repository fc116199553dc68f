#include "quenta/sqlite/QNSQLiteMetadata.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QHash>
#include <QSet>
#include <QStringMatcher>

#include <algorithm>
#include <memory>
#include <vector>

// --- indexes ---

std::unique_ptr<TBaseIndexFieldInfo> TSQLiteIndexInfo::CreateIndexFieldInfo() {
    return std::make_unique<TSQLiteIndexFieldInfo>();
}

void TSQLiteIndexInfo::InitIndexFields() {
    TQNIndexInfo::InitIndexFields();
    if (FOptions.testFlag(TIndexOption::Primary)) {
        TPrimaryKeyRec key;
        GetPrimaryKeyOptions(FTable->DDL(), key);
        FConflictClause = key.ConflictClause;
        FConstraintName = key.ConstraintName;
        // A key without an index of its own is the row id, whose order has no direction:
        // written on its column, DESC would make it an index.
        const bool rowId = IndexName().isEmpty();
        for (int i = 0; i < IndexFieldCount() && i < key.Fields.size(); ++i) {
            auto* field = static_cast<TSQLiteIndexFieldInfo*>(IndexFields(i));
            field->Collate = key.Fields[i].Collate;
            field->SortOrder = rowId ? QString() : key.Fields[i].SortOrder;
            field->Autoincrement = key.Fields[i].Autoincrement;
        }
        return;
    }
    for (int i = 0; i < IndexFieldCount(); ++i) {
        auto* field = static_cast<TSQLiteIndexFieldInfo*>(IndexFields(i));
        field->Collate = GetIndexCollateOption(FDDL, field->FieldName);
        field->SortOrder = GetIndexFieldSortOrder(FDDL, field->FieldName);
    }
}

// --- tables ---

TSQLiteTableInfo::TSQLiteTableInfo(TQNSQLiteMetadata* metadata, const QString& tableName)
    : TQNTableInfo(metadata, tableName) {}

void TSQLiteTableInfo::InternalRefreshSchema() {
    const TQNSQLiteDatabase::TSchemaCheckScope scope(
        static_cast<TQNSQLiteMetadata*>(FMetadata)->GetDatabase());
    TQNTableInfo::InternalRefreshSchema();
    FIsShadow = false;
    ReadModule();
}

void TSQLiteTableInfo::ReadDetails() {
    const TQNSQLiteDatabase::TSchemaCheckScope scope(
        static_cast<TQNSQLiteMetadata*>(FMetadata)->GetDatabase());
    TQNTableInfo::ReadDetails();
}

bool TSQLiteTableInfo::RefreshListing() {
    RefreshDDL();
    FIsShadow = false;
    ReadModule();
    return !FIsVirtual;
}

void TSQLiteTableInfo::ReadModule() {
    FIsVirtual = IsCreateVirtualTable(FDDL);
    FModuleName.clear();
    FModuleArguments.clear();
    if (FIsVirtual) {
        TVirtualTableRec vtab;
        GetVirtualTableRec(FDDL, vtab);
        FModuleName = vtab.ModuleName;
        FModuleArguments = vtab.ModuleArguments;
    }
}

void TSQLiteTableInfo::GetFields(TFieldInfoList& list) {
    TQNTableInfo::GetFields(list);
    for (const auto& item : list) {
        auto* field = static_cast<TSQLiteFieldInfo*>(item.get());
        TSQLFieldRec rec;
        GetSQLFieldInfo(FDDL, field->FieldName, rec);
        field->NotNull = rec.NotNull;
        field->NotNullConflictClause = rec.NotNullConflictClause;
        field->Collate = rec.Collate;
    }
}

void TSQLiteTableInfo::GetUniqueConstraints(TUniqueConstraintInfoList& list) {
    TUniqueConstraintRecs recs;
    ::GetUniqueConstraints(FDDL, recs);
    for (const TUniqueConstraintRec& rec : recs) {
        auto info = std::make_unique<TBaseUniqueConstraintInfo>();
        info->ConstraintName = rec.ConstraintName;
        info->ConflictClause = rec.ConflictClause;
        for (const QString& name : rec.Fields)
            info->Fields << name;
        list.push_back(std::move(info));
    }
}

void TSQLiteTableInfo::GetCheckConstraints(TCheckConstraintInfoList& list) {
    TCheckConstraintRecs recs;
    ::GetCheckConstraints(FDDL, recs);
    for (const TCheckConstraintRec& rec : recs) {
        auto info = std::make_unique<TBaseCheckConstraintInfo>();
        info->ConstraintName = rec.ConstraintName;
        info->Expression = rec.Expression;
        list.push_back(std::move(info));
    }
}

void TSQLiteTableInfo::GetForeignKeys(TForeignKeyInfoList& list) {
    TForeignKeyRecs recs;
    ::GetForeignKeys(FDDL, recs);
    for (const TForeignKeyRec& rec : recs) {
        auto info = std::make_unique<TBaseForeignKeyInfo>();
        info->ConstraintName = rec.ConstraintName;
        info->ParentTableName = rec.ParentTableName;
        info->ChildTableName = FTableName;
        for (const QString& name : rec.ChildKey)
            info->ChildKey << name;
        for (const QString& name : rec.ParentKey)
            info->ParentKey << name;
        info->OnDeleteAction = rec.OnDeleteAction;
        info->OnUpdateAction = rec.OnUpdateAction;
        info->MatchName = rec.MatchName;
        info->Deferrable = rec.Deferrable;
        info->Initially = rec.Initially;
        list.push_back(std::move(info));
    }
}

void TSQLiteTableInfo::GetReferences(QList<TMetadataBaseItem*>& list) {
    // A parent table lives in the database of the table that references it; the key reports
    // its raw name.
    const QString database = TObjectName::FromText(FTableName).Database;
    QStringList parents;
    for (int i = 0; i < ForeignKeyCount(); ++i) {
        const QString parent = TObjectName(database, ForeignKeys(i)->ParentTableName).Text();
        if (!ContainsIdentifier(parents, parent))
            parents << parent;
    }
    std::sort(parents.begin(), parents.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : parents) {
        TBaseTableInfo* table = nullptr;
        if (FMetadata->FindTable(name, table) && !list.contains(table))
            list << table;
    }
}

std::unique_ptr<TBaseIndexInfo> TSQLiteTableInfo::CreateIndexInfo(const QString& indexName) {
    return std::make_unique<TSQLiteIndexInfo>(this, indexName);
}

std::unique_ptr<TBaseFieldInfo> TSQLiteTableInfo::CreateFieldInfo() {
    return std::make_unique<TSQLiteFieldInfo>();
}

// --- views ---

void TSQLiteViewInfo::GetReferences(QList<TMetadataBaseItem*>& list) {
    TViewDataRec view;
    GetViewRec(FDDL, view);
    QStringList names;
    GetAllTableNamesFromSQL(view.AsClause, names);
    for (const QString& name : names) {
        TMetadataBaseItem* item = nullptr;
        if (FMetadata->FindObject(name, item) && item != this && !list.contains(item))
            list << item;
    }
}

// --- the model ---

TQNSQLiteMetadata::TQNSQLiteMetadata(QObject* owner) : TQNMetadata(owner) {
    SetDeferTableDetails(true);
}

TQNSQLiteMetadata::~TQNSQLiteMetadata() = default;

TQNSQLiteDatabase* TQNSQLiteMetadata::GetDatabase() const {
    if (Database() == nullptr)
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(Database());
    if (database == nullptr)
        throw EAssertionFailed(QStringLiteral("The schema model's database is not an SQLite "
                                              "connection"));
    return database;
}

void TQNSQLiteMetadata::RefreshTables() {
    FLastRefreshPartial = false;
    FTablesFailed = false;
    TQNSQLiteDatabase* database = dynamic_cast<TQNSQLiteDatabase*>(Database());
    if (database != nullptr && FBaseline && database->Connected() && RefreshChanges(*database))
        return;
    FBaseline.reset();
    // Nothing is written meanwhile: each schema's version is checked once, not per table.
    const TQNSQLiteDatabase::TSchemaCheckScope scope(database);
    try {
        TQNMetadata::RefreshTables();
        FlagShadowTables();
    } catch (...) {
        FTablesFailed = true;
        throw;
    }
}

void TQNSQLiteMetadata::RefreshViews() {
    if (FLastRefreshPartial)
        return; // read with the tables
    TQNSQLiteDatabase* database = dynamic_cast<TQNSQLiteDatabase*>(Database());
    {
        const TQNSQLiteDatabase::TSchemaCheckScope scope(database);
        TQNMetadata::RefreshViews();
    }
    if (database != nullptr && database->Connected() && !FTablesFailed) {
        try {
            RememberBaseline(*database);
        } catch (...) {
            FBaseline.reset(); // the next refresh reads the whole model
        }
    }
}

void TQNSQLiteMetadata::GetTableNames(QStringList& list, bool systemTables) {
    TQNSQLiteDatabase* database = GetDatabase();
    if (database != nullptr && database->Exists())
        database->GetTableNames(list, systemTables, true);
}

void TQNSQLiteMetadata::FlagShadowTables() {
    TQNSQLiteDatabase* database = GetDatabase();
    if (database == nullptr)
        return;
    for (int i = 0; i < TableCount(); ++i)
        if (auto* table = dynamic_cast<TSQLiteTableInfo*>(Tables(i)))
            table->SetIsShadow(database->IsFtsShadowTable(table->TableName()) ||
                               database->IsRtreeShadowTable(table->TableName()));
}

std::unique_ptr<TBaseTableInfo> TQNSQLiteMetadata::CreateTableInfo(const QString& tableName) {
    return std::make_unique<TSQLiteTableInfo>(this, tableName);
}

std::unique_ptr<TBaseViewInfo> TQNSQLiteMetadata::CreateViewInfo(const QString& viewName) {
    return std::make_unique<TSQLiteViewInfo>(this, viewName);
}

std::unique_ptr<TBaseFieldInfo> TQNSQLiteMetadata::CreateFieldInfo() {
    return std::make_unique<TSQLiteFieldInfo>();
}

// --- refreshing what changed ---

namespace {

QString ColumnString(sqlite3_stmt* stmt, int column) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    const auto* text = reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, drv.sqlite3_column_bytes(stmt, column)) : QString();
}

// The databases of the connection as listed (name and file), or their names alone.
QStringList DatabaseList(TQNSQLiteDatabase& database, bool namesOnly) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    QStringList list;
    if (drv.sqlite3_prepare_v2(database.Handle(), "pragma database_list", -1, &stmt, nullptr) ==
        SQLITE_OK)
        while (drv.sqlite3_step(stmt) == SQLITE_ROW)
            list << (namesOnly ? ColumnString(stmt, 1)
                               : ColumnString(stmt, 1) + QLatin1Char('\n') + ColumnString(stmt, 2));
    drv.sqlite3_finalize(stmt);
    return list;
}

bool IsMainDatabase(const QString& name) {
    return name.isEmpty() || name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
}

bool IsTempDatabase(const QString& name) {
    return name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
}

// The name the model lists an object of a database under, as the connection qualifies it.
QString ModelName(const QString& databaseName, const QString& name) {
    const QString object = QuoteRawIdentifierIfNeeded(name);
    if (IsMainDatabase(databaseName))
        return object;
    return QuoteRawIdentifierIfNeeded(databaseName) + QLatin1Char('.') + object;
}

bool IsSystemName(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// A name a statement could only write quoted with its quotes doubled: a search of the plain
// name in a view's text could miss it.
bool NeedsEscapes(const QString& name) {
    for (const QChar c : name)
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`') ||
            c == QLatin1Char('[') || c == QLatin1Char(']'))
            return true;
    return false;
}

} // namespace

struct TQNSQLiteMetadata::TSchemaBaseline {
    // The databases as listed (name and file), then their names alone, in the same order.
    QStringList Databases;
    QStringList DatabaseNames;
    // Where each database's schema table stood when the model was read from it.
    std::vector<TSQLiteSchemaMark> Marks;
    // The model's change count after that refresh: any other change to the model makes the
    // next refresh read it whole.
    quint64 ChangeCount = 0;
    // The tables and views whose last reading failed: read again by the next refresh, as a
    // refresh of the whole model would.
    QStringList RetryTables;
    QStringList RetryViews;
};

struct TQNSQLiteMetadata::TSchemaChanges {
    std::vector<TSQLiteSchemaMark> Marks;
    // Model names.
    QStringList TablesGone;
    QStringList ViewsGone;
    std::vector<std::pair<QString, int>> TablesNew; // with the index of their database
    std::vector<std::pair<QString, int>> ViewsNew;
    QSet<QString> TablesChanged;
    QSet<QString> ViewsChanged;
    // The plain names of the tables and views that came, went or changed: views naming them
    // are read again.
    QStringList RelationNames;
};

void TQNSQLiteMetadata::RememberBaseline(TQNSQLiteDatabase& Database) {
    FBaseline.reset();
    auto baseline = std::make_unique<TSchemaBaseline>();
    baseline->Databases = DatabaseList(Database, false);
    baseline->DatabaseNames = DatabaseList(Database, true);
    if (baseline->Databases.size() != baseline->DatabaseNames.size())
        return;
    for (const QString& name : baseline->DatabaseNames)
        baseline->Marks.push_back(Database.SchemaMark(name));
    baseline->ChangeCount = FChangeCount;
    FBaseline = std::move(baseline);
}

bool TQNSQLiteMetadata::RefreshChanges(TQNSQLiteDatabase& Database) {
    // System tables come first in every database's listing and are rarely shown: the whole
    // model is read then, as when details are read with every refresh. The refresh that
    // calls this has counted one change of the model already.
    if (FBaseline->ChangeCount + 1 != FChangeCount || FIncludeSystemTables || !FDeferTableDetails)
        return false;
    const TQNSQLiteDatabase::TSchemaCheckScope scope(&Database);
    TSchemaChanges changes;
    if (!FindChanges(Database, changes))
        return false;
    // From here on the model follows the rows as they are now; a failure below leaves the
    // next refresh to read everything.
    FBaseline->Marks = changes.Marks;
    FBaseline->RetryTables.clear();
    FBaseline->RetryViews.clear();
    FLastRefreshPartial = true;
    QString errors;
    try {
        errors = ApplyChanges(changes);
    } catch (...) {
        FBaseline.reset();
        throw;
    }
    FBaseline->ChangeCount = FChangeCount;
    if (!errors.isEmpty())
        throw Exception(errors);
    return true;
}

bool TQNSQLiteMetadata::FindChanges(TQNSQLiteDatabase& Database, TSchemaChanges& Changes) {
    if (DatabaseList(Database, false) != FBaseline->Databases)
        return false;
    for (const QString& name : FBaseline->RetryTables)
        Changes.TablesChanged.insert(name);
    for (const QString& name : FBaseline->RetryViews)
        Changes.ViewsChanged.insert(name);
    const QStringList& databases = FBaseline->DatabaseNames;
    for (int db = 0; db < databases.size(); ++db) {
        const QString& databaseName = databases[db];
        // The connection keeps what changed in each schema table since the model's reading.
        std::vector<TSQLiteSchemaRowChange> changed;
        TSQLiteSchemaMark mark;
        bool virtualTables = false;
        if (!Database.SchemaChangesSince(databaseName, FBaseline->Marks[size_t(db)], changed, mark,
                                         virtualTables))
            return false;
        Changes.Marks.push_back(mark);
        const auto isVirtual = [](const TSQLiteSchemaRow& row) {
            return row.RootPage == 0 && row.Type == QLatin1String("table");
        };

        for (const TSQLiteSchemaRowChange& change : changed) {
            const TSQLiteSchemaRow* was = change.Before ? &*change.Before : nullptr;
            const TSQLiteSchemaRow* now = change.Now ? &*change.Now : nullptr;
            const TSQLiteSchemaRow& row = now ? *now : *was;
            const bool renamed = !was || !now || was->Name != now->Name;
            if (row.Type == QLatin1String("table") || row.Type == QLatin1String("view")) {
                const bool table = row.Type == QLatin1String("table");
                // A virtual table brings shadow tables, and with them the listing's order.
                if (table && ((was && isVirtual(*was)) || (now && isVirtual(*now)) ||
                              (virtualTables && renamed)))
                    return false;
                if (table && IsSystemName(row.Name))
                    continue; // not listed
                if (was)
                    Changes.RelationNames << was->Name;
                if (now && renamed)
                    Changes.RelationNames << now->Name;
                if (!renamed) {
                    (table ? Changes.TablesChanged : Changes.ViewsChanged)
                        .insert(ModelName(databaseName, row.Name));
                    continue;
                }
                if (was)
                    (table ? Changes.TablesGone : Changes.ViewsGone)
                        << ModelName(databaseName, was->Name);
                if (now)
                    (table ? Changes.TablesNew : Changes.ViewsNew)
                        .push_back({ModelName(databaseName, now->Name), db});
            } else if (row.Type == QLatin1String("index") || row.Type == QLatin1String("trigger")) {
                // The owner reads its indexes and triggers again; a temporary trigger may
                // belong to a table of main.
                for (const TSQLiteSchemaRow* side : {was, now}) {
                    if (!side)
                        continue;
                    const QString owner = ModelName(databaseName, side->TableName);
                    Changes.TablesChanged.insert(owner);
                    Changes.ViewsChanged.insert(owner);
                    if (IsTempDatabase(databaseName)) {
                        Changes.TablesChanged.insert(ModelName(QString(), side->TableName));
                        Changes.ViewsChanged.insert(ModelName(QString(), side->TableName));
                    }
                }
            } else {
                return false; // a kind of row this model knows nothing of
            }
        }
    }
    return true;
}

int TQNSQLiteMetadata::DatabaseIndexOf(const QString& ObjectName) const {
    QString db, object;
    ParseObject(ObjectName, db, object);
    if (db.isEmpty())
        db = QStringLiteral("main");
    const QStringList& names = FBaseline->DatabaseNames;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(db, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The model lists each database's tables (views) in the order of the databases, sorted by name
// within a database: a new one goes before the first that sorts after it.
int TQNSQLiteMetadata::TableInsertPosition(const QString& Name, int DatabaseIndex) const {
    const auto it = std::partition_point(
        FTables.begin(), FTables.end(), [&](const std::unique_ptr<TBaseTableInfo>& info) {
            const int db = DatabaseIndexOf(info->TableName());
            if (db != DatabaseIndex)
                return db < DatabaseIndex;
            return info->TableName().compare(Name, Qt::CaseInsensitive) < 0;
        });
    return int(it - FTables.begin());
}

int TQNSQLiteMetadata::ViewInsertPosition(const QString& Name, int DatabaseIndex) const {
    const auto it = std::partition_point(
        FViews.begin(), FViews.end(), [&](const std::unique_ptr<TBaseViewInfo>& info) {
            const int db = DatabaseIndexOf(info->ViewName());
            if (db != DatabaseIndex)
                return db < DatabaseIndex;
            return info->ViewName().compare(Name, Qt::CaseInsensitive) < 0;
        });
    return int(it - FViews.begin());
}

QString TQNSQLiteMetadata::ApplyChanges(const TSchemaChanges& Changes) {
    QString errors;
    // Runs a step; a failure's message is gathered and the object read again next time.
    const auto gather = [&errors](QStringList& retry, const QString& name, auto step) {
        try {
            step();
            return;
        } catch (const Exception& e) {
            errors += QStringLiteral("\r\n") + e.message();
        } catch (const std::exception& e) {
            errors += QStringLiteral("\r\n") + QString::fromUtf8(e.what());
        }
        retry << name;
    };
    QStringList& retryTables = FBaseline->RetryTables;
    QStringList& retryViews = FBaseline->RetryViews;
    for (const QString& name : Changes.TablesGone) {
        TBaseTableInfo* table = nullptr;
        if (!FindTable(name, table) || table->TableName() != name)
            continue;
        for (int i = 0; i < TableCount(); ++i)
            if (Tables(i) == table) {
                DeleteTable(i);
                break;
            }
    }
    for (const QString& name : Changes.ViewsGone) {
        TBaseViewInfo* view = nullptr;
        if (!FindView(name, view) || view->ViewName() != name)
            continue;
        for (int i = 0; i < ViewCount(); ++i)
            if (Views(i) == view) {
                DeleteView(i);
                break;
            }
    }
    // New infos stay in the model even when their first refresh fails.
    QSet<const TBaseTableInfo*> read;
    for (const auto& [name, db] : Changes.TablesNew)
        gather(retryTables, name,
               [&, &name = name, db = db] { AddTable(name, TableInsertPosition(name, db)); });
    for (const auto& [name, db] : Changes.ViewsNew)
        gather(retryViews, name,
               [&, &name = name, db = db] { AddView(name, ViewInsertPosition(name, db)); });
    for (const auto& [name, db] : Changes.TablesNew) {
        TBaseTableInfo* table = nullptr;
        if (FindTable(name, table))
            read.insert(table);
    }
    QSet<TBaseTableInfo*> changed;
    for (const QString& name : Changes.TablesChanged) {
        TBaseTableInfo* table = nullptr;
        if (FindTable(name, table) && table->TableName() == name && !read.contains(table))
            changed.insert(table);
    }
    for (int i = 0; i < TableCount() && !changed.isEmpty(); ++i)
        if (TBaseTableInfo* table = Tables(i); changed.remove(table))
            gather(retryTables, table->TableName(), [table] { table->RefreshInModel(); });

    // Views: those whose own rows changed, then every view whose text names a table or view
    // that changed, over and over as views change in turn; read in the model's order.
    QStringList names = Changes.RelationNames;
    bool everyView = std::any_of(names.cbegin(), names.cend(), NeedsEscapes);
    QSet<TBaseViewInfo*> added;
    for (const auto& [name, db] : Changes.ViewsNew) {
        TBaseViewInfo* view = nullptr;
        if (FindView(name, view))
            added.insert(view);
    }
    QSet<TBaseViewInfo*> toRead;
    const auto mark = [&](TBaseViewInfo* view) {
        toRead.insert(view);
        names << TObjectName::FromText(view->ViewName()).Name;
        everyView = everyView || NeedsEscapes(names.last());
    };
    for (const QString& name : Changes.ViewsChanged) {
        TBaseViewInfo* view = nullptr;
        if (FindView(name, view) && view->ViewName() == name && !added.contains(view) &&
            !toRead.contains(view))
            mark(view);
    }
    // One matcher a name: the views' texts are searched as many times as there are views, and
    // a plain search without case runs far slower on short texts.
    std::vector<QStringMatcher> matchers;
    for (qsizetype searched = 0; searched < names.size() || everyView;) {
        const qsizetype from = searched;
        searched = names.size();
        for (qsizetype n = qsizetype(matchers.size()); n < searched; ++n)
            matchers.emplace_back(names[n], Qt::CaseInsensitive);
        for (int i = 0; i < ViewCount(); ++i) {
            TBaseViewInfo* view = Views(i);
            if (added.contains(view) || toRead.contains(view))
                continue;
            bool mentions = everyView;
            for (qsizetype n = from; n < searched && !mentions; ++n)
                mentions = matchers[size_t(n)].indexIn(view->DDL()) >= 0;
            if (mentions)
                mark(view);
        }
        if (everyView)
            break;
    }
    for (int i = 0; i < ViewCount(); ++i)
        if (TBaseViewInfo* view = Views(i); toRead.contains(view))
            gather(retryViews, view->ViewName(), [view] { view->RefreshSchema(); });
    return errors.trimmed();
}
