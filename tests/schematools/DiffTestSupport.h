/*
 * Gives database tests one fixture. SetUp loads the SQLite library. Open builds a fresh file from
 * a script in a temporary directory and opens a database object over it, plus metadata refreshed
 * from it. TearDown releases both.
 */
#pragma once

// A connection of the product's driver over a real file made from a script, with its model.

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/TestSupport.h"

#include <QFile>

#include <memory>

namespace difftest {

class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        // The metadata goes first, because it was handed a raw pointer to the database.
        metadata.reset();
        database.reset();
    }
    void Open(const QString& script, const QString& alias = QStringLiteral("db")) {
        fileName = dir.file(alias + QStringLiteral(".db3"));
        // Removing any earlier file of the same alias lets createDatabase start from nothing when
        // a test calls Open more than once.
        QFile::remove(fileName);
        testsupport::createDatabase(fileName, script);
        database = std::make_unique<TQNSQLiteDatabase>();
        database->SetFileName(fileName);
        database->SetAliasName(alias);
        database->Open();
        metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(database.get());
        metadata->Refresh();
    }
    QString Scalar(const QString& sql) { return database->GetStringValue(sql); }

    testsupport::TempDir dir;
    QString fileName;
    std::unique_ptr<TQNSQLiteDatabase> database;
    std::unique_ptr<TQNSQLiteMetadata> metadata;
};

} // namespace difftest
