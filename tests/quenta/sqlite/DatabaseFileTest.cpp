#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(GetDatabaseVersion, ReadsTheFormatFromTheFirstBytes) {
    testsupport::TempDir temp;
    const QString v3 = temp.file(QStringLiteral("v3.db"));
    testsupport::createDatabase(v3, QStringLiteral("create table t(a);"));
    EXPECT_EQ(GetDatabaseVersion(v3), 3);

    struct Case {
        const char* name;
        QByteArray content;
        int version;
    } cases[] = {
        {"v2.db", "** This file contains an SQLite 2.1 database **", 2},
        // Only the first 50 bytes count.
        {"late.db", QByteArray(50, ' ') + "SQLite 2", 0},
        {"text.txt", "hello", 0},
        {"empty.db", "", 0},
    };
    for (const Case& c : cases) {
        QFile file(temp.file(QString::fromUtf8(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(GetDatabaseVersion(file.fileName()), c.version) << c.name;
    }
    EXPECT_EQ(GetDatabaseVersion(temp.file(QStringLiteral("missing.db"))), 0);
}

} // namespace
