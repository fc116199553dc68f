#pragma once

// What the schema tools' window tests share: real files opened through the product's driver
// with their models, kept in a list of open databases as the main window keeps them.

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/TestSupport.h"
#include "workbench/UGlobalData.h"

#include <QFile>

#include <memory>

namespace schematoolstest {

class SchemaToolsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
    }
    // Opens a new file made by the script under the alias and adds it to the list.
    TQNSQLiteDatabase* Add(const QString& alias, const QString& script) {
        const QString fileName = dir.file(alias + QStringLiteral(".db3"));
        QFile::remove(fileName);
        testsupport::createDatabase(fileName, script);
        auto database = std::make_unique<TQNSQLiteDatabase>();
        database->SetFileName(fileName);
        database->SetAliasName(alias);
        database->Open();
        auto metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(database.get());
        metadata->Refresh();
        TQNSQLiteDatabase* result = database.get();
        list.AddDatabase(std::move(database), std::move(metadata));
        return result;
    }

    testsupport::TempDir dir;
    TMetaList list;
};

} // namespace schematoolstest
