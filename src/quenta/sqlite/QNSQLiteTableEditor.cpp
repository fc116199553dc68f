// The table editor of the SQLite connection: which table and key a SELECT's rows come from,
// and the statements that write an edited row back.

#include "quenta/sqlite/QNSQLiteTableEditor.h"

#include "platform/db/Params.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabaseParams.h"
#include "quenta/sqlite/QNSQLiteRowLoader.h"
#include "quenta/sqlite/QNSQLiteSchemaReader.h"

#include <QSet>

namespace {

bool IsWideText(TFieldType type) {
    return type == ftWideString || type == ftWideMemo;
}

} // namespace

TQNSQLiteTableEditor::TQNSQLiteTableEditor(TSQLiteConnectionHost& Host,
                                           TQNSQLiteSchemaReader& Schema)
    : FHost(Host), FSchema(Schema) {}

// --- analysis ---

namespace {

// The name a SELECT's column is qualified by: the table's alias where it has one.
TObjectName SourceOf(const TTableInfoRec& table) {
    if (!table.TableAlias.isEmpty())
        return TObjectName(UnQuoteIdentifier(table.TableAlias));
    return TObjectName::FromParts(table.DatabaseName, table.TableName);
}

} // namespace

void TQNSQLiteTableEditor::GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                                               TTableInfoRecs& tableInfoRecs) {
    TFieldInfoRecs raw;
    ::GetFieldInfoFromSQL(sql, raw, tableInfoRecs);
    QList<QStringList> columns;
    for (const TTableInfoRec& table : tableInfoRecs) {
        QStringList names;
        FSchema.GetFieldNamesFromTable(
            TObjectName::FromParts(table.DatabaseName, table.TableName).Text(), names);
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
    FHost.InternalPrepare(probe, stmt);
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
                FHost.TypeMappings().SQLStrToDataType(rec.DeclaredType, rec.DataType, size,
                                                      precision);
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
        if (!FSchema.ViewExists(name))
            FSchema.GetRowIDFields(name, aliases);
        if (aliases.isEmpty())
            throw Exception(QStringLiteral("%1 has no row id").arg(name));
        table.RowIDField = FSchema.RowIDColumnName(source);
        // The engine names the row id after the column that stands for it.
        table.RowIDAlias =
            TQNSQLiteSchemaReader::IsRowIDField(table.RowIDField) ? QString() : table.RowIDField;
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

void TQNSQLiteTableEditor::GetKeyInfo(const QString& sql, QString& tableName,
                                      QString& keyFieldNames, TDataSet* dataSet) {
    tableName.clear();
    keyFieldNames.clear();
    static const TSQLTokenTypes combining{stExcept, stGroupBy, stIntersect, stUnion};
    if (TQNSQLiteSchemaReader::GetTableCountFromSQL(sql) != 1 || ::HasSubquery(sql) ||
        SQLContains(sql, combining))
        return;
    tableName = TQNSQLiteSchemaReader::GetTableNameFromSQL(sql);
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    QStringList names;
    try {
        GetFieldInfoFromSQL(sql, fields, tables);
        FSchema.GetFieldNamesFromSQL(sql, names);
    } catch (const std::exception&) {
        return; // not editable
    }
    for (const TFieldInfoRec& field : fields)
        if (!field.FieldAlias.isEmpty() &&
            field.FieldAlias.compare(field.FieldName, Qt::CaseInsensitive) != 0)
            return;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (seen.contains(name.toUpper()) && !TQNSQLiteSchemaReader::IsRowIDField(name))
            return;
        seen.insert(name.toUpper());
    }
    if (dataSet != nullptr && dataSet->FieldCount() > 0)
        for (TFieldInfoRec& field : fields)
            if (field.FieldName != QLatin1String("*") &&
                dataSet->FindField(field.FieldName) == nullptr)
                field.FieldName.clear();
    QStringList rowIDs;
    FSchema.GetRowIDFields(tableName, rowIDs);
    if (rowIDs.isEmpty())
        return;
    for (const TFieldInfoRec& field : fields)
        if (rowIDs.contains(field.FieldName, Qt::CaseInsensitive)) {
            keyFieldNames = RawNamesToFields({field.FieldName}, true);
            return;
        }
    TIndexRecordArray indexes;
    FSchema.GetIndexes(tableName, indexes);
    for (const TIndexOption kind : {TIndexOption::Primary, TIndexOption::Unique})
        for (const TIndexRecord& index : indexes) {
            if (!index.Options.testFlag(kind))
                continue;
            QStringList indexFields;
            FSchema.GetIndexFields(tableName, index.IndexName, indexFields);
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

QString TQNSQLiteTableEditor::GetKeyWhereClause(TQNDataSet* dataSet) {
    QString clause;
    for (const QString& name : ExtractFieldNames(dataSet->OriginKeyFieldNames()))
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

void TQNSQLiteTableEditor::InsertCurrentRecord(TQNDataSet* dataSet, const QString& tableName,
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
        NewValueParam(field, params, FHost.TypeMappings());
        names << QuoteRawIdentifier(dataSet->GetOriginFieldName(field));
        marks << QStringLiteral("?");
    }
    FHost.ExecuteChanges(QStringLiteral("insert into ") + QuoteObject(tableName) +
                             QLatin1Char('(') + names.join(QStringLiteral(", ")) +
                             QStringLiteral(") values(") + marks.join(QStringLiteral(", ")) +
                             QLatin1Char(')'),
                         &params);
}

void TQNSQLiteTableEditor::InsertDataSet(TQNDataSet* dataSet, const QString& tableName,
                                         bool insertNulls) {
    dataSet->First();
    while (!dataSet->Eof()) {
        InsertCurrentRecord(dataSet, tableName, insertNulls);
        dataSet->Next();
    }
}

bool TQNSQLiteTableEditor::PerformInsert(TQNDataSet* dataSet, const QString& tableName,
                                         bool refreshRecord) {
    InsertCurrentRecord(dataSet, tableName, dataSet->StoreInsertNulls());
    if (!refreshRecord)
        return true;
    const qint64 rowID = FHost.GetLastInsertRowID();
    // A table without a row id (WITHOUT ROWID) cannot be read back by it; the row is in.
    const QString r = FSchema.GetRowIDFieldName(tableName);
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
    FHost.InternalPrepare(sql, stmt);
    if (stmt == nullptr)
        return false;
    const int rc = drv.sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < int(fields.size()); ++i)
            TQNSQLiteRowLoader::LoadColumn(rec, fields[size_t(i)]->Index(),
                                           rec->FieldType(fields[size_t(i)]->Index()), stmt, i,
                                           true, FHost.Unicode());
    }
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        FHost.SQLiteCheck(rc, sql);
    return rc == SQLITE_ROW;
}

void TQNSQLiteTableEditor::PerformUpdate(TQNDataSet* dataSet, const QString& tableName) {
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
        NewValueParam(field, params, FHost.TypeMappings());
    }
    if (assignments.isEmpty())
        return;
    GetOldFieldValuesAsParams(dataSet, dataSet->KeyFieldNames(), &params);
    const QString sql = QStringLiteral("update ") + QuoteObject(tableName) +
                        QStringLiteral(" set ") + assignments.join(QStringLiteral(", ")) +
                        QLatin1Char(' ') + where;
    // An edit that finds no row would otherwise be lost without a word.
    if (FHost.ExecuteChanges(sql, &params) == 0)
        FHost.RaiseException(
            QStringLiteral("Record not found: it was changed or deleted since it was "
                           "read; nothing was updated"));
}

void TQNSQLiteTableEditor::PerformDelete(TQNDataSet* dataSet, const QString& tableName) {
    const QString where = GetKeyWhereClause(dataSet);
    if (where.isEmpty())
        throw Exception(QStringLiteral("Cannot update a read-only dataset"));
    TParams params;
    GetOldFieldValuesAsParams(dataSet, dataSet->KeyFieldNames(), &params);
    const QString sql =
        QStringLiteral("delete from ") + QuoteObject(tableName) + QLatin1Char(' ') + where;
    if (FHost.ExecuteChanges(sql, &params) == 0)
        FHost.RaiseException(
            QStringLiteral("Record not found: it was changed or deleted since it was "
                           "read; nothing was deleted"));
}
