#pragma once

// Fixtures for the driver's statement, schema and write-back tests: a connection on a real
// file, and an in-memory dataset whose rows are SQLite records loaded by the driver.

#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Records what the row loader tells its dataset.
class SQLiteResultDataSet : public TQNMemDataSet {
public:
    TQNRecDataClass RecDataClass() override { return &MakeRecData<TQNSQLiteRecData>; }
    void StoreEofReached() override { eofReached = true; }
    void StoreAbort() override { aborted = true; }
    bool StoreCacheBlobs() const override { return cacheBlobs; }
    bool StoreInsertNulls() const override { return insertNulls; }
    void StoreRaiseLastRecNo(int recNo) override { lastRecNo = std::max(lastRecNo, recNo); }
    TQNSQLiteRecData* Rec() { return static_cast<TQNSQLiteRecData*>(ActiveRecData()); }

    // Field defs from the prepared statement, then open (no rows yet).
    void OpenOn(TQNSQLiteDatabase& db, TSQLHandle* handle) {
        db.InitializeFieldDefs(handle, this);
        Open();
    }
    // The same from a statement compiled on a plain engine handle.
    void OpenOn(sqlite3_stmt* stmt, const TQNTypeMappings& mappings) {
        TFieldRecordArray fields;
        GetSQLiteFieldRecs(stmt, true, mappings, this, nullptr, fields);
        InitializeSQLiteFieldDefs(fields, this);
        Open();
    }

    bool eofReached = false;
    bool aborted = false;
    bool cacheBlobs = true;
    bool insertNulls = false;
    int lastRecNo = 0;
};

class SQLiteConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("test.db"));
    }
    void TearDown() override { db.Close(); }
    // Creates the file from a script and connects to it.
    void open(const QString& script) {
        testsupport::createDatabase(file, script);
        db.SetFileName(file);
        db.Open();
    }
    QString value(const QString& sql) { return db.GetStringValue(sql); }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
};
