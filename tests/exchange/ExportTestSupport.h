#pragma once

// Exports over real SQLite files: a connection on a file made from a script and queries over
// it, for the writer tests.

#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace exporttest {

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("test.db"));
    }
    void TearDown() override {
        queries.clear();
        db.Close();
    }
    // Creates the file from a script and connects to it.
    void open(const QString& script) {
        testsupport::createDatabase(file, script);
        db.SetFileName(file);
        db.Open();
    }
    // An open query over the file.
    TQNQuery& query(const QString& sql) {
        auto q = std::make_unique<TQNQuery>();
        q->SetDatabase(&db);
        q->SQL().SetText(sql);
        q->Open();
        queries.push_back(std::move(q));
        return *queries.back();
    }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    std::vector<std::unique_ptr<TQNQuery>> queries;
};

} // namespace exporttest
