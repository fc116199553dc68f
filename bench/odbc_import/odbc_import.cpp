// Importing the tables of an SQLite file reached through the SQLite ODBC driver into a new
// SQLite file with the transfer engine, and the baseline: a plain C loop over the ODBC
// interface that fetches every row and reads every value with SQLGetData.
//
//   bench_odbc_import import <driver library> <source file> <destination file>
//   bench_odbc_import cloop <driver library> <source file>

#include "exchange/UDBToSQLite.h"
#include "platform/db/Exceptions.h"
#include "quenta/ado/UADOMetadata.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCoreApplication>
#include <QFile>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QString ConnectionString(const QString& driver, const QString& file) {
    return QStringLiteral("DRIVER=") + driver + QStringLiteral(";Database=") + file +
           QLatin1Char(';');
}

void Import(const QString& driver, const QString& sourceFile, const QString& destFile) {
    QFile::remove(destFile);
    TADODatabase source;
    source.Connection().ConnectionString = ConnectionString(driver, sourceFile);
    TADOMetadata metadata;
    metadata.SetTypeMappings(&DefaultTypeMappings());
    metadata.SetDatabase(&source);
    metadata.Connect();
    TQNSQLiteDatabase dest;
    dest.SetFileName(destFile);
    dest.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    TDBToSQLite transfer;
    transfer.Clear();
    transfer.HideExceptions = false;
    transfer.UseTransaction = true;
    transfer.SourceDatabase = &source;
    transfer.DestDatabase = &dest;
    for (int i = 0; i < metadata.TableCount(); ++i) {
        auto rec = std::make_unique<TTableRec>(metadata.Tables(i));
        rec->IncludeStructure = true;
        rec->IncludeData = true;
        rec->IncludeConstraints = true;
        for (int j = 0; j < metadata.Tables(i)->IndexCount(); ++j)
            rec->Indexes << metadata.Tables(i)->Indexes(j)->IndexName();
        transfer.Objects.push_back(std::move(rec));
    }
    transfer.Execute();
    dest.Close();
}

// The C loop: every row of t, every value read by its column's type.
int CLoop(const QString& driver, const QString& sourceFile) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QString connStr = ConnectionString(driver, sourceFile);
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr,
                                         reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(
                                             reinterpret_cast<const char16_t*>(connStr.utf16()))),
                                         SQLSMALLINT(connStr.size()), nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT)))
        return 1;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirectA(stmt, (SQLCHAR*)"select * from t", SQL_NTS)))
        return 1;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    std::vector<SQLSMALLINT> types(static_cast<size_t>(columns));
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength, decimals, nullable;
        SQLULEN size;
        SQLDescribeColA(stmt, c, name, sizeof name, &nameLength, &types[c - 1], &size, &decimals,
                        &nullable);
    }
    char buffer[16384];
    long long rows = 0, checksum = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        ++rows;
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
            SQLLEN indicator = 0;
            switch (types[c - 1]) {
            case SQL_INTEGER:
            case SQL_BIGINT:
            case SQL_SMALLINT:
            case SQL_TINYINT:
            case SQL_BIT: {
                SQLBIGINT v = 0;
                SQLGetData(stmt, c, SQL_C_SBIGINT, &v, sizeof v, &indicator);
                checksum += v;
                break;
            }
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE: {
                double v = 0;
                SQLGetData(stmt, c, SQL_C_DOUBLE, &v, sizeof v, &indicator);
                checksum += (long long)v;
                break;
            }
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                SQLGetData(stmt, c, SQL_C_BINARY, buffer, sizeof buffer, &indicator);
                checksum += indicator;
                break;
            default:
                SQLGetData(stmt, c, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
                checksum += indicator;
                break;
            }
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::printf("%lld rows %lld\n", rows, checksum);
    return rows > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args[1] == QLatin1String("import")) {
            if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
                throw Exception(QStringLiteral("no engine"));
            Import(args[2], args[3], args[4]);
            return 0;
        }
        if (args.size() == 4 && args[1] == QLatin1String("cloop"))
            return CLoop(args[2], args[3]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: bench_odbc_import import|cloop <driver> <source> [dest]\n");
    return 2;
}
