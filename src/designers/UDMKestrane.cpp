/*
 * Holds the data module behind the designers: two in-memory SQLite databases, memDB for the design
 * tables the table designer edits and dbScript for a copy of a script's result, plus the data-view
 * table and query. Initialize reopens memDB and BuildDesignTables recreates every design table
 * with its static fields; Uninitialize closes everything. SetStaticFields rebuilds a data set's
 * fields from its field definitions without ever reopening a statement that writes, and
 * SetScriptData copies a result's visible columns and rows into a fresh ScriptData table. One
 * instance is reachable through dmKestrane once SetDMKestrane has stored it.
 */
#include "designers/UDMKestrane.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Exceptions.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNData.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCollator>

namespace {

// Set by SetDMKestrane; the destructor clears it only when it still points at the instance being
// destroyed.
TdmKestrane* Instance = nullptr;

const QString MemoryName = QStringLiteral(":memory:");
const QString ScriptDataTable = QStringLiteral("ScriptData");

// Controls off for the scope.
struct TControlsOff {
    // Disabled here and enabled again on scope exit, an exception included; guards nested on one
    // data set balance out.
    explicit TControlsOff(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsOff() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

// Whether the engine says the statement only reads (the first statement of the text).
bool StatementReadsOnly(TQNSQLiteDatabase& database, const QString& sql) {
    // Nothing would run for an empty text or a closed database, so both count as reading.
    if (!database.Connected() || sql.trimmed().isEmpty())
        return true;
    TSQLite3Driver& drv = *SQLite3Driver;
    // A library without sqlite3_stmt_readonly gives no answer, so every statement counts as
    // writing.
    if (!drv.__sqlite3_stmt_readonly)
        return false;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Preparing compiles only the first statement (the tail pointer is not asked for) and executes
    // nothing; the statement is finalized without a step.
    if (drv.sqlite3_prepare_v2(database.Handle(), text.constData(), int(text.size()), &stmt,
                               nullptr) != SQLITE_OK ||
        !stmt) {
        if (stmt)
            drv.sqlite3_finalize(stmt);
        return false; // unknown: treated as writing
    }
    const bool readOnly = drv.__sqlite3_stmt_readonly(stmt) != 0;
    drv.sqlite3_finalize(stmt);
    return readOnly;
}

} // namespace

TdmKestrane* dmKestrane() {
    return Instance;
}

void SetDMKestrane(TdmKestrane* instance) {
    Instance = instance;
}

// --- construction ---

void TdmKestrane::SetDesignTypeMappings(TQNTypeMappings& Mappings) {
    struct Mapping {
        const char* declared;
        TFieldType type;
    };
    static const Mapping mappings[] = {
        {"AUTOINC", ftLargeint},
        {"BIGINT", ftLargeint},
        {"INT", ftLargeint},
        {"INT64", ftLargeint},
        {"INTEGER", ftLargeint},
        {"LARGEINT", ftLargeint},
        {"SMALLINT", ftLargeint},
        {"TINYINT", ftLargeint},
        {"WORD", ftLargeint},
        {"BINARY", ftBlob},
        {"BLOB", ftBlob},
        {"BLOB_TEXT", ftBlob},
        {"RAW", ftBlob},
        {"VARBINARY", ftBlob},
        {"BOOL", ftBoolean},
        {"BOOLEAN", ftBoolean},
        {"CHAR", ftWideString},
        {"DATETEXT", ftWideString},
        {"NCHAR", ftWideString},
        {"NTEXT", ftWideString},
        {"NVARCHAR", ftWideString},
        {"NVARCHAR2", ftWideString},
        {"TEXT", ftWideString},
        {"VARCHAR", ftWideString},
        {"VARCHAR2", ftWideString},
        {"CLOB", ftWideMemo},
        {"MEMO", ftWideMemo},
        {"CURRENCY", ftCurrency},
        {"MONEY", ftCurrency},
        {"SMALLMONEY", ftCurrency},
        {"DATE", ftDate},
        {"TIME", ftTime},
        {"DATETIME", ftDateTime},
        {"TIMESTAMP", ftDateTime},
        {"DEC", ftFloat},
        {"DECIMAL", ftFloat},
        {"DOUBLE", ftFloat},
        {"DOUBLE PRECISION", ftFloat},
        {"FLOAT", ftFloat},
        {"NUMBER", ftFloat},
        {"NUMERIC", ftFloat},
        {"REAL", ftFloat},
        {"GRAPHIC", ftGraphic},
        {"GUID", ftGuid},
    };
    // Cleared first so the list below replaces whatever mappings the database held rather than
    // adding to them.
    Mappings.Clear();
    for (const Mapping& m : mappings)
        Mappings.AddTypeMapping(QLatin1String(m.declared), m.type);
}

TdmKestrane::TdmKestrane(QObject* owner)
    : QObject(owner), memDB(std::make_unique<TQNSQLiteDatabase>()),
      dbScript(std::make_unique<TQNSQLiteDatabase>()) {
    // Both databases get identical settings and type mappings; only their aliases set below
    // differ.
    for (TQNSQLiteDatabase* db : {memDB.get(), dbScript.get()}) {
        db->SetFileName(MemoryName);
        db->SetStringOptions(soUseMemo);
        db->SetLoadExtensionEnabled(false);
        SetDesignTypeMappings(db->TypeMappings());
    }
    memDB->SetAliasName(QStringLiteral("memDB"));
    dbScript->SetAliasName(QStringLiteral("dbScript"));

    // Every design table lives in memDB; the matching data source comes back through the reference
    // argument.
    tblFields = MakeDesignTable("tblFields", "Fields", dsFields);
    tblIndexes = MakeDesignTable("tblIndexes", "Indexes", dsIndexes);
    tblIndexFields = MakeDesignTable("tblIndexFields", "IndexFields", dsIndexFields);
    tblUniqueConstraints =
        MakeDesignTable("tblUniqueConstraints", "UniqueConstraints", dsUniqueConstraints);
    tblCheckConstraints =
        MakeDesignTable("tblCheckConstraints", "CheckConstraints", dsCheckConstraints);
    tblForeignKeys = MakeDesignTable("tblForeignKeys", "ForeignKeys", dsForeignKeys);
    tblTableTriggers = MakeDesignTable("tblTableTriggers", "TableTriggers", dsTableTriggers);
    tblViewTriggers = MakeDesignTable("tblViewTriggers", "ViewTriggers", dsViewTriggers);
    tblFields->OnCalcFields = [this](TDataSet* dataSet) { tblFieldsCalcFields(dataSet); };
    // An index's columns go with it.
    tblIndexes->BeforeDelete = [this](TDataSet*) {
        // Removes the first detail row until none is left; through the master link set in
        // BuildDesignTables these are only the columns of the index being deleted, and nothing is
        // removed while the detail table is closed.
        while (tblIndexFields->Active() && !tblIndexFields->IsEmpty()) {
            tblIndexFields->First();
            tblIndexFields->Delete();
        }
    };

    // tblData, qryData and tblScriptData share DoCalcFields, which fills the record-number column
    // when the data set has one.
    auto calc = [this](TDataSet* dataSet) { DoCalcFields(dataSet); };
    tblData = new TQNTable(this);
    tblData->setObjectName(QStringLiteral("tblData"));
    tblData->SetFilterOptions(TFilterOption::CaseInsensitive);
    tblData->OnCalcFields = calc;
    tblData->SetLastRowsInBackground(true);
    qryData = new TQNQuery(this);
    qryData->setObjectName(QStringLiteral("qryData"));
    qryData->SetFilterOptions(TFilterOption::CaseInsensitive);
    qryData->SetParamCheck(false);
    qryData->OnCalcFields = calc;
    qryData->SetLastRowsInBackground(true);
    dsData = new TDataSource(this);
    dsData->setObjectName(QStringLiteral("dsData"));
    // The data view starts on the table; tblData and qryData are not given a database here.
    dsData->SetDataSet(tblData);

    tblScriptData = new TQNTable(this);
    tblScriptData->setObjectName(QStringLiteral("tblScriptData"));
    tblScriptData->SetDatabase(dbScript.get());
    tblScriptData->SetTableName(ScriptDataTable);
    tblScriptData->OnCalcFields = calc;
    qryScriptData = new TQNQuery(this);
    qryScriptData->setObjectName(QStringLiteral("qryScriptData"));
    qryScriptData->SetDatabase(dbScript.get());
    qryScriptData->SetReadOnly(true);
    qryScriptData->SetParamCheck(false);
    dsScriptData = new TDataSource(this);
    dsScriptData->setObjectName(QStringLiteral("dsScriptData"));
    // ScriptData grids read through this source; SetScriptData points it at tblScriptData again
    // after each copy.
    dsScriptData->SetDataSet(tblScriptData);
}

// Closing may throw, and an exception must not leave the destructor, so it is swallowed.
TdmKestrane::~TdmKestrane() {
    // DataModuleDestroy
    try {
        Uninitialize();
    } catch (...) {
    }
    if (Instance == this)
        Instance = nullptr;
}

TQNTable* TdmKestrane::MakeDesignTable(const char* name, const char* tableName,
                                       TDataSource*& source) {
    auto* table = new TQNTable(this);
    table->setObjectName(QLatin1String(name));
    table->SetDatabase(memDB.get());
    table->SetTableName(QLatin1String(tableName));
    table->SetFilterDateFormat(QStringLiteral("yyyy-mm-dd"));
    source = new TDataSource(this);
    // name + 3 skips the three-character table prefix, so "tblFields" gives the source "dsFields";
    // every name passed here must be longer than three characters.
    source->setObjectName(QStringLiteral("ds") + QLatin1String(name + 3));
    source->SetDataSet(table);
    return table;
}

// --- life cycle ---

void TdmKestrane::Initialize() {
    // A fresh in-memory database: the previous design data (if any) is dropped.
    for (TQNTable* table : {tblIndexFields, tblFields, tblIndexes, tblUniqueConstraints,
                            tblCheckConstraints, tblForeignKeys, tblTableTriggers, tblViewTriggers})
        table->Close();
    // Closing and reopening ":memory:" yields an empty database, so BuildDesignTables creates
    // every table anew.
    memDB->Close();
    memDB->Open();
    BuildDesignTables();
}

void TdmKestrane::BuildDesignTables() {
    // Each design table gets a static rowid column first, then its own fields, and is then created
    // in memDB and opened; rowid is what SwapPosition locates rows by.
    auto rebuild = [](TQNTable* table, const std::function<void(TQNTable*)>& addFields) {
        table->Close();
        table->SetOrderClause(QString());
        table->Fields().Clear();
        AddStaticField(table, ftLargeint, QStringLiteral("rowid"));
        addFields(table);
        table->CreateTable();
        table->Open();
    };
    // Adds a wide-string column of the given size, with a display label only when one differs from
    // the name.
    const auto text = [](TQNTable* t, const char* name, int size, const char* label = nullptr) {
        AddStaticField(t, ftWideString, QLatin1String(name), size,
                       label ? QLatin1String(label) : QString());
    };
    rebuild(tblFields, [&](TQNTable* t) {
        TField* index = AddStaticField(t, ftLargeint, QStringLiteral("Index"));
        // Calculated, so tblFieldsCalcFields fills it with the record number on each row.
        index->SetFieldKind(fkCalculated);
        text(t, "Name", 40);
        text(t, "DeclaredType", 40, "Declared Type");
        text(t, "Type", 40);
        text(t, "Size", 10);
        text(t, "Precision", 10);
        AddStaticField(t, ftBoolean, QStringLiteral("Not Null"));
        text(t, "Not Null On Conflict", 10);
        text(t, "DefaultValue", 40, "Default Value");
        text(t, "Collate", 10);
        // The value SwapPosition exchanges between neighbouring rows and then sorts by.
        AddStaticField(t, ftLargeint, QStringLiteral("Position"));
        AddStaticField(t, ftLargeint, QStringLiteral("OldPosition"), 0,
                       QStringLiteral("Old Position"));
    });
    rebuild(tblIndexes, [&](TQNTable* t) {
        text(t, "Name", 200);
        text(t, "Type", 10);
        text(t, "On Conflict", 10);
    });
    // The columns of the current index, in the order they were added.
    tblIndexFields->Close();
    // The master link and index order are dropped before the rebuild and set again only once the
    // table exists.
    tblIndexFields->SetMasterSource(nullptr);
    tblIndexFields->SetIndexFieldNames(QString());
    rebuild(tblIndexFields, [&](TQNTable* t) {
        text(t, "IndexName", 200, "Index Name");
        // IndexName is the link to the current index's Name and stays out of the grid.
        t->FindField(QStringLiteral("IndexName"))->SetVisible(false);
        text(t, "FieldName", 200, "Field Name");
        text(t, "Collate", 20);
        text(t, "SortOrder", 20);
        AddStaticField(t, ftBoolean, QStringLiteral("Autoincrement"));
    });
    tblIndexFields->Close();
    // Rows are ordered by IndexName, then rowid, so each index's columns stay in the order they
    // were added.
    tblIndexFields->SetIndexFieldNames(QStringLiteral("IndexName;rowid"));
    tblIndexFields->SetMasterFields(QStringLiteral("Name"));
    tblIndexFields->SetMasterSource(dsIndexes);
    tblIndexFields->Open();
    rebuild(tblUniqueConstraints, [&](TQNTable* t) {
        text(t, "Name", 20);
        text(t, "Fields", 200);
        text(t, "On Conflict", 20);
    });
    rebuild(tblCheckConstraints, [&](TQNTable* t) {
        text(t, "Name", 20);
        text(t, "Expression", 200);
    });
    rebuild(tblForeignKeys, [&](TQNTable* t) {
        text(t, "Name", 20);
        text(t, "Parent Table", 20);
        text(t, "Child Key", 40);
        text(t, "Parent Key", 40);
        for (const char* clause : {"On Delete", "On Update", "Match", "Deferrable", "Initially"})
            text(t, clause, 20);
    });
    // Table and view triggers share one layout.
    for (TQNTable* triggers : {tblTableTriggers, tblViewTriggers})
        rebuild(triggers, [&](TQNTable* t) {
            text(t, "Name", 200);
            AddStaticField(t, ftWideMemo, QStringLiteral("SQL"));
            AddStaticField(t, ftBoolean, QStringLiteral("IsTemporary"));
        });
}

void TdmKestrane::Uninitialize() {
    // Unlike Initialize, this also closes the script table and query, then both databases.
    for (TQNTable* table :
         {tblIndexFields, tblFields, tblIndexes, tblUniqueConstraints, tblCheckConstraints,
          tblForeignKeys, tblTableTriggers, tblViewTriggers, tblScriptData})
        table->Close();
    qryScriptData->Close();
    memDB->Close();
    dbScript->Close();
}

// --- fields ---

TField* TdmKestrane::AddStaticField(TDataSet* DataSet, TFieldType FieldType, const QString& Name,
                                    int Size, const QString& DisplayLabel) {
    // A type with no default field class is a programming error, checked by the assertion.
    TFieldClass fieldClass = DefaultFieldClass(FieldType);
    QN_ASSERT_MSG(fieldClass != nullptr, "No field class for the type");
    std::unique_ptr<TField> field = fieldClass();
    field->SetFieldName(Name);
    field->SetDisplayLabel(DisplayLabel);
    // Size is applied only to field classes that have one; for the others the argument is ignored.
    if (field->HasSize())
        field->SetSize(Size);
    // The field collection takes ownership and the raw pointer is returned for further setup.
    return DataSet->Fields().Add(std::move(field));
}

bool TdmKestrane::CanReopen(TDataSet* DataSet) {
    // Tables and data sets that are not SQL data sets on SQLite can always be reopened; for the
    // rest the engine decides from the first statement, so "SELECT ..." gives true and "INSERT ...
    // RETURNING" false.
    auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(DataSet);
    if (!sqlDataSet || dynamic_cast<TQNTable*>(DataSet))
        return true;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(sqlDataSet->Database());
    if (!database)
        return true;
    QString sql = sqlDataSet->SQLStr();
    // A query whose SQLStr is empty is judged by the text of its SQL lines.
    if (auto* query = dynamic_cast<TQNQuery*>(DataSet); query && sql.isEmpty())
        sql = query->SQL().Text();
    return StatementReadsOnly(*database, sql);
}

void TdmKestrane::SetStaticFields(TDataSet* DataSet, const QStringList* Fields) {
    const TControlsOff off(DataSet);
    // A null or empty list shows every field; names are matched without regard to case.
    const bool showAll = Fields == nullptr || Fields->isEmpty();
    auto shown = [&](const QString& name) {
        return showAll || Fields->contains(name, Qt::CaseInsensitive);
    };
    // A writing result (INSERT ... RETURNING) ran once: opening it again would run it again.
    // Its fields stay; only which of them are shown changes.
    if (DataSet->Active() && !CanReopen(DataSet)) {
        for (const auto& field : DataSet->Fields())
            if (field->FieldName() != RecNoFieldName)
                field->SetVisible(shown(field->FieldName()));
        return;
    }
    // Fields are dropped and the definitions read again, so the static fields below match the data
    // set's current columns.
    DataSet->Close();
    DataSet->Fields().Clear();
    DataSet->FieldDefs().SetUpdated(false);
    DataSet->FieldDefs().Update();
    // The record-number column goes first, only when enabled and when either no list is given or
    // the list starts with it; an empty list, whose value(0) is empty, adds none.
    if (FShowRecordNumbers && (Fields == nullptr || Fields->value(0) == RecNoFieldName)) {
        TField* recNo =
            AddStaticField(DataSet, ftLargeint, RecNoFieldName, 0, QStringLiteral("RecNo"));
        recNo->SetFieldKind(fkCalculated);
        recNo->SetReadOnly(true);
    }
    for (int i = 0; i < DataSet->FieldDefs().Count(); ++i) {
        const TFieldDef* def = DataSet->FieldDefs()[i];
        // A column of an unsupported type is shown as a wide string.
        const TFieldType type = IsSupportedType(def->DataType()) ? def->DataType() : ftWideString;
        TField* field = AddStaticField(DataSet, type, def->Name(), def->Size());
        // A float column that is not currency and has a precision of 2 or more gets a fixed
        // display: a precision of 3 gives the format "0.000".
        if (auto* number = dynamic_cast<TFloatField*>(field);
            number && !dynamic_cast<TCurrencyField*>(field) && def->Precision() >= 2) {
            number->SetPrecision(def->Precision());
            number->SetDisplayFormat(QStringLiteral("0.") +
                                     QString(def->Precision(), QLatin1Char('0')));
        }
        // A column is hidden when the list leaves it out or the definition marks it HiddenCol.
        field->SetVisible(shown(def->Name()) &&
                          !def->Attributes().testFlag(TFieldAttribute::HiddenCol));
    }
    DataSet->FieldDefs().SetUpdated(false);
    DataSet->FieldDefs().Update();
    try {
        DataSet->Open();
    } catch (...) {
        // The columns as the engine gives them; not for a result that would run again.
        DataSet->Close();
        DataSet->Fields().Clear();
        // A writing result rethrows here rather than running its statement a second time.
        if (!CanReopen(DataSet))
            throw;
        // The retry opens with no static fields, so the data set builds its default fields from
        // the engine's columns.
        DataSet->Open();
    }
}

void TdmKestrane::DoCalcFields(TDataSet* DataSet) {
    TField* field = DataSet->FindField(RecNoFieldName);
    // While a row is being inserted it has no record number yet, so the field is left unset.
    if (field && DataSet->State() != dsInsert)
        field->SetAsLargeInt(DataSet->RecNo());
}

void TdmKestrane::tblFieldsCalcFields(TDataSet* DataSet) {
    // Unlike DoCalcFields, this numbers the row in every state.
    if (TField* field = DataSet->FindField(QStringLiteral("Index")))
        field->SetAsLargeInt(DataSet->RecNo());
}

// --- script results ---

void TdmKestrane::SetScriptData(TDataSet* DataSet) {
    // Only SQL data sets on SQLite are copied; anything else leaves ScriptData as it was.
    auto* source = dynamic_cast<TQNSQLDataSet*>(DataSet);
    if (!source || !dynamic_cast<TQNSQLiteDatabase*>(source->Database()))
        return;
    // Always through a copy: a second connection to the file would not see the source's TEMP
    // or attached tables, its extensions or its uncommitted rows, and would run a writing
    // statement again.
    const TControlsOff offTable(tblScriptData);
    const TControlsOff offQuery(qryScriptData);
    tblScriptData->Close();
    qryScriptData->Close();
    // Reopened as a new in-memory database with no key, so the previous ScriptData table is gone.
    dbScript->Close();
    dbScript->SetFileName(MemoryName);
    dbScript->SetEncryptionKey(QString());
    dbScript->Open();

    // The columns the script's query shows: not the row ids it selects for its own updates.
    std::vector<TField*> columns;
    for (const auto& field : source->Fields()) {
        // Calculated and lookup fields and hidden ones are not copied.
        if (field->FieldKind() != fkData || !field->Visible())
            continue;
        if (const int def = source->FieldDefs().IndexOf(field->FieldName());
            def >= 0 && source->FieldDefs()[def]->Attributes().testFlag(TFieldAttribute::HiddenCol))
            continue;
        columns.push_back(field.get());
    }
    tblScriptData->SetTableName(ScriptDataTable);
    tblScriptData->Fields().Clear();
    tblScriptData->FieldDefs().Clear();
    QStringList names;
    for (TField* field : columns) {
        // Two result columns of one name become two table columns.
        QString name = field->FieldName();
        // Example: result columns id, name, ID, id become id, name, ID_1 and id_2, because "id_1"
        // is already taken when the last one is named.
        for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
            name = field->FieldName() + QStringLiteral("_%1").arg(n);
        names << name;
        // Size is passed only for fields that have one; others pass 0.
        tblScriptData->FieldDefs().Add(name, field->DataType(),
                                       field->HasSize() ? field->Size() : 0);
    }
    tblScriptData->CreateTable();
    tblScriptData->Open();

    const TControlsOff offSource(source);
    // The source's row is remembered and restored after the copy, provided the bookmark is still
    // valid.
    const TBookmark position = source->Active() ? source->GetBookmark() : TBookmark();
    if (source->Active()) {
        source->First();
        while (!source->Eof()) {
            tblScriptData->Append();
            for (std::size_t i = 0; i < columns.size(); ++i)
                tblScriptData->FieldByName(names.at(qsizetype(i)))->SetValue(columns[i]->Value());
            tblScriptData->Post();
            source->Next();
        }
        if (!position.isEmpty() && source->BookmarkValid(position))
            source->GotoBookmark(position);
    }
    tblScriptData->First();
    dsScriptData->SetDataSet(tblScriptData);
}

// --- the Fields rows ---

void TdmKestrane::SwapPosition(int step) {
    // A step of -1 moves the current row up and +1 moves it down. Example: row 3 of 5 with step -1
    // exchanges its Position with row 2. Nothing moves for the first row going up, the last going
    // down or a table of fewer than two rows, yet the modified flags below are still set.
    TQNTable* table = tblFields;
    const int count = table->RecordCount();
    const int recNo = table->RecNo();
    if (count > 1 && (step < 0 ? recNo > 1 : recNo < count)) {
        const TControlsOff off(table);
        TField* position = table->FieldByName(QStringLiteral("Position"));
        const qint64 rowID = table->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
        const Variant mine = position->Value();
        // The two rows exchange their positions: no gap and no two rows with one position,
        // whatever values the rows had.
        table->MoveBy(step);
        const Variant theirs = position->Value();
        table->Edit();
        position->SetValue(mine);
        table->Post();
        table->MoveBy(-step);
        table->Edit();
        position->SetValue(theirs);
        table->Post();
        // The table is re-sorted by Position and the moved row found again by its rowid, so the
        // cursor follows it.
        table->SetOrderClause(QStringLiteral("order by Position"));
        table->Locate(QStringLiteral("rowid"), Variant(rowID), {});
    }
    FTableDesignModified = true;
    FFieldsModified = true;
}

void TdmKestrane::MoveUpField() {
    SwapPosition(-1);
}

void TdmKestrane::MoveDownField() {
    SwapPosition(1);
}

// The field names in tblFields' current row order.
void TdmKestrane::GetFields(QStringList& List) {
    List.clear();
    QStringList values;
    GetValues(tblFields, QStringLiteral("Name"), values);
    List = values;
}

void TdmKestrane::GetFields(std::vector<QString>& Names) {
    QStringList values;
    GetValues(tblFields, QStringLiteral("Name"), values);
    Names.assign(values.cbegin(), values.cend());
}

void TdmKestrane::GetValues(TDataSet* DataSet, const QString& FieldName, QStringList& List) {
    List.clear();
    const TControlsOff off(DataSet);
    // GetValues puts the cursor back where it was if the bookmark is still valid.
    const TBookmark position = DataSet->GetBookmark();
    TField* field = DataSet->FieldByName(FieldName);
    DataSet->First();
    while (!DataSet->Eof()) {
        List << field->Text();
        DataSet->Next();
    }
    if (!position.isEmpty() && DataSet->BookmarkValid(position))
        DataSet->GotoBookmark(position);
}

bool TdmKestrane::HasPrimaryKey() {
    QStringList types;
    GetValues(tblIndexes, QStringLiteral("Type"), types);
    // The match is exact and case-sensitive on "Primary".
    return types.contains(QStringLiteral("Primary"));
}

bool TdmKestrane::FieldExists(const QString& Name) {
    // Names are compared with a case-insensitive collator; the search leaves the cursor on the
    // matching row, or past the last row when there is none.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    TField* field = tblFields->FieldByName(QStringLiteral("Name"));
    tblFields->First();
    while (!tblFields->Eof()) {
        if (collator.compare(field->AsString(), Name) == 0)
            return true;
        tblFields->Next();
    }
    return false;
}

// Builds the parenthesized size suffix of a column type from trimmed text: ("10", "") gives
// "(10)", (" 8 ", " 3 ") gives "(8, 3)", ("", "2") gives "(0, 2)", while ("0", "0") and ("", "")
// give an empty string.
QString TdmKestrane::GetSizePrecisionStr(const QString& Size, const QString& Precision) {
    QString size = Size.trimmed();
    QString precision = Precision.trimmed();
    if (precision.isEmpty())
        precision = QStringLiteral("0");
    if (precision != QStringLiteral("0") && size.isEmpty())
        size = QStringLiteral("0");
    if (size.isEmpty() || (size == QStringLiteral("0") && precision == QStringLiteral("0")))
        return {};
    if (precision == QStringLiteral("0"))
        return QStringLiteral("(%1)").arg(size);
    return QStringLiteral("(%1, %2)").arg(size, precision);
}

void TdmKestrane::DoOnProgress(const QString& Msg) {
    // Progress messages are dropped when no handler is set.
    if (FOnProgress)
        FOnProgress(this, Msg);
}
