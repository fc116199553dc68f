// A process that dies at any point of a table rebuild leaves a file that opens whole: the old
// table with its rows, or the new one with every row, and never the work table.

#include "DesignTestSupport.h"

#include "designers/UDesignFill.h"
#include "quenta/core/QNBaseMetadata.h"

#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace designtest;

// The schema and every row of every table (row ids included), read with a plain connection
// of the engine, which plays back what a dead process left; and the integrity check.
struct TFileState {
    // The output of integrity_check, which is "ok" for a sound file.
    QString Integrity;
    // The sqlite_master rows, followed by one "table:rowid|columns…" block per user table.
    QString Dump;
};

// The file is opened without SQLITE_OPEN_CREATE, so no new file is made. If a query fails to
// prepare, its slot holds the error text, and the comparison against a good state then fails.
TFileState ReadState(const QString& path) {
    TFileState state;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto rows = [db](const QString& sql) -> QString {
        QStringList lines;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            lines << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return lines.join(QLatin1Char('\n'));
    };
    state.Integrity = rows(QStringLiteral("pragma integrity_check"));
    state.Dump = rows(QStringLiteral("select type, name, tbl_name, sql from sqlite_master order "
                                     "by type, name"));
    // Internal sqlite_ tables are skipped. The table list is split on newlines and each table's
    // rows are appended by rowid.
    const QString tables = rows(QStringLiteral(
        "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order "
        "by name"));
    for (const QString& table : tables.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        state.Dump += QLatin1Char('\n') + table + QLatin1Char(':') +
                      rows(QStringLiteral("select rowid, * from ") + QuoteRawIdentifier(table) +
                           QStringLiteral(" order by rowid"));
    sqlite3_close(db);
    return state;
}

// Wal selects WAL journal mode, InTransaction wraps the rebuild in an outer begin and commit, and
// Filled adds 3000 rows.
struct TCrashCase {
    bool Wal;
    bool InTransaction;
    bool Filled;
};

class RebuildCrash : public DesignFixture {
protected:
    // MidCopy is a kill index above the nine step indexes the test uses. NoKill never equals the
    // step counter, which starts at 0.
    static constexpr int MidCopy = 100;
    static constexpr int NoKill = -1;

    // The index, trigger and view sit on p alongside the rebuilt table. Each filled row gets 80
    // hex characters, so the copy spans many pages. WAL mode is set through a separate connection
    // after the file exists.
    void MakeFixture(const QString& path, const TCrashCase& c) {
        QString script = QStringLiteral(
            "create table p(id integer primary key, a text, b text);"
            "create index p_a on p(a);"
            "create table log(x);"
            "create trigger p_tr after insert on p begin insert into log values(new.a); end;"
            "create view v as select id, a from p;");
        if (c.Filled)
            script += QStringLiteral(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                "insert into p select i, 'a' || i, hex(randomblob(40)) from n;");
        testsupport::createDatabase(path, script);
        if (c.Wal)
            ASSERT_EQ(RunFile(path, QStringLiteral("pragma journal_mode = wal")), QString());
    }
    static QString RunFile(const QString& path, const QString& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        const QString error = RunSQL(db, sql);
        sqlite3_close(db);
        return error;
    }

    // In a child process: rebuilds p (a column moved, one added) and dies at the step of that
    // index (0-based), inside the copy (MidCopy), or not at all; exits 0 when it finished.
    void RebuildInChild(const QString& path, int killAt, bool inTransaction) {
        // The child inherits the fixture, including dm, but opens its own connection to the file
        // after the fork.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Any exception leaves status 3, which the parent's check rejects. _exit skips
            // destructors and exit handlers, and SIGKILL skips all cleanup, so the file is left
            // exactly as the dead process left it.
            int status = 3;
            try {
                database = std::make_unique<TQNSQLiteDatabase>();
                database->SetFileName(path);
                database->Open();
                metadata = std::make_unique<TQNSQLiteMetadata>();
                metadata->SetDatabase(database.get());
                metadata->Refresh();
                SetCurrent(QStringLiteral("p"));
                // Changed pages reach the file before the end.
                RunSQL(database->Handle(),
                       QStringLiteral("pragma foreign_keys = off; pragma cache_size = 5"));
                FillTableDesign(*dm, *dynamic_cast<TBaseTableInfo*>(currentItem), *database);
                Locate(dm->tblFields, QStringLiteral("b"));
                dm->tblFields->Edit();
                // Position -1 sorts b before the other columns; n is then appended as a new
                // column.
                dm->tblFields->FieldByName("Position")->SetAsLargeInt(-1);
                dm->tblFields->Post();
                AddDesignField(QStringLiteral("n"), QStringLiteral("TEXT"));
                int step = 0;
                bool copying = false;
                int ticks = 0;
                // Progress messages are counted from 0, and the process is killed on entering the
                // message whose index equals killAt. For example, killAt 2 dies at the third
                // message.
                dm->FOnProgress = [&](QObject*, const QString& msg) {
                    if (step++ == killAt)
                        std::raise(SIGKILL);
                    copying = msg == QLatin1String("Copy data");
                };
                // While the "Copy data" step runs, the fifth tick of the engine's progress handler
                // kills the process, in the middle of copying rows.
                database->OnProgress = [&](QObject*, bool&) {
                    if (killAt == MidCopy && copying && ++ticks == 5)
                        std::raise(SIGKILL);
                };
                // An outer transaction means none of the rebuild commits until the final commit.
                if (inTransaction)
                    RunSQL(database->Handle(), QStringLiteral("begin"));
                dm->RecreateTable(QStringLiteral("p"), false);
                if (inTransaction)
                    RunSQL(database->Handle(), QStringLiteral("commit"));
                database->Close();
                status = 0;
            } catch (...) {
            }
            _exit(status);
        }
        // Only death by SIGKILL or a clean exit 0 passes.
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
    }
};

TEST_F(RebuildCrash, ADeadRebuildLeavesTheOldTableOrTheNewOneWhole) {
    // Six cases: every combination of WAL and transaction with a filled table, plus the empty
    // table without a transaction.
    const TCrashCase cases[] = {
        {false, false, true}, {true, false, true},   {false, true, true},
        {true, true, true},   {false, false, false}, {true, false, false},
    };
    for (const TCrashCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "wal " << c.Wal << ", in transaction " << c.InTransaction
                                        << ", filled " << c.Filled);
        const QString original = dir.file(QStringLiteral("original.db3"));
        QFile::remove(original);
        QFile::remove(original + QStringLiteral("-wal"));
        MakeFixture(original, c);
        const TFileState before = ReadState(original);
        ASSERT_EQ(before.Integrity, QStringLiteral("ok"));

        // A run with no kill gives the expected after-state. It must differ from the original,
        // carry column n, and hold row 3000 exactly when the table was filled.
        const QString finished = dir.file(QStringLiteral("finished.db3"));
        QFile::remove(finished);
        ASSERT_TRUE(QFile::copy(original, finished));
        RebuildInChild(finished, NoKill, c.InTransaction);
        const TFileState after = ReadState(finished);
        ASSERT_NE(after.Dump, before.Dump);
        ASSERT_TRUE(after.Dump.contains(QLatin1String("[n] TEXT")));
        ASSERT_EQ(after.Dump.contains(QLatin1String("|3000|a3000|")), c.Filled);

        // The kill points are MidCopy and then steps 0 through 8.
        QList<int> kills{MidCopy};
        for (int step = 0; step < 9; ++step)
            kills << step;
        for (int killAt : kills) {
            SCOPED_TRACE(killAt);
            const QString copy = dir.file(QStringLiteral("crash.db3"));
            // Side files from the previous iteration are deleted, so no old journal or WAL is
            // played back into the fresh copy.
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(copy + QLatin1String(suffix));
            ASSERT_TRUE(QFile::copy(original, copy));
            RebuildInChild(copy, killAt, c.InTransaction);
            const TFileState state = ReadState(copy);
            EXPECT_EQ(state.Integrity, QStringLiteral("ok"));
            // The work table must never survive.
            EXPECT_FALSE(state.Dump.contains(QLatin1String("temp_table_")));
            EXPECT_TRUE(state.Dump == before.Dump || state.Dump == after.Dump)
                << state.Dump.left(600).toStdString();
            // Inside an outer transaction nothing was committed before the kill, so only the
            // original state is acceptable.
            if (c.InTransaction)
                EXPECT_EQ(state.Dump, before.Dump);
        }
    }
}

} // namespace
