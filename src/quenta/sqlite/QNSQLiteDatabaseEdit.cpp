// Editable results of the SQLite connection: which table and key a SELECT's rows come from,
// and the statements that write an edited row back.

#include "platform/db/Params.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QSet>

namespace {

bool IsWideText(TFieldType type) {
    return type == ftWideString || type == ftWideMemo;
}

// The field names of a ';'-separated list, split the system's way.
QStringList SplitNames(const QString& names) {
    QStringList list;
    int pos = 0;
    while (pos < names.size()) {
        const QString name = ExtractFieldName(names, pos);
        if (!name.isEmpty())
            list << name;
    }
    return list;
}

void ValueToParam(TField* Field, TParam* Param, const Variant& Value) {
    Param->SetDataType(Field->DataType());
    Param->SetValue(Value);
    FixGUIDParam(Field, Param);
}

} // namespace

void FixGUIDParam(TField* Field, TParam* Param) {
    if (Field->DataType() != ftGuid || Param->IsNull())
        return;
    TQNSQLiteRecData* rec = ActiveSQLiteRecord(Field);
    if (rec == nullptr || Field->Index() < 0 || Field->Index() >= rec->FieldCount())
        return;
    const int i = Field->Index();
    switch (rec->GetStorageClass(i)) {
    case SQLITE_STORAGE_TEXT: {
        // A GUID stored without braces is written back in that form.
        QString text = Param->AsString();
        if (RawToString(rec->GetRawData(i)).size() == 36 && text.startsWith(QLatin1Char('{')) &&
            text.endsWith(QLatin1Char('}')))
            text = text.mid(1, text.size() - 2);
        Param->SetDataType(ftWideString);
        Param->SetValue(Variant(text));
        break;
    }
    case SQLITE_STORAGE_BLOB:
        Param->SetDataType(ftBlob);
        Param->SetValue(Variant(TGUID::fromString(Param->AsString()).toByteArray()));
        break;
    default:
        break;
    }
}

void FieldValueToParam(TField* Field, TParam* Param) {
    ValueToParam(Field, Param, Field->Value());
}

void TQNSQLiteDatabase::StoredValueToParam(TField* field, TParam* param) {
    // A browsed row is as it was read, storage classes included.
    if (field->DataSet() != nullptr && field->DataSet()->State() == dsBrowse)
        FieldOldValueToParam(field, param);
    else
        FieldValueToParam(field, param);
}

void FieldOldValueToParam(TField* Field, TParam* Param) {
    // A value compared with the stored one goes in as it was read: an integer in a column
    // shown as text must stay an integer to find its row, a GUID text keeps its letter case.
    // While browsing the active record is the row as read; while editing, an unmodified field
    // still holds the value as read (and reading it there costs no fetch of the old row).
    TQNSQLiteRecData* rec = ActiveSQLiteRecord(Field);
    const int i = Field->Index();
    if (rec == nullptr || i < 0 || i >= rec->FieldCount() ||
        (Field->DataSet()->State() != dsBrowse && rec->GetModified(i)) ||
        (rec->GetHasData(i) && !rec->GetFullData(i))) {
        ValueToParam(Field, Param, Field->OldValue());
        return;
    }
    const QByteArray& raw = rec->GetRawData(i);
    Param->SetDataType(Field->DataType());
    if (!rec->GetHasData(i)) {
        Param->SetValue(Variant::null());
        return;
    }
    switch (rec->GetStorageClass(i)) {
    case SQLITE_STORAGE_INTEGER:
        Param->SetDataType(ftLargeint);
        Param->SetValue(Variant(RawToInt64(raw)));
        break;
    case SQLITE_STORAGE_FLOAT:
        Param->SetDataType(ftFloat);
        Param->SetValue(Variant(RawToFloat(raw)));
        break;
    case SQLITE_STORAGE_TEXT:
        Param->SetDataType(ftWideString);
        Param->SetValue(Variant(RawToString(raw)));
        break;
    case SQLITE_STORAGE_BLOB:
        Param->SetDataType(ftBlob);
        Param->SetValue(Variant(raw));
        break;
    default:
        ValueToParam(Field, Param, Field->OldValue());
        break;
    }
}

void GetOldFieldValuesAsParams(TDataSet* DataSet, const QString& FieldNames, TParams* Params) {
    for (const QString& name : SplitNames(FieldNames))
        FieldOldValueToParam(DataSet->FieldByName(name),
                             Params->CreateParam(ftUnknown, QString(), ptInput));
}

// --- analysis ---

namespace {

// The name a SELECT's column is qualified by: the table's alias where it has one.
TObjectName SourceOf(const TTableInfoRec& table) {
    if (!table.TableAlias.isEmpty())
        return TObjectName(UnQuoteIdentifier(table.TableAlias));
    return TObjectName::FromParts(table.DatabaseName, table.TableName);
}

} // namespace

void TQNSQLiteDatabase::GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                                            TTableInfoRecs& tableInfoRecs) {
    TFieldInfoRecs raw;
    ::GetFieldInfoFromSQL(sql, raw, tableInfoRecs);
    QList<QStringList> columns;
    for (const TTableInfoRec& table : tableInfoRecs) {
        QStringList names;
        GetFieldNamesFromTable(TObjectName::FromParts(table.DatabaseName, table.TableName).Text(),
                               names);
        columns << names;
    }
    for (TFieldInfoRec& rec : raw)
        if (rec.TableIndex < 0 && rec.FieldName != QLatin1String("*"))
            for (int t = 0; t < columns.size(); ++t)
                if (columns[t].contains(rec.FieldName, Qt::CaseInsensitive)) {
                    rec.TableIndex = t;
                    break;
                }
    fieldInfoRecs.clear();
    for (const TFieldInfoRec& rec : raw) {
        if (rec.FieldName != QLatin1String("*")) {
            fieldInfoRecs << rec;
            continue;
        }
        for (int t = 0; t < columns.size(); ++t) {
            if (rec.TableIndex >= 0 && rec.TableIndex != t && tableInfoRecs.size() > 1)
                continue;
            for (const QString& name : columns[t]) {
                TFieldInfoRec column;
                column.TableIndex = t;
                column.FieldName = name;
                fieldInfoRecs << column;
            }
        }
    }
    QSet<QString> used;
    for (TFieldInfoRec& rec : fieldInfoRecs) {
        const QString base = rec.FieldAlias.isEmpty() ? rec.FieldName : rec.FieldAlias;
        rec.FinalName = base;
        for (int n = 1; used.contains(rec.FinalName.toUpper()); ++n)
            rec.FinalName = base + QLatin1Char('_') + QString::number(n);
        used.insert(rec.FinalName.toUpper());
    }
    // The declared types, from a probe over the source columns.
    QStringList probeColumns, probeTables;
    for (const TFieldInfoRec& rec : fieldInfoRecs) {
        if (rec.TableIndex < 0 || rec.TableIndex >= tableInfoRecs.size())
            continue;
        const TTableInfoRec& table = tableInfoRecs[rec.TableIndex];
        QString column = SourceOf(table).QuotedColumn(rec.FieldName);
        if (!rec.FieldAlias.isEmpty())
            column += QLatin1Char(' ') + QuoteRawIdentifier(rec.FieldAlias);
        probeColumns << column;
    }
    for (const TTableInfoRec& table : tableInfoRecs) {
        QString name = TObjectName::FromParts(table.DatabaseName, table.TableName).Quoted();
        if (!table.TableAlias.isEmpty())
            name += QLatin1Char(' ') + QuoteRawIdentifier(UnQuoteIdentifier(table.TableAlias));
        probeTables << name;
    }
    const QString probe = QStringLiteral("select ") + probeColumns.join(QStringLiteral(", ")) +
                          QStringLiteral(" from ") + probeTables.join(QStringLiteral(", "));
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(probe, stmt);
    try {
        QN_ASSERT_MSG(stmt != nullptr && drv.sqlite3_column_count(stmt) == fieldInfoRecs.size(),
                      QStringLiteral("GetFieldInfoFromSQL: column count"));
        for (int i = 0; i < fieldInfoRecs.size(); ++i) {
            TFieldInfoRec& rec = fieldInfoRecs[i];
            rec.DeclaredType = QString::fromUtf16(
                static_cast<const char16_t*>(drv.sqlite3_column_decltype16(stmt, i)));
            rec.DataType = ftWideString;
            if (!rec.DeclaredType.isEmpty()) {
                QString size, precision;
                FTypeMappings->SQLStrToDataType(rec.DeclaredType, rec.DataType, size, precision);
            }
        }
    } catch (...) {
        drv.sqlite3_finalize(stmt);
        throw;
    }
    drv.sqlite3_finalize(stmt);
    // Row ids.
    for (int t = 0; t < tableInfoRecs.size(); ++t) {
        TTableInfoRec& table = tableInfoRecs[t];
        table.RowIDIndex = -1;
        table.RowIDField.clear();
        const TObjectName source = TObjectName::FromParts(table.DatabaseName, table.TableName);
        const QString name = source.Text();
        // Rows of a view or of a WITHOUT ROWID table cannot be found again by a row id: such a
        // SELECT is not rewritten to fetch one, and its result stays read-only.
        QStringList aliases;
        if (!ViewExists(name))
            GetRowIDFields(name, aliases);
        if (aliases.isEmpty())
            throw Exception(QStringLiteral("%1 has no row id").arg(name));
        sqlite3_stmt* rowid = nullptr;
        if (InternalPrepareNoCheck(QStringLiteral("select rowid from ") + source.Quoted() +
                                       QStringLiteral(" limit 0, 0"),
                                   rowid) == SQLITE_OK &&
            rowid != nullptr)
            table.RowIDField = QString::fromUtf16(
                static_cast<const char16_t*>(drv.sqlite3_column_name16(rowid, 0)));
        if (rowid != nullptr)
            drv.sqlite3_finalize(rowid);
        // The engine names the row id after the column that stands for it.
        table.RowIDAlias = IsRowIDField(table.RowIDField) ? QString() : table.RowIDField;
        for (int i = 0; i < fieldInfoRecs.size(); ++i) {
            const TFieldInfoRec& rec = fieldInfoRecs[i];
            if (rec.TableIndex != t)
                continue;
            if (aliases.contains(rec.FieldName, Qt::CaseInsensitive) ||
                rec.FieldName.compare(table.RowIDField, Qt::CaseInsensitive) == 0) {
                table.RowIDIndex = i;
                table.RowIDField = rec.FieldName;
                break;
            }
        }
    }
}

void TQNSQLiteDatabase::GetKeyInfo(const QString& sql, QString& tableName, QString& keyFieldNames,
                                   TDataSet* dataSet) {
    tableName.clear();
    keyFieldNames.clear();
    static const TSQLTokenTypes combining{stExcept, stGroupBy, stIntersect, stUnion};
    if (GetTableCountFromSQL(sql) != 1 || ::HasSubquery(sql) || SQLContains(sql, combining))
        return;
    tableName = GetTableNameFromSQL(sql);
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    QStringList names;
    try {
        GetFieldInfoFromSQL(sql, fields, tables);
        GetFieldNamesFromSQL(sql, names);
    } catch (const std::exception&) {
        return; // not editable
    }
    for (const TFieldInfoRec& field : fields)
        if (!field.FieldAlias.isEmpty() &&
            field.FieldAlias.compare(field.FieldName, Qt::CaseInsensitive) != 0)
            return;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (seen.contains(name.toUpper()) && !IsRowIDField(name))
            return;
        seen.insert(name.toUpper());
    }
    if (dataSet != nullptr && dataSet->FieldCount() > 0)
        for (TFieldInfoRec& field : fields)
            if (field.FieldName != QLatin1String("*") &&
                dataSet->FindField(field.FieldName) == nullptr)
                field.FieldName.clear();
    QStringList rowIDs;
    GetRowIDFields(tableName, rowIDs);
    if (rowIDs.isEmpty())
        return;
    for (const TFieldInfoRec& field : fields)
        if (rowIDs.contains(field.FieldName, Qt::CaseInsensitive)) {
            keyFieldNames = RawNamesToFields({field.FieldName}, true);
            return;
        }
    TIndexRecordArray indexes;
    GetIndexes(tableName, indexes);
    for (const TIndexOption kind : {TIndexOption::Primary, TIndexOption::Unique})
        for (const TIndexRecord& index : indexes) {
            if (!index.Options.testFlag(kind))
                continue;
            QStringList indexFields;
            GetIndexFields(tableName, index.IndexName, indexFields);
            if (indexFields.isEmpty())
                continue;
            bool covered = true;
            for (const QString& name : indexFields) {
                bool found = false;
                for (const TFieldInfoRec& field : fields)
                    if (field.FieldName == QLatin1String("*") ||
                        field.FieldName.compare(name, Qt::CaseInsensitive) == 0)
                        found = true;
                covered = covered && found;
            }
            if (covered) {
                keyFieldNames = RawNamesToFields(indexFields, true);
                return;
            }
        }
}

QString TQNSQLiteDatabase::GetKeyWhereClause(TQNDataSet* dataSet) {
    QString clause;
    for (const QString& name : SplitNames(dataSet->OriginKeyFieldNames()))
        clause += (clause.isEmpty() ? QStringLiteral("where ") : QStringLiteral(" and ")) +
                  QuoteRawIdentifier(name) + QStringLiteral(" = ?");
    return clause;
}

// --- write-back ---

namespace {

// A parameter of a new value; wide text the type mappings do not know travels as a string.
void NewValueParam(TField* field, TParams& params, const TQNTypeMappings& mappings) {
    TParam* param = params.CreateParam(ftUnknown, QString(), ptInput);
    FieldValueToParam(field, param);
    if (!mappings.SupportsDataType(param->DataType()) && IsWideText(param->DataType()) &&
        !param->IsNull())
        param->SetDataType(ftString);
}

std::vector<TField*> DataFields(TDataSet* dataSet) {
    std::vector<TField*> fields;
    for (const auto& field : dataSet->Fields())
        if (field->FieldKind() == fkData)
            fields.push_back(field.get());
    return fields;
}

} // namespace

void TQNSQLiteDatabase::InsertCurrentRecord(TQNDataSet* dataSet, const QString& tableName,
                                            bool insertNulls) {
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        for (const auto& field : dataSet->Fields())
            dataSet->RequestFullData(field.get());
    std::vector<TField*> fields;
    for (TField* field : DataFields(dataSet))
        if (insertNulls || !field->IsNull())
            fields.push_back(field);
    if (fields.empty())
        throw Exception(QStringLiteral("Could not insert empty record"));
    TParams params;
    QStringList names, marks;
    for (TField* field : fields) {
        NewValueParam(field, params, *FTypeMappings);
        names << QuoteRawIdentifier(dataSet->GetOriginFieldName(field));
        marks << QStringLiteral("?");
    }
    ExecuteChanges(QStringLiteral("insert into ") + QuoteObject(tableName) + QLatin1Char('(') +
                       names.join(QStringLiteral(", ")) + QStringLiteral(") values(") +
                       marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                   &params);
}

void TQNSQLiteDatabase::InsertDataSet(TQNDataSet* dataSet, const QString& tableName,
                                      bool insertNulls) {
    dataSet->First();
    while (!dataSet->Eof()) {
        InsertCurrentRecord(dataSet, tableName, insertNulls);
        dataSet->Next();
    }
}

bool TQNSQLiteDatabase::PerformInsert(TQNDataSet* dataSet, const QString& tableName,
                                      bool refreshRecord) {
    InsertCurrentRecord(dataSet, tableName, dataSet->StoreInsertNulls());
    if (!refreshRecord)
        return true;
    const qint64 rowID = GetLastInsertRowID();
    // A table without a row id (WITHOUT ROWID) cannot be read back by it; the row is in.
    const QString r = GetRowIDFieldName(tableName);
    const std::vector<TField*> fields = DataFields(dataSet);
    auto* rec = dynamic_cast<TQNSQLiteRecData*>(dataSet->ActiveRecData());
    if (r.isEmpty() || fields.empty() || rec == nullptr)
        return true;
    QStringList names;
    for (TField* field : fields)
        names << QuoteRawIdentifier(dataSet->GetOriginFieldName(field));
    const QString sql = QStringLiteral("select ") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(" from ") + QuoteObject(tableName) +
                        QStringLiteral(" where ") + r + QStringLiteral(" = ") +
                        QString::number(rowID);
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    InternalPrepare(sql, stmt);
    if (stmt == nullptr)
        return false;
    const int rc = drv.sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < int(fields.size()); ++i)
            LoadColumn(rec, fields[size_t(i)]->Index(), rec->FieldType(fields[size_t(i)]->Index()),
                       stmt, i, true);
    }
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        SQLiteCheck(rc, sql);
    return rc == SQLITE_ROW;
}

void TQNSQLiteDatabase::PerformUpdate(TQNDataSet* dataSet, const QString& tableName) {
    const QString where = GetKeyWhereClause(dataSet);
    if (where.isEmpty())
        throw Exception(QStringLiteral("Cannot update a read-only dataset"));
    TQNRecData* rec = dataSet->ActiveRecData();
    TParams params;
    QStringList assignments;
    for (TField* field : DataFields(dataSet)) {
        if (rec == nullptr || field->Index() < 0 || !rec->GetModified(field->Index()))
            continue;
        assignments << QuoteRawIdentifier(dataSet->GetOriginFieldName(field)) +
                           QStringLiteral(" = ?");
        NewValueParam(field, params, *FTypeMappings);
    }
    if (assignments.isEmpty())
        return;
    GetOldFieldValuesAsParams(dataSet, dataSet->KeyFieldNames(), &params);
    const QString sql = QStringLiteral("update ") + QuoteObject(tableName) +
                        QStringLiteral(" set ") + assignments.join(QStringLiteral(", ")) +
                        QLatin1Char(' ') + where;
    // An edit that finds no row would otherwise be lost without a word.
    if (ExecuteChanges(sql, &params) == 0)
        RaiseException(QStringLiteral("Record not found: it was changed or deleted since it was "
                                      "read; nothing was updated"));
}

void TQNSQLiteDatabase::PerformDelete(TQNDataSet* dataSet, const QString& tableName) {
    const QString where = GetKeyWhereClause(dataSet);
    if (where.isEmpty())
        throw Exception(QStringLiteral("Cannot update a read-only dataset"));
    TParams params;
    GetOldFieldValuesAsParams(dataSet, dataSet->KeyFieldNames(), &params);
    const QString sql =
        QStringLiteral("delete from ") + QuoteObject(tableName) + QLatin1Char(' ') + where;
    if (ExecuteChanges(sql, &params) == 0)
        RaiseException(QStringLiteral("Record not found: it was changed or deleted since it was "
                                      "read; nothing was deleted"));
}
