#include "FakeDatabase.h"

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Walks the ';'-separated statements of a text and tells the database's log when it goes.
class TFakeSQLHandle : public TSQLHandle {
public:
    TFakeSQLHandle(const QString& sql, QStringList& log) : FLog(log) {
        for (const QString& part : sql.split(QLatin1Char(';')))
            if (!part.trimmed().isEmpty())
                FStatements.append(part.trimmed());
    }
    ~TFakeSQLHandle() override { FLog.append(QStringLiteral("free handle")); }

    bool Complete() override { return FNext >= FStatements.size(); }
    QString CurrentStatement() override { return FCurrent; }
    bool Prepared() override { return FPrepared; }

    void PrepareNext() {
        FCurrent = FStatements[FNext++];
        FPrepared = true;
    }
    void Release() { FPrepared = false; }

private:
    QStringList& FLog;
    QStringList FStatements;
    qsizetype FNext = 0;
    QString FCurrent;
    bool FPrepared = false;
};

bool SameName(const QString& a, const QString& b) {
    return SameObject(a, b);
}

} // namespace

TFakeDatabase::TFakeDatabase(QObject* owner) : TQNDatabase(owner) {}

TFakeDatabase::~TFakeDatabase() {
    SetConnected(false);
}

// --- scripted schema --------------------------------------------------------------------

TFieldRecord TFakeDatabase::Field(const QString& name, const QString& declaredType, bool required,
                                  const QString& defaultValue) {
    TFieldRecord field;
    field.FieldName = name;
    field.OriginalFieldName = name;
    field.FullSQLType = declaredType;
    field.Required = required;
    field.DefaultValue = defaultValue;
    TQNTypeMappings none;
    QString size, precision;
    none.SQLStrToDataType(declaredType, field.SQLType, size, precision);
    field.Size = size.trimmed().toInt();
    field.Precision = precision.trimmed().toInt();
    return field;
}

TFakeDatabase::Object& TFakeDatabase::AddTable(const QString& name, const TFieldRecordArray& fields,
                                               const QString& sql) {
    auto object = std::make_unique<Object>();
    object->type = QStringLiteral("table");
    object->name = name;
    object->sql = sql.isEmpty() ? QStringLiteral("CREATE TABLE ") + name : sql;
    object->fields = fields;
    FObjects.push_back(std::move(object));
    return *FObjects.back();
}

TFakeDatabase::Object& TFakeDatabase::AddView(const QString& name, const TFieldRecordArray& fields,
                                              const QString& sql) {
    Object& view = AddTable(name, fields, sql.isEmpty() ? "CREATE VIEW " + name : sql);
    view.type = QStringLiteral("view");
    return view;
}

TFakeDatabase::Object& TFakeDatabase::AddIndex(const QString& tableName, const QString& name,
                                               TIndexOptions options, const QStringList& fields,
                                               const QString& sql) {
    auto object = std::make_unique<Object>();
    object->type = QStringLiteral("index");
    object->name = name;
    object->tableName = tableName;
    object->sql = sql;
    object->options = options;
    object->indexFields = fields;
    FObjects.push_back(std::move(object));
    return *FObjects.back();
}

TFakeDatabase::Object& TFakeDatabase::AddTrigger(const QString& tableName, const QString& name,
                                                 const QString& sql, bool temporary) {
    auto object = std::make_unique<Object>();
    object->type = QStringLiteral("trigger");
    object->name = name;
    object->tableName = tableName;
    object->sql = sql;
    object->temporary = temporary;
    FObjects.push_back(std::move(object));
    return *FObjects.back();
}

void TFakeDatabase::RemoveObject(const QString& name) {
    std::erase_if(FObjects, [&](const std::unique_ptr<Object>& object) {
        return SameName(object->name, name) || SameName(object->tableName, name);
    });
}

TFakeDatabase::Object* TFakeDatabase::FindObject(const QString& name, const QString& type) {
    for (const auto& object : FObjects)
        if ((type.isEmpty() || object->type == type) && SameName(object->name, name))
            return object.get();
    return nullptr;
}

QList<TFakeDatabase::Object*> TFakeDatabase::ObjectsOf(const QString& type,
                                                       const QString& tableName) {
    QList<Object*> result;
    for (const auto& object : FObjects)
        if (object->type == type && (tableName.isEmpty() || SameName(object->tableName, tableName)))
            result.append(object.get());
    return result;
}

void TFakeDatabase::CheckFailure(const QString& operation, const QString& argument) {
    const auto it = Failures.constFind(operation + QLatin1Char(':') + argument);
    if (it != Failures.cend())
        RaiseException(*it);
}

void TFakeDatabase::Unsupported(const char* operation) {
    RaiseException(
        QStringLiteral("The fake driver does not support %1").arg(QString::fromLatin1(operation)));
}

// --- connection and transactions --------------------------------------------------------

void TFakeDatabase::DoConnect() {
    CheckFailure(QStringLiteral("Connect"), AliasName());
    FConnected = true;
    Log.append(QStringLiteral("connect"));
}

void TFakeDatabase::DoDisconnect() {
    FConnected = false;
    Log.append(QStringLiteral("disconnect"));
}

void TFakeDatabase::BeginTransaction() {
    CheckConnected();
    FInTransaction = true;
    Log.append(QStringLiteral("begin"));
}

void TFakeDatabase::Commit() {
    FInTransaction = false;
    Log.append(QStringLiteral("commit"));
}

void TFakeDatabase::Rollback() {
    FInTransaction = false;
    Log.append(QStringLiteral("rollback"));
}

std::exception_ptr TFakeDatabase::CreateException(const QString& message) {
    EFakeDatabaseError error(message);
    error.setParam(QStringLiteral("Database Alias"), AliasName());
    return std::make_exception_ptr(error);
}

std::exception_ptr TFakeDatabase::CreateException(const QString& message, const QString& name,
                                                  const QString& value) {
    EFakeDatabaseError error(message);
    error.setParam(QStringLiteral("Database Alias"), AliasName());
    error.setParam(name, value);
    return std::make_exception_ptr(error);
}

// --- statements -------------------------------------------------------------------------

std::unique_ptr<TSQLHandle> TFakeDatabase::CreateSQLHandle(const QString& sql) {
    CheckFailure(QStringLiteral("CreateSQLHandle"), sql);
    return std::make_unique<TFakeSQLHandle>(sql, Log);
}

void TFakeDatabase::Prepare(TSQLHandle* sqlHandle) {
    auto* handle = static_cast<TFakeSQLHandle*>(sqlHandle);
    handle->Release();
    handle->PrepareNext();
    Log.append(QStringLiteral("prepare ") + handle->CurrentStatement());
    CheckFailure(QStringLiteral("Prepare"), handle->CurrentStatement());
}

void TFakeDatabase::BindParams(TSQLHandle* sqlHandle, TParams* params) {
    QStringList values;
    for (int i = 0; i < params->Count(); ++i)
        values.append(params->Items(i)->Name() + QLatin1Char('=') + params->Items(i)->AsString());
    Log.append(QStringLiteral("bind %1 (%2)")
                   .arg(sqlHandle->CurrentStatement(), values.join(QStringLiteral(", "))));
}

void TFakeDatabase::ExecuteNext(TSQLHandle* sqlHandle) {
    auto* handle = static_cast<TFakeSQLHandle*>(sqlHandle);
    CheckFailure(QStringLiteral("ExecuteNext"), handle->CurrentStatement());
    Log.append(QStringLiteral("execute ") + handle->CurrentStatement());
    // "delete from <table>" without a condition empties a scripted table.
    static const QRegularExpression deleteAll(QStringLiteral("^delete\\s+from\\s+(\\S+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = deleteAll.match(handle->CurrentStatement());
    if (match.hasMatch())
        if (Object* table =
                FindObject(ExtractObjectName(match.captured(1)), QStringLiteral("table")))
            table->rows.clear();
    handle->Release();
}

void TFakeDatabase::GetParamNames(const QString& sql, QStringList& paramNames) {
    static const QRegularExpression param(QStringLiteral("[:@$]([A-Za-z_][A-Za-z0-9_]*)"));
    for (auto it = param.globalMatch(sql); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!paramNames.contains(name, Qt::CaseInsensitive))
            paramNames.append(name);
    }
}

void TFakeDatabase::CreateParams(const QString& sql, TParams* params) {
    params->Clear();
    QStringList names;
    GetParamNames(sql, names);
    for (const QString& name : names)
        params->CreateParam(ftUnknown, name, ptInput);
}

void TFakeDatabase::InitializeFieldDefs(TSQLHandle* sqlHandle, TDataSet* dataSet) {
    TFieldRecordArray records;
    GetFieldRecs(dataSet, sqlHandle, records);
    TFieldDefs& defs = dataSet->FieldDefs();
    defs.Clear();
    defs.SetItemClass([] { return std::make_unique<QNDatabase::TQNFieldDef>(); });
    for (const TFieldRecord& record : records) {
        auto* def = static_cast<QNDatabase::TQNFieldDef*>(defs.AddFieldDef());
        def->SetName(record.FieldName);
        def->SetDataType(record.DataType);
        def->SetSize(record.Size);
        def->SetPrecision(record.Precision);
        def->SetRequired(record.Required);
        def->FullSQLType = record.FullSQLType;
        def->SQLType = record.SQLType;
        def->DefaultValue = record.DefaultValue;
        def->OriginalFieldName = record.OriginalFieldName;
    }
}

void TFakeDatabase::GetFieldRecs(TDataSet*, TSQLHandle* sqlHandle, TFieldRecordArray& fields) {
    const QString sql = sqlHandle->CurrentStatement();
    if (ResultColumns.contains(sql) || !IsSelectSQL(sql)) {
        fields = ResultColumns.value(sql);
        return;
    }
    // The columns of a SELECT over the scripted tables.
    fields.clear();
    TFieldInfoRecs infos;
    TTableInfoRecs tables;
    DescribeSelect(sql, infos, tables);
    for (const TFieldInfoRec& info : infos) {
        TFieldRecord field;
        field.FieldName = info.FinalName;
        field.OriginalFieldName = info.FieldName;
        field.FullSQLType = info.DeclaredType;
        field.DataType = info.DataType;
        if (info.DataType == ftWideString)
            field.Size = 255;
        fields.append(field);
    }
}

QString TFakeDatabase::GetStringValue(const QString& sql) {
    const QStringList rows = QueryResults.value(sql);
    return rows.isEmpty() ? QString() : rows.first();
}

void TFakeDatabase::GetValues(const QString& sql, QStringList& values) {
    CheckFailure(QStringLiteral("GetValues"), sql);
    values.append(QueryResults.value(sql));
}

int TFakeDatabase::GetRecordCount(const QString& sql) {
    Log.append(QStringLiteral("count ") + sql);
    if (!HasSQLCursor(sql))
        return 0;
    if (QueryResults.contains(sql))
        return int(QueryResults.value(sql).size());
    Object* table = SourceTable(sql);
    return table ? int(table->rows.size()) : 0;
}

void TFakeDatabase::GetFieldNamesFromSQL(const QString& sql, QStringList& list) {
    list.clear();
    for (const TFieldRecord& field : ResultColumns.value(sql))
        list.append(field.FieldName);
}

bool TFakeDatabase::IsSelectSQL(const QString& sql) {
    return sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
}

bool TFakeDatabase::IsSimpleSelect(const QString& sql) {
    return IsSelectSQL(sql) && GetTableCountFromSQL(sql) == 1;
}

bool TFakeDatabase::HasSQLCursor(const QString& sql) {
    const QString text = sql.trimmed();
    for (const char* word : {"select", "pragma", "explain"})
        if (text.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

bool TFakeDatabase::HasOrderBy(const QString& sql) {
    return sql.contains(QLatin1String("order by"), Qt::CaseInsensitive);
}

bool TFakeDatabase::IsValidSQL(const QString& sql) {
    return !Failures.contains(QStringLiteral("Prepare:") + sql);
}

void TFakeDatabase::CheckValidSQL(const QString& sql) {
    CheckFailure(QStringLiteral("Prepare"), sql);
}

QString TFakeDatabase::GetTableNameFromSQL(const QString& sql) {
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+(\\S+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(sql);
    return match.hasMatch() ? match.captured(1) : QString();
}

int TFakeDatabase::GetTableCountFromSQL(const QString& sql) {
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([^;]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(sql);
    if (!match.hasMatch())
        return 0;
    return int(match.captured(1).split(QLatin1Char(',')).size());
}

// --- types ------------------------------------------------------------------------------

QString TFakeDatabase::DataTypeToSQLStr(TFieldType dataType) {
    return TypeMappings.DataTypeToSQLStr(dataType);
}

QString TFakeDatabase::DataTypeToSQLStr(TFieldType dataType, int size, int precision) {
    return TypeMappings.DataTypeToSQLStr(dataType, size, precision);
}

bool TFakeDatabase::SupportsDataType(TFieldType dataType) {
    return TypeMappings.SupportsDataType(dataType);
}

void TFakeDatabase::SQLStrToDataType(const QString& declaredType, QString& dataType, QString& size,
                                     QString& precision) {
    TypeMappings.SQLStrToDataType(declaredType, dataType, size, precision);
}

void TFakeDatabase::SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                                     int& precision) {
    TypeMappings.SQLStrToDataType(declaredType, dataType, size, precision);
}

void TFakeDatabase::SQLStrToDataType(const QString& declaredType, TFieldType& dataType,
                                     QString& size, QString& precision) {
    TypeMappings.SQLStrToDataType(declaredType, dataType, size, precision);
}

// --- schema -----------------------------------------------------------------------------

TDatabaseStatus TFakeDatabase::GetStatus() {
    if (FConnected)
        return dsConnected;
    if (!FileExists)
        return dsUnavailable;
    return AccessError ? dsAccessError : dsDisconnected;
}

bool TFakeDatabase::TableExists(const QString& tableName) {
    return FConnected && FindObject(tableName, QStringLiteral("table")) != nullptr;
}

bool TFakeDatabase::ViewExists(const QString& viewName) {
    return FConnected && FindObject(viewName, QStringLiteral("view")) != nullptr;
}

void TFakeDatabase::DropTable(const QString& tableName) {
    Execute(QStringLiteral("drop table ") + QuoteObject(tableName));
    RemoveObject(tableName);
}

void TFakeDatabase::DropView(const QString& viewName) {
    Execute(QStringLiteral("drop view ") + QuoteObject(viewName));
    RemoveObject(viewName);
}

QString TFakeDatabase::GetCreateSQL(const TQNTableDef& tableDef, bool includeStructure,
                                    bool includeIndexes, bool includeTriggers) {
    return tableDef.GetCreateSQL(includeStructure, includeIndexes, includeTriggers);
}

void TFakeDatabase::CreateTable(const TQNTableDef& tableDef, bool includeStructure,
                                bool includeIndexes, bool includeTriggers) {
    Execute(GetCreateSQL(tableDef, includeStructure, includeIndexes, includeTriggers));
}

QString TFakeDatabase::GetObjectDDL(const QString& ownerName, const QString& objectName) {
    CheckConnected();
    CheckFailure(QStringLiteral("GetObjectDDL"), objectName);
    Object* object = FindObject(objectName);
    if (object && !ownerName.isEmpty() && !SameName(object->tableName, ownerName))
        object = nullptr;
    return object ? object->sql : QString();
}

bool TFakeDatabase::ObjectExists(const QString& ownerName, const QString& objectName) {
    CheckConnected();
    Object* object = FindObject(objectName);
    return object && (ownerName.isEmpty() || SameName(object->tableName, ownerName)) &&
           object->name == objectName;
}

bool TFakeDatabase::IsSystemTable(const QString& tableName) {
    return ExtractObjectName(tableName).toLower().startsWith(QLatin1String("sqlite_"));
}

bool TFakeDatabase::IsTempTable(const QString& tableName) {
    Object* object = FindObject(tableName, QStringLiteral("table"));
    return object && object->temporary;
}

bool TFakeDatabase::IsTempTrigger(const QString& triggerName) {
    Object* object = FindObject(triggerName, QStringLiteral("trigger"));
    return object && object->temporary;
}

bool TFakeDatabase::IsTempView(const QString& viewName) {
    Object* object = FindObject(viewName, QStringLiteral("view"));
    return object && object->temporary;
}

void TFakeDatabase::GetTableNames(QStringList& list, bool systemTables) {
    if (!FConnected)
        SetConnected(true);
    CheckFailure(QStringLiteral("GetTableNames"), QString());
    for (Object* table : ObjectsOf(QStringLiteral("table")))
        if (systemTables || !IsSystemTable(table->name))
            list.append(table->name);
}

void TFakeDatabase::GetViewNames(QStringList& list) {
    if (!FConnected)
        SetConnected(true);
    CheckFailure(QStringLiteral("GetViewNames"), QString());
    for (Object* view : ObjectsOf(QStringLiteral("view")))
        list.append(view->name);
}

void TFakeDatabase::GetFieldNamesFromTable(const QString& tableName, QStringList& list) {
    TFieldRecordArray fields;
    GetFields(tableName, fields);
    for (const TFieldRecord& field : fields)
        list.append(field.FieldName);
}

void TFakeDatabase::GetFields(const QString& tableName, TFieldRecordArray& fieldRecs) {
    CheckConnected();
    CheckFailure(QStringLiteral("GetFields"), tableName);
    fieldRecs.clear();
    if (Object* object = FindObject(tableName)) {
        fieldRecs = object->fields;
        for (TFieldRecord& field : fieldRecs)
            TypeMappings.SQLStrToDataType(field.FullSQLType, field.DataType, field.Size,
                                          field.Precision);
    }
}

void TFakeDatabase::GetIndexes(const QString& tableName, TIndexRecordArray& indexRecs) {
    CheckConnected();
    CheckFailure(QStringLiteral("GetIndexes"), tableName);
    indexRecs.clear();
    for (Object* index : ObjectsOf(QStringLiteral("index"), tableName))
        indexRecs.append(TIndexRecord{index->name, index->options});
}

void TFakeDatabase::GetIndexFields(const QString& tableName, const QString& indexName,
                                   QStringList& fields) {
    CheckConnected();
    for (Object* index : ObjectsOf(QStringLiteral("index"), tableName))
        if (indexName.isEmpty() ? index->options.testFlag(TIndexOption::Primary)
                                : index->name == indexName) {
            fields.append(index->indexFields);
            return;
        }
}

void TFakeDatabase::GetIndexNames(const QString& tableName, QStringList& indexNames) {
    CheckConnected();
    for (Object* index : ObjectsOf(QStringLiteral("index"), tableName))
        indexNames.append(index->name);
}

void TFakeDatabase::GetTriggerNames(const QString& tableName, QStringList& triggerNames) {
    CheckConnected();
    for (Object* trigger : ObjectsOf(QStringLiteral("trigger"), tableName))
        triggerNames.append(trigger->name);
}

void TFakeDatabase::UpdateIndexDefs(const QString& tableName, TIndexDefs& indexDefs) {
    indexDefs.Clear();
    for (Object* index : ObjectsOf(QStringLiteral("index"), tableName))
        indexDefs.Add(index->name, index->indexFields.join(QLatin1Char(';')), index->options);
}

bool TFakeDatabase::IsRowIDField(const QString& fieldName) {
    for (const char* alias : {"rowid", "_rowid_", "oid"})
        if (fieldName.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TFakeDatabase::GetRowIDFields(const QString& tableName, QStringList& list) {
    QStringList columns;
    GetFieldNamesFromTable(tableName, columns);
    for (const char* alias : {"rowid", "_rowid_", "oid"})
        if (!columns.contains(QLatin1String(alias), Qt::CaseInsensitive))
            list.append(QLatin1String(alias));
}

QString TFakeDatabase::GetRowIDFieldName(const QString& tableName) {
    QStringList list;
    GetRowIDFields(tableName, list);
    return list.isEmpty() ? QString() : list.first();
}

QString TFakeDatabase::GetSelectSQL(const QString& tableName, const QStringList& list) {
    QString sql = QStringLiteral("select ");
    const QString rowID = GetRowIDFieldName(tableName);
    if (!rowID.isEmpty())
        sql += QStringLiteral("%1 as %1, ").arg(rowID);
    QStringList columns;
    for (const QString& name : list)
        columns.append(QuoteIdentifier(name));
    sql += columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "));
    return sql + QStringLiteral(" from ") + QuoteObject(tableName);
}

// --- not supported without a real engine ------------------------------------------------

void TFakeDatabase::InsertCurrentRecord(TQNDataSet*, const QString&, bool) {
    Unsupported("InsertCurrentRecord");
}
void TFakeDatabase::InsertDataSet(TQNDataSet*, const QString&, bool) {
    Unsupported("InsertDataSet");
}
void TFakeDatabase::GetKeyInfo(const QString&, QString&, QString&, TDataSet*) {
    Unsupported("GetKeyInfo");
}
QString TFakeDatabase::GetKeyWhereClause(TQNDataSet*) {
    Unsupported("GetKeyWhereClause");
}

// --- rows -------------------------------------------------------------------------------

qint64 TFakeDatabase::AddRow(const QString& tableName, const QMap<QString, Variant>& values) {
    Object* table = FindObject(tableName, QStringLiteral("table"));
    QN_ASSERT(table != nullptr);
    QMap<QString, Variant> row;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        row.insert(it.key().toLower(), it.value());
    const qint64 rowID = table->nextRowID++;
    row.insert(QStringLiteral("rowid"), Variant(rowID));
    table->rows.append(row);
    return rowID;
}

bool TFakeDatabase::CanModifyTable(const QString& tableName) {
    return !ReadOnlyTables.contains(ExtractObjectName(tableName), Qt::CaseInsensitive);
}

void TFakeDatabase::GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                                        TTableInfoRecs& tableInfoRecs) {
    CheckFailure(QStringLiteral("GetFieldInfoFromSQL"), sql);
    DescribeSelect(sql, fieldInfoRecs, tableInfoRecs);
}

void TFakeDatabase::DescribeSelect(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                                   TTableInfoRecs& tableInfoRecs) {
    TFieldInfoRecs raw;
    ::GetFieldInfoFromSQL(sql, raw, tableInfoRecs);
    fieldInfoRecs.clear();
    auto columnsOf = [this](const TTableInfoRec& table) {
        TFieldRecordArray columns;
        if (FindObject(table.TableName))
            GetFields(table.TableName, columns);
        return columns;
    };
    auto add = [&](TFieldInfoRec rec) {
        rec.FinalName = rec.FieldAlias.isEmpty() ? rec.FieldName : rec.FieldAlias;
        rec.DataType = ftUnknown;
        if (IsRowIDField(rec.FieldName)) {
            rec.DeclaredType = QStringLiteral("INTEGER");
            rec.DataType = ftLargeint;
        } else {
            for (int t = 0; t < tableInfoRecs.size() && rec.DataType == ftUnknown; ++t) {
                if (rec.TableIndex >= 0 && rec.TableIndex != t)
                    continue;
                for (const TFieldRecord& column : columnsOf(tableInfoRecs[t]))
                    if (column.FieldName.compare(rec.FieldName, Qt::CaseInsensitive) == 0) {
                        rec.DeclaredType = column.FullSQLType;
                        rec.DataType = column.DataType;
                    }
            }
            if (rec.DataType == ftUnknown)
                rec.DataType = ftWideString;
        }
        rec.Loaded = true;
        fieldInfoRecs.append(rec);
    };
    for (const TFieldInfoRec& rec : raw) {
        if (rec.FieldName != QLatin1String("*")) {
            add(rec);
            continue;
        }
        for (int t = 0; t < tableInfoRecs.size(); ++t) {
            if (rec.TableIndex >= 0 && rec.TableIndex != t)
                continue;
            for (const TFieldRecord& column : columnsOf(tableInfoRecs[t])) {
                TFieldInfoRec expanded;
                expanded.TableIndex = t;
                expanded.FieldName = column.FieldName;
                add(expanded);
            }
        }
    }
    for (int t = 0; t < tableInfoRecs.size(); ++t) {
        TTableInfoRec& table = tableInfoRecs[t];
        table.RowIDField = GetRowIDFieldName(table.TableName);
        table.RowIDIndex = -1;
        for (int f = 0; f < fieldInfoRecs.size(); ++f)
            if (fieldInfoRecs[f].TableIndex == t && IsRowIDField(fieldInfoRecs[f].FieldName))
                table.RowIDIndex = f;
    }
}

TFakeDatabase::Object* TFakeDatabase::SourceTable(const QString& sql) {
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    ::GetFieldInfoFromSQL(sql, fields, tables);
    return tables.isEmpty() ? nullptr
                            : FindObject(tables.first().TableName, QStringLiteral("table"));
}

void TFakeDatabase::StoreValue(TQNRecData* rec, int slot, const Variant& value) {
    if (value.isNullOrUnassigned()) {
        rec->SetRawData(slot, QByteArray());
        rec->SetHasData(slot, false);
        return;
    }
    QByteArray raw;
    switch (rec->FieldType(slot)) {
    case ftWideString:
    case ftWideMemo:
        raw = StringToRaw(value.toString());
        break;
    case ftString:
    case ftMemo:
        raw = value.toString().toLocal8Bit();
        break;
    case ftLargeint:
        raw = Int64ToRaw(value.toInt64());
        break;
    case ftFloat:
    case ftCurrency:
        raw = FloatToRaw(value.toDouble());
        break;
    case ftBoolean:
        raw = BoolToRaw(value.toBool());
        break;
    default:
        raw = value.toBytes();
        break;
    }
    rec->SetRawData(slot, raw);
    rec->SetHasData(slot, true);
}

void TFakeDatabase::LoadRecords(TQNDataSet* dataSet, TSQLHandle* sqlHandle, int offset, int limit) {
    const QString sql = sqlHandle->CurrentStatement();
    Log.append(QStringLiteral("load %1 %2").arg(offset).arg(limit));
    CheckFailure(QStringLiteral("LoadRecords"), sql);
    dataSet->Recs()->Clear();

    // The rows as lower-case column name to value; scripted rows have one column.
    QList<QMap<QString, Variant>> rows;
    TFieldInfoRecs infos;
    if (QueryResults.contains(sql)) {
        for (const QString& value : QueryResults.value(sql)) {
            QMap<QString, Variant> row;
            row.insert(QString(), Variant(value));
            rows.append(row);
        }
    } else if (Object* table = SourceTable(sql)) {
        rows = table->rows;
        TTableInfoRecs tables;
        DescribeSelect(sql, infos, tables);
    }

    const qint64 end = qint64(offset) + limit;
    const int stepped = int(std::min<qint64>(rows.size(), end));
    RowsStepped += stepped;
    for (int r = offset; r < stepped; ++r) {
        std::unique_ptr<TQNRecData> rec = dataSet->CreateRecData();
        for (int slot = 0; slot < rec->FieldCount(); ++slot) {
            TField* field = dataSet->Fields()[slot];
            if (field->FieldKind() != fkData)
                continue;
            Variant value = Variant::null();
            if (infos.isEmpty()) {
                value = rows[r].value(QString(), Variant::null());
            } else {
                for (const TFieldInfoRec& info : infos)
                    if (info.FinalName.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                        value =
                            rows[r].value(IsRowIDField(info.FieldName) ? QStringLiteral("rowid")
                                                                       : info.FieldName.toLower(),
                                          Variant::null());
            }
            const bool blob = rec->FieldType(slot) == ftBlob || rec->FieldType(slot) == ftGraphic;
            if (blob && !dataSet->StoreCacheBlobs())
                continue; // left out of the row, loaded on demand
            StoreValue(rec.get(), slot, value);
        }
        dataSet->Recs()->Append(std::move(rec));
    }
    if (stepped > 0)
        dataSet->StoreRaiseLastRecNo(stepped);
    if (rows.size() < end)
        dataSet->StoreEofReached();
}

QMap<QString, Variant>* TFakeDatabase::KeyedRow(TQNDataSet* dataSet, Object* table) {
    TField* key = dataSet->FindField(dataSet->KeyFieldNames());
    if (table == nullptr || key == nullptr || key->IsNull())
        return nullptr;
    const qint64 rowID = key->AsLargeInt();
    for (QMap<QString, Variant>& row : table->rows)
        if (row.value(QStringLiteral("rowid")).toInt64() == rowID)
            return &row;
    return nullptr;
}

bool TFakeDatabase::PerformInsert(TQNDataSet* dataSet, const QString& tableName,
                                  bool refreshRecord) {
    Log.append(QStringLiteral("insert ") + tableName);
    CheckFailure(QStringLiteral("PerformInsert"), tableName);
    if (RefuseInserts)
        return false;
    Object* table = FindObject(ExtractObjectName(tableName), QStringLiteral("table"));
    QN_ASSERT(table != nullptr);
    QMap<QString, Variant> values;
    for (const auto& field : dataSet->Fields()) {
        const QString origin = dataSet->GetOriginFieldName(field.get());
        if (field->FieldKind() == fkData && !IsRowIDField(origin) && !field->IsNull())
            values.insert(origin, field->Value());
    }
    const qint64 rowID = AddRow(table->name, values);
    if (refreshRecord)
        if (TField* key = dataSet->FindField(dataSet->KeyFieldNames()))
            dataSet->SetRawFieldData(key, Int64ToRaw(rowID), true);
    return true;
}

void TFakeDatabase::PerformUpdate(TQNDataSet* dataSet, const QString& tableName) {
    Log.append(QStringLiteral("update ") + tableName);
    CheckFailure(QStringLiteral("PerformUpdate"), tableName);
    QMap<QString, Variant>* row =
        KeyedRow(dataSet, FindObject(ExtractObjectName(tableName), QStringLiteral("table")));
    if (row == nullptr)
        return;
    for (const auto& field : dataSet->Fields()) {
        const QString origin = dataSet->GetOriginFieldName(field.get());
        if (field->FieldKind() == fkData && !IsRowIDField(origin))
            row->insert(origin.toLower(), field->Value());
    }
}

void TFakeDatabase::PerformDelete(TQNDataSet* dataSet, const QString& tableName) {
    Log.append(QStringLiteral("delete ") + tableName);
    CheckFailure(QStringLiteral("PerformDelete"), tableName);
    Object* table = FindObject(ExtractObjectName(tableName), QStringLiteral("table"));
    QMap<QString, Variant>* row = KeyedRow(dataSet, table);
    if (row == nullptr)
        return;
    const qint64 rowID = row->value(QStringLiteral("rowid")).toInt64();
    table->rows.removeIf([rowID](const QMap<QString, Variant>& r) {
        return r.value(QStringLiteral("rowid")).toInt64() == rowID;
    });
}

void TFakeDatabase::LoadField(TQNDataSet* dataSet, TField* field) {
    Log.append(QStringLiteral("load field ") + field->FieldName());
    auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet);
    TQNRecData* rec = dataSet->ActiveRecData();
    if (sqlDataSet == nullptr || rec == nullptr)
        return;
    const QMap<QString, Variant>* row = KeyedRow(dataSet, SourceTable(sqlDataSet->CurrentSQL()));
    if (row != nullptr)
        StoreValue(rec, field->Index(),
                   row->value(dataSet->GetOriginFieldName(field).toLower(), Variant::null()));
}
