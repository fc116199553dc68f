// What the design's editors check at OK, over the design tables and the current connection:
// the design's keys, the keys that refer to the designed table, where a new index or trigger
// name lands; and a column rename carried into the design's keys.

#include "designers/UDMKestrane.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNMetadata.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"

namespace {

const QString Primary = QStringLiteral("Primary");

// The connection of the current schema item, when it is an open SQLite one.
TQNSQLiteDatabase* CurrentConnection() {
    if (!HasGlobalData())
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    return database != nullptr && database->Connected() ? database : nullptr;
}

QString SchemaOf(const TObjectName& name) {
    return name.Database.isEmpty() ? QStringLiteral("main") : name.Database;
}

// The databases a new object of the design lands in: the one its name gives, else the one
// the designed table lives in, else main or temp (a new design may become a temporary table).
QStringList SchemasOf(const TObjectName& designed, const TObjectName& own) {
    if (!designed.Database.isEmpty())
        return {designed.Database};
    if (!own.IsEmpty())
        return {SchemaOf(own)};
    return {QStringLiteral("main"), QStringLiteral("temp")};
}

// Controls off for the scope.
struct TControlsOff {
    explicit TControlsOff(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsOff() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

} // namespace

QString TdmKestrane::DesignName(const QString& ATableName) {
    if (!ATableName.isEmpty())
        return ATableName;
    return DesignedTableInDatabase().Name;
}

TObjectName TdmKestrane::DesignedTableInDatabase() {
    if (!HasGlobalData() || GlobalData().CurrentItemType() != itTable)
        return {};
    // A design of the current table keeps at least one of its columns; a new design none.
    if (memDB
            ->GetStringValue(QStringLiteral("select count(*) from Fields where OldPosition is "
                                            "not null"))
            .toInt() == 0)
        return {};
    return TObjectName::FromText(GlobalData().CurrentTableName());
}

TDesignNameScope TdmKestrane::GetIndexNameScope(const QString& ATableName, qint64 ownRowID) {
    TDesignNameScope scope;
    scope.Database = CurrentConnection();
    const TObjectName designed = TObjectName::FromText(ATableName);
    const TObjectName own = DesignedTableInDatabase();
    scope.Schemas = SchemasOf(designed, own);
    scope.OwnSchema = SchemaOf(own);
    scope.OwnObject = own.Name;
    scope.DesignedTable = designed.Name;
    const IRecordSetPtr rows =
        memDB->GetRecordSet(QStringLiteral("select rowid as id, Name from Indexes"));
    for (int i = 0; i < rows->GetRecordCount(); ++i)
        if (rows->GetValueByName(i, QStringLiteral("id")).toLongLong() != ownRowID &&
            !rows->GetValueByName(i, QStringLiteral("Name")).isEmpty())
            scope.DesignNames << rows->GetValueByName(i, QStringLiteral("Name"));
    return scope;
}

TDesignNameScope TdmKestrane::GetTriggerNameScope(const QString& AObjectName, bool isTable,
                                                  bool isTemporary, qint64 ownRowID) {
    TDesignNameScope scope;
    scope.Database = CurrentConnection();
    const TObjectName designed = TObjectName::FromText(AObjectName);
    TObjectName own;
    if (isTable)
        own = DesignedTableInDatabase();
    else if (HasGlobalData() && GlobalData().CurrentItemType() == itView)
        own = TObjectName::FromText(GlobalData().CurrentItemName());
    // A temporary trigger lives in temp whatever its table's database.
    scope.Schemas = isTemporary ? QStringList{QStringLiteral("temp")} : SchemasOf(designed, own);
    scope.OwnSchema = SchemaOf(own);
    scope.OwnObject = own.Name;
    const IRecordSetPtr rows = memDB->GetRecordSet(
        QStringLiteral("select rowid as id, Name from ") +
        (isTable ? QStringLiteral("TableTriggers") : QStringLiteral("ViewTriggers")));
    for (int i = 0; i < rows->GetRecordCount(); ++i)
        if (rows->GetValueByName(i, QStringLiteral("id")).toLongLong() != ownRowID)
            scope.DesignNames << rows->GetValueByName(i, QStringLiteral("Name"));
    return scope;
}

TParentKeys TdmKestrane::GetDesignKeys() {
    TParentKeys keys;
    const IRecordSetPtr fields = memDB->GetRecordSet(
        QStringLiteral("select Name, DeclaredType, \"Collate\", coalesce(OldPosition, -1) as Old "
                       "from Fields order by Position"));
    for (int i = 0; i < fields->GetRecordCount(); ++i)
        keys.Columns.append({fields->GetValueByName(i, QStringLiteral("Name")),
                             fields->GetValueByName(i, QStringLiteral("DeclaredType")),
                             fields->GetValueByName(i, QStringLiteral("Collate")),
                             fields->GetValueByName(i, QStringLiteral("Old")).toInt()});
    // The primary key and the unique indexes, each with its columns in order.
    const IRecordSetPtr columns = memDB->GetRecordSet(QStringLiteral(
        "select i.rowid as id, i.Type as Type, f.FieldName as FieldName, f.\"Collate\" as Col "
        "from Indexes i join IndexFields f on coalesce(f.IndexName, '') = coalesce(i.Name, '') "
        "where i.Type in ('Primary', 'Unique') order by i.rowid, f.rowid"));
    for (int i = 0; i < columns->GetRecordCount(); ++i) {
        const qint64 id = columns->GetValueByName(i, QStringLiteral("id")).toLongLong();
        if (keys.Keys.isEmpty() || keys.Keys.last().Id != id) {
            TTableKey key;
            key.Id = id;
            key.Primary = columns->GetValueByName(i, QStringLiteral("Type")) == Primary;
            keys.Keys.append(key);
        }
        keys.Keys.last().Columns.append({columns->GetValueByName(i, QStringLiteral("FieldName")),
                                         columns->GetValueByName(i, QStringLiteral("Col"))});
    }
    // Unique constraints compare each column as the column does.
    // (Their ids are the rows' negated: apart from the indexes' rows.)
    const IRecordSetPtr constraints =
        memDB->GetRecordSet(QStringLiteral("select Fields, rowid from UniqueConstraints"));
    for (int i = 0; i < constraints->GetRecordCount(); ++i) {
        QStringList names;
        FieldsToList(constraints->GetValue(i, 0), names, QLatin1Char(','));
        TTableKey key;
        key.Id = -constraints->GetValue(i, 1).toLongLong();
        for (const QString& name : names)
            key.Columns.append({name, QString()});
        if (!key.Columns.isEmpty())
            keys.Keys.append(key);
    }
    return keys;
}

QList<TReferencingKey> TdmKestrane::GetReferencingKeys(const QString& ATableName) {
    QList<TReferencingKey> keys;
    const TObjectName own = DesignedTableInDatabase();
    // The child rows of an implicit key refer to the columns of the key as it is now.
    bool hasPrevious = false;
    QList<int> previous;
    if (TQNSQLiteDatabase* database = CurrentConnection(); database && !own.IsEmpty()) {
        hasPrevious = true;
        for (const QString& cid : database->BoundValues(
                 QStringLiteral("select cid from pragma_table_info(?1, ?2) where pk > 0 order by "
                                "pk"),
                 {own.Name, SchemaOf(own)}))
            previous << cid.toInt();
    }
    if (!own.IsEmpty() && HasGlobalData())
        if (TBaseTableInfo* table = GlobalData().CurrentTableInfo(); table && table->Metadata()) {
            QList<TBaseForeignKeyInfo*> references;
            table->Metadata()->GetReferences(table, QString(), references);
            for (const TBaseForeignKeyInfo* reference : references)
                keys.append({reference->ChildTableName, reference->ChildKey, reference->ParentKey,
                             hasPrevious, previous});
        }
    // The design's own keys that refer to the table itself.
    const TObjectName designed = TObjectName::FromText(ATableName);
    const IRecordSetPtr rows = memDB->GetRecordSet(QStringLiteral(
        "select \"Parent Table\" as Parent, \"Child Key\" as Child, \"Parent Key\" as Keys "
        "from ForeignKeys"));
    for (int i = 0; i < rows->GetRecordCount(); ++i) {
        if (!SameSQLiteName(rows->GetValueByName(i, QStringLiteral("Parent")), designed.Name))
            continue;
        TReferencingKey key;
        key.ChildTable = ATableName;
        FieldsToList(rows->GetValueByName(i, QStringLiteral("Child")), key.ChildKey,
                     QLatin1Char(','));
        FieldsToList(rows->GetValueByName(i, QStringLiteral("Keys")), key.ParentKey,
                     QLatin1Char(','));
        key.HasPreviousPrimaryKey = hasPrevious;
        key.PreviousPrimaryKey = previous;
        keys.append(key);
    }
    return keys;
}

// --- a column rename ---

void TdmKestrane::RenameColumnReferences(const QString& OldName, const QString& NewName,
                                         const QString& ATableName) {
    RenameReferences(OldName, NewName);
    // A key of the table to itself names the column on both sides.
    const TObjectName own = DesignedTableInDatabase();
    const TControlsOff off(tblForeignKeys);
    TField* parent = tblForeignKeys->FieldByName(QStringLiteral("Parent Table"));
    TField* parentKey = tblForeignKeys->FieldByName(QStringLiteral("Parent Key"));
    for (tblForeignKeys->First(); !tblForeignKeys->Eof(); tblForeignKeys->Next()) {
        if (!SameSQLiteName(parent->AsString(), ATableName) &&
            (own.IsEmpty() || !SameSQLiteName(parent->AsString(), own.Name)))
            continue;
        QStringList names;
        FieldsToList(parentKey->AsString(), names, QLatin1Char(','));
        bool renamed = false;
        for (QString& name : names)
            if (SameSQLiteName(name, OldName)) {
                name = NewName;
                renamed = true;
            }
        if (!renamed)
            continue;
        tblForeignKeys->Edit();
        parentKey->SetAsString(KeyText(names));
        tblForeignKeys->Post();
    }
}

// --- the foreign-key editor's parent columns ---

void TdmKestrane::GetParentFields(QObject*, const QString& DatabaseName, QStringList& List,
                                  const QString& TableName) {
    List.clear();
    TQNSQLiteDatabase* database = CurrentConnection();
    if (!database)
        return;
    // The names as the engine reports them; a parent key lists columns only (the row id is
    // no key a foreign key can refer to by that name).
    List = database->BoundValues(
        QStringLiteral("select name from pragma_table_info(?1, ?2) order by cid"),
        {TableName, DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName});
}
