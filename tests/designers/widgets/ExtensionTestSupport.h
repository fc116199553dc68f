#pragma once

// What the database-tool tests share: the linked engine bound, the field classes registered,
// the application's error handler recording instead of showing, and the test libraries.

#include <gtest/gtest.h>

#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>

namespace dbtoolstest {

inline const QString InspectExtension = QStringLiteral(INSPECT_EXTENSION);
inline const QString FailingExtension = QStringLiteral(FAILING_EXTENSION);
inline const QString EntrylessExtension = QStringLiteral(ENTRYLESS_EXTENSION);

class DatabaseToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
        SetApplicationExceptionHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                Errors << e.message();
            } catch (const std::exception& e) {
                Errors << QString::fromUtf8(e.what());
            }
        });
    }
    void TearDown() override {
        SetApplicationExceptionHandler(nullptr);
        EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), OpenHandlesAtEnd);
    }
    // A copy of a test library in the temporary folder (to be deleted by the test).
    QString CopyOf(const QString& library, const QString& name) {
        const QString copy = temp.file(name);
        EXPECT_TRUE(QFile::copy(library, copy));
        return copy;
    }

    testsupport::TempDir temp;
    // What reached the application's error handler, in order.
    QStringList Errors;
    // Connections a test keeps open past its end (fixtures owning them close them later).
    int OpenHandlesAtEnd = 0;
};

} // namespace dbtoolstest
