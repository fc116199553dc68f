#pragma once

// The rows of a table of an ODBC data source for the transfer into SQLite: one statement
// selecting the table's columns by their native names, each value read as its column's
// kind says (integers as 64-bit integers, text as UTF-16, bytes in pieces) and bound as is.

#include "exchange/UDataTransfer.h"
#include "quenta/ado/ODBCHandles.h"

class TADOTableInfo;

class TADORowSource : public TRowSource {
public:
    explicit TADORowSource(TADOTableInfo& Table);
    QStringList Columns() const override { return FColumns; }
    bool Next() override;
    void BindValue(sqlite3_stmt* Stmt, int Parameter, int Column) override;

private:
    QStringList FColumns;
    std::unique_ptr<TODBCStatement> FStatement;
    std::vector<TODBCValue> FValues;
};
