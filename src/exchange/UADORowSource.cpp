#include "exchange/UADORowSource.h"

#include "platform/db/Exceptions.h"
#include "quenta/ado/UADOMetadata.h"

#include "quenta/sqlite/QNSQLite3API.h"

TADORowSource::TADORowSource(TADOTableInfo& Table) {
    auto* metadata = static_cast<TADOMetadata*>(Table.Metadata());
    QStringList selected;
    for (int i = 0; i < Table.FieldCount(); ++i) {
        FColumns << Table.Fields(i)->FieldName;
        selected << metadata->NativeName(QString(), Table.Fields(i)->FieldName);
    }
    if (FColumns.isEmpty())
        throw Exception(
            QStringLiteral("The table %1 has no columns to read.").arg(Table.GetFullTableName()));
    FStatement = std::make_unique<TODBCStatement>(metadata->Connection());
    FStatement->Execute(QStringLiteral("select ") + selected.join(QStringLiteral(", ")) +
                        QStringLiteral(" from ") + Table.GetNativeFullTableName());
    if (FStatement->ColumnCount() != FColumns.size())
        throw Exception(QStringLiteral("The source returned %1 columns for the %2 columns of %3.")
                            .arg(FStatement->ColumnCount())
                            .arg(FColumns.size())
                            .arg(Table.GetFullTableName()));
    FValues.resize(size_t(FColumns.size()));
}

bool TADORowSource::Next() {
    if (!FStatement->Fetch())
        return false;
    // Drivers may insist on reading a row's columns in order: all are read here, once.
    for (int i = 0; i < int(FValues.size()); ++i)
        FStatement->GetValue(i, FValues[size_t(i)]);
    return true;
}

void TADORowSource::BindValue(sqlite3_stmt* Stmt, int Parameter, int Column) {
    const TODBCValue& value = FValues[size_t(Column)];
    TSQLite3Driver& drv = *SQLite3Driver;
    int rc = SQLITE_OK;
    switch (value.Kind) {
    case TODBCValueKind::Null:
        rc = drv.sqlite3_bind_null(Stmt, Parameter);
        break;
    case TODBCValueKind::Integer:
        rc = drv.sqlite3_bind_int64(Stmt, Parameter, value.Integer);
        break;
    case TODBCValueKind::Real:
        rc = drv.sqlite3_bind_double(Stmt, Parameter, value.Real);
        break;
    case TODBCValueKind::Text:
        rc = drv.sqlite3_bind_text16(Stmt, Parameter, value.Bytes.constData(),
                                     int(value.Bytes.size()), SQLITE_STATIC);
        break;
    case TODBCValueKind::Blob:
        // Bytes of a zero-length value still have a pointer: it stays a blob, not a null.
        rc = drv.sqlite3_bind_blob(Stmt, Parameter, value.Bytes.constData(),
                                   int(value.Bytes.size()), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK)
        throw Exception(QStringLiteral("Binding the value of column %1 failed (error %2).")
                            .arg(FColumns.value(Column))
                            .arg(rc));
}
