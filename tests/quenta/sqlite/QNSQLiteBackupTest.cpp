/*
 * Tests the connection's Backup against real files. Each case builds a source of a known page
 * count, backs it up into a temporary directory, and checks three things: the return code, the
 * progress callbacks gathered in calls, and the destination as read through a separate connection.
 * The fixture loads the engine library before each test. After closing the connection it expects
 * no engine handles left open, so every path through Backup, including the failing ones, must
 * release what it opened. readThroughCodec opens a copy on its own connection to tell an
 * enciphered file from a plain one.
 */
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLite3Static.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

using testsupport::SQLiteFile;
using testsupport::TempDir;

// The result of reading a database file through the codec with a key (none: plain), as the
// engine's result code and the row count of t.
std::pair<int, QString> readThroughCodec(const QString& file, const QByteArray& key) {
    sqlite3* db = nullptr;
    // The file is opened read-only, so a wrong key cannot write anything into the copy. Each later
    // step runs only while rc is SQLITE_OK, so the first failing call decides the returned code.
    int rc = tavrel_sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // An empty key skips sqlite3_key entirely, so the file is read as a plain database.
    if (rc == SQLITE_OK && !key.isEmpty())
        rc = sqlite3_key(db, key.constData(), int(key.size()));
    QString count;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "select count(*) from t", -1, &stmt, nullptr);
        // Whatever prepare or step returns is handed back unchanged. For example, the keyed test
        // expects SQLITE_NOTADB here for a wrong key or for no key.
        if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            count = QString::number(sqlite3_column_int(stmt, 0));
            // SQLITE_ROW is turned back into SQLITE_OK so that a successful read compares equal to
            // SQLITE_OK in the tests.
            rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
    }
    // Close runs on every path, including a failed open, because sqlite3_open_v2 may hand back a
    // handle even when it fails; closing a null handle is harmless.
    sqlite3_close(db);
    return {rc, count};
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the engine library no test can run, so a failed load stops the test here.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    void TearDown() override {
        db.Close();
        // Closing first leaves only handles that Backup itself opened. A nonzero count means a
        // success or failure path left its destination or backup object open.
        EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
    }
    // A database of exactly the given number of 1 KiB pages, open on the connection.
    void openPages(int pages) {
        source = temp.file(QStringLiteral("source.db"));
        {
            // The inner scope closes this setup connection before db opens the same file.
            SQLiteFile file(source);
            file.exec(QStringLiteral("pragma page_size = 1024; create table t(a)"));
            // Each insert adds random 300-byte rows until page_count first reaches pages. The
            // assert below fails the test if one insert jumped past the wanted count.
            while (file.scalar(QStringLiteral("pragma page_count")).toInt() < pages)
                file.exec(QStringLiteral("insert into t values (randomblob(300))"));
            ASSERT_EQ(file.scalar(QStringLiteral("pragma page_count")).toInt(), pages);
        }
        db.SetFileName(source);
        db.Open();
    }

    TempDir temp;
    QString source;
    TQNSQLiteDatabase db;
    std::vector<std::pair<int, int>> calls;
    // This callback records every (remaining, pageCount) report and never asks to abort.
    TBackupProgressEvent record = [this](int remaining, int pageCount, bool&) {
        calls.emplace_back(remaining, pageCount);
    };
};

TEST_F(Backup, CopiesFivePagesPerStepAndReportsEachStep) {
    openPages(23);
    const QString dest = temp.file(QStringLiteral("copy.db"));
    EXPECT_EQ(db.Backup(dest, record), SQLITE_OK);
    // With 23 pages copied five at a time, remaining goes 18, 13, 8, 3 and then 0, when the last
    // step copies the final three pages. pageCount stays 23 throughout, which gives exactly five
    // reports.
    const std::vector<std::pair<int, int>> expected{{18, 23}, {13, 23}, {8, 23}, {3, 23}, {0, 23}};
    EXPECT_EQ(calls, expected);

    SQLiteFile copy(dest);
    EXPECT_EQ(copy.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    // The rows are compared as hex so that blob bytes match exactly.
    EXPECT_EQ(copy.query(QStringLiteral("select hex(a) from t")),
              SQLiteFile(source).query(QStringLiteral("select hex(a) from t")));
    // The connection stays usable.
    EXPECT_EQ(db.GetStringValue(QStringLiteral("select count(*) from t")),
              copy.scalar(QStringLiteral("select count(*) from t")));
}

// An aborted backup is not a completed one, and the destination gets none of it.
TEST_F(Backup, AbortStopsAfterTheFirstStepAndIsReportedAsSuch) {
    openPages(23);
    const QString dest = temp.file(QStringLiteral("copy.db"));
    // Setting abort in the first report must stop the copy before any second step.
    const int answer = db.Backup(dest, [this](int remaining, int pageCount, bool& abort) {
        calls.emplace_back(remaining, pageCount);
        abort = true;
    });
    EXPECT_EQ(answer, SQLITE_ABORT);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{18, 23}}));
    // The destination file is left behind, but with no bytes in it.
    EXPECT_EQ(QFileInfo(dest).size(), 0) << "the incomplete copy is rolled back";
}

TEST_F(Backup, DestinationThatCannotBeOpenedAnswersTheOpenError) {
    openPages(23);
    // The missing parent folders make the destination impossible to open, so no step runs and no
    // report is made.
    const QString dest = temp.file(QStringLiteral("missing/folder/copy.db"));
    EXPECT_EQ(db.Backup(dest, record), SQLITE_CANTOPEN);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(QFileInfo::exists(dest));
}

// Every way of naming the source file is refused before anything is opened.
TEST_F(Backup, BackupOntoItsOwnSourceIsRefused) {
    openPages(23);
    const QString link = temp.file(QStringLiteral("link.db"));
    const QString hardLink = temp.file(QStringLiteral("hard.db"));
    // The source gets three more names: a symbolic link, a POSIX hard link, and a path through ./
    // and sub/.. that resolves only once sub exists.
    ASSERT_TRUE(QFile::link(source, link));
    ASSERT_EQ(::link(source.toUtf8().constData(), hardLink.toUtf8().constData()), 0);
    const QString dotted = temp.path() + QStringLiteral("/./sub/../source.db");
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("sub")));
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Each name must raise ESQLiteException, carrying the source as its File parameter. A normal
    // return counts as a failure.
    for (const QString& name : {source, link, hardLink, dotted}) {
        try {
            db.Backup(name, record);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const ESQLiteException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot back up the database onto its own file"));
            EXPECT_EQ(e.param(QStringLiteral("File")), source);
        }
    }
    EXPECT_TRUE(calls.empty());
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The source bytes are compared with the copy taken before the loop, proving that no attempt
    // wrote to it.
    EXPECT_EQ(f.readAll(), before);
}

// A destination locked by someone else is retried, but not for ever.
TEST_F(Backup, BusyDestinationIsRetriedAWhileThenReported) {
    openPages(23);
    const QString dest = temp.file(QStringLiteral("copy.db"));
    SQLiteFile blocker(dest);
    // The blocker has already created a table, then holds an exclusive transaction on the
    // destination for the whole backup.
    blocker.exec(QStringLiteral("create table other(x); begin exclusive"));
    EXPECT_EQ(db.Backup(dest, record), SQLITE_BUSY);
    // The initial busy answer plus 100 retries gives 101 reports, with no step copying anything.
    EXPECT_EQ(calls.size(), 101u) << "the first answer and 100 retries";
    blocker.exec(QStringLiteral("rollback"));
    // After the rollback, the blocker's own table is still the only entry in the schema.
    EXPECT_EQ(blocker.scalar(QStringLiteral("select name from sqlite_master")),
              QStringLiteral("other"))
        << "the destination is untouched";
}

TEST_F(Backup, BusyDestinationThatFreesUpIsCopied) {
    openPages(23);
    const QString dest = temp.file(QStringLiteral("copy.db"));
    SQLiteFile blocker(dest);
    blocker.exec(QStringLiteral("begin exclusive"));
    // The blocker commits during the second busy report, so the next retry finds the destination
    // free.
    const int answer = db.Backup(dest, [&](int remaining, int pageCount, bool&) {
        calls.emplace_back(remaining, pageCount);
        if (calls.size() == 2)
            blocker.exec(QStringLiteral("commit"));
    });
    EXPECT_EQ(answer, SQLITE_OK);
    EXPECT_EQ(calls.size(), 7u) << "two busy answers, then five steps";
    // The blocker's connection now reads the copied table t and must count the same rows as the
    // source.
    EXPECT_EQ(blocker.scalar(QStringLiteral("select count(*) from t")),
              db.GetStringValue(QStringLiteral("select count(*) from t")));
}

// The copy of an enciphered database carries the key: it opens with it and with nothing else.
TEST_F(Backup, CopyOfAKeyedDatabaseOpensOnlyWithTheKey) {
    // Here the source is created with a key instead of through openPages, so page counts per step
    // are not asserted. Only the final report, with 0 remaining, is checked.
    source = temp.file(QStringLiteral("keyed.db"));
    db.SetFileName(source);
    db.SetEncryptionKey(QStringLiteral("s3cret"));
    db.CreateDatabase(0, 1024, QStringLiteral("UTF-8"));
    db.Execute(QStringLiteral("create table t(a)"));
    for (int i = 0; i < 40; ++i)
        db.Execute(QStringLiteral("insert into t values (randomblob(200))"));
    // This setting is made on the user's connection only. The last check shows that Backup leaves
    // it at 1.
    db.Execute(QStringLiteral("pragma secure_delete = 1"));

    const QString dest = temp.file(QStringLiteral("copy.db"));
    ASSERT_EQ(db.Backup(dest, record), SQLITE_OK);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, 0);

    // The right key reads all 40 rows. The wrong key and no key must both fail with SQLITE_NOTADB.
    EXPECT_EQ(readThroughCodec(dest, "s3cret"),
              std::make_pair(int(SQLITE_OK), QStringLiteral("40")));
    EXPECT_EQ(readThroughCodec(dest, "other").first, SQLITE_NOTADB);
    EXPECT_EQ(readThroughCodec(dest, {}).first, SQLITE_NOTADB);
    QFile file(dest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A plain database file begins with this header text, so the copy must not.
    EXPECT_FALSE(file.read(16).startsWith("SQLite format 3"));

    // The user's connection keeps its own setting.
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma secure_delete")), QStringLiteral("1"));
}

TEST_F(Backup, CopyOfAPlainDatabaseIsPlain) {
    openPages(23);
    const QString dest = temp.file(QStringLiteral("copy.db"));
    // A null progress callback still lets the copy run to the end.
    ASSERT_EQ(db.Backup(dest, nullptr), SQLITE_OK);
    EXPECT_EQ(readThroughCodec(dest, {}).first, SQLITE_OK);
    EXPECT_EQ(SQLiteFile(dest).scalar(QStringLiteral("pragma integrity_check")),
              QStringLiteral("ok"));
}

} // namespace
