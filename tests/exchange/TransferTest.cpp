// Transfers between real SQLite files: the fixture copied in full by both row paths, the
// object pass rules, aborts, failures and a destination that is the source's own file.

#include "TransferTestSupport.h"
#include "exchange/USQLiteToSQLite.h"
#include "exchange/UStoredDefinitions.h"

#include <QFile>

namespace {

using namespace transfertest;

// Fixture for tests that run a transfer between two real database files. Each test first builds
// the source with OpenSource, or with Connect plus Model, and only then calls AddTable, because
// AddTable looks tables up in the metadata that Model creates.
class TransferTest : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        // Only the path is set here. The file itself is written later by OpenSource, CreateFixture
        // or createDatabase, so each test chooses its own schema.
        sourceFile = temp.file(QStringLiteral("source.db"));
    }

    // Writes the script into sourceFile, opens a connection to it, and reloads the metadata
    // against that connection. The returned reference is the connection, so a test can both model
    // the source and keep using it.
    TQNSQLiteDatabase& OpenSource(const QString& script) {
        testsupport::createDatabase(sourceFile, script);
        return Model(Connect(sourceFile));
    }

    // Each call replaces the previous metadata object, which the unique_ptr destroys. Lookups made
    // after this call therefore describe only the database passed here.
    TQNSQLiteDatabase& Model(TQNSQLiteDatabase& db) {
        metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(&db);
        metadata->Refresh();
        return db;
    }

    // A table that cannot be found only adds a non-fatal failure that names the table; a record is
    // still appended. The cast is sound because the element just pushed is a TTableRec. The
    // pointer is returned so the caller can set its Include flags and index list.
    TTableRec* AddTable(TSQLiteToSQLite& transfer, const QString& name) {
        TBaseTableInfo* info = nullptr;
        EXPECT_TRUE(metadata->FindTable(name, info)) << name.toStdString();
        transfer.Objects.push_back(std::make_unique<TTableRec>(info));
        return static_cast<TTableRec*>(transfer.Objects.back().get());
    }

    // Lists the connection's schemas without temp. Tests expect only "main" after a transfer,
    // which shows that any file attached during the copy was detached again, on success as well as
    // on failure.
    static QStringList Databases(TQNSQLiteDatabase& db) {
        return db.BoundValues(
            QStringLiteral("select name from pragma_database_list where name <> 'temp'"), {});
    }

    QString sourceFile;
};

// --- the whole fixture ---

struct PathCase {
    const char* name;
    // Also selects the test's name suffix through paramName in the instantiation below.
    bool sourceInTransaction; // the source's uncommitted view: rows go one by one
};

class TransferRoundTrip : public TransferTest, public ::testing::WithParamInterface<PathCase> {};

// Builds the full fixture (main, temp and an attached aux), copies every object in it, checks the
// copy, and then copies again onto the populated destination with dropping turned on.
TEST_P(TransferRoundTrip, GivesTheSameSchemaAndIdenticalValues) {
    CreateFixture(sourceFile, auxFile);
    TQNSQLiteDatabase& source = Connect(sourceFile);
    AddTempAndAttached(source, auxFile);
    Model(source);
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    // Foreign keys are switched on before the transfer so that the check below can show the
    // transfer restores the setting afterwards.
    dest.Execute(QStringLiteral("pragma foreign_keys = on"));
    if (GetParam().sourceInTransaction)
        source.BeginTransaction();

    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    AddAllObjects(*metadata, transfer.Objects);
    // With no explicit flags the records come from AddAllObjects. Success is one completion and no
    // reported errors.
    transfer.Execute();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
    EXPECT_EQ(sink.completed, 1);
    // The rollback comes only after the transfer, so the source is compared in the state it had
    // before the uncommitted transaction.
    if (GetParam().sourceInTransaction)
        source.Rollback();

    // All three source schemas must match the destination, which only has a main schema of its
    // own.
    ExpectSameDatabase(source.Handle(), {"main", "temp", "aux"}, dest.Handle());
    // ExactRows tags each value with its type, so "int:1" shows that the value of b kept its
    // integer storage class instead of becoming text or real.
    EXPECT_EQ(ExactRows(dest.Handle(), QStringLiteral("select b from y")),
              QStringList{QStringLiteral("int:1")});
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_FALSE(dest.GetInTransaction());
    EXPECT_EQ(Databases(dest), QStringList({"main"}));
    // The row count reported for vals must equal both fixture value lists together, so values that
    // are not valid UTF-8 are counted as well.
    EXPECT_EQ(sink.tableRows[QStringLiteral("vals")],
              FixtureValues().size() + NotUtf8Values().size());

    // Once more over the copy: every object is dropped first, awkward names included.
    if (GetParam().sourceInTransaction)
        source.BeginTransaction();
    // A second transfer onto the copy made above, run with the same source state. Without
    // DropDestination every create would collide with the existing objects.
    TSQLiteToSQLite again;
    RecordingSink againSink;
    Prepare(again, source, dest, againSink);
    again.DropDestination = true;
    AddAllObjects(*metadata, again.Objects);
    again.Execute();
    if (GetParam().sourceInTransaction)
        source.Rollback();
    EXPECT_TRUE(againSink.errors.isEmpty()) << againSink.errors.join("\n").toStdString();
    // The log must show that both tables and views were dropped before the destination is compared
    // again.
    EXPECT_TRUE(againSink.log.contains(QStringLiteral("Dropping table...")));
    EXPECT_TRUE(againSink.log.contains(QStringLiteral("Dropping view...")));
    ExpectSameDatabase(source.Handle(), {"main", "temp", "aux"}, dest.Handle());
}

// Two paths: without a source transaction the rows go through the attached file; with one, row by
// row. Every TEST_P on TransferRoundTrip runs for both paths.
INSTANTIATE_TEST_SUITE_P(Paths, TransferRoundTrip,
                         ::testing::Values(PathCase{"attached file", false},
                                           PathCase{"row by row", true}),
                         [](const auto& info) { return testsupport::paramName(info.param.name); });

// --- triggers ---

TEST_P(TransferRoundTrip, TriggersOfTheCopiedTablesDoNotFireOnTheCopiedRows) {
    // A trigger that is not idempotent: it adds a row to another table and appends to a text.
    testsupport::createDatabase(
        sourceFile, "create table \"select\"(v); insert into \"select\" values('a'), ('b');"
                    "create table counter(id integer primary key, s text);"
                    "insert into counter values(1, 'start');"
                    "create table t(x); insert into t values(1), (2);"
                    "create trigger t_added after insert on t begin"
                    "  insert into \"select\" values(new.x);"
                    "  update counter set s = s || '+' where id = 1;"
                    "end;");
    // The source is modelled after createDatabase, so the metadata includes the trigger and the
    // table whose name is a keyword.
    TQNSQLiteDatabase& source = Model(Connect(sourceFile));
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    if (GetParam().sourceInTransaction)
        source.BeginTransaction();
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    AddAllObjects(*metadata, transfer.Objects);
    transfer.Execute();
    if (GetParam().sourceInTransaction)
        source.Rollback();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
    ExpectSameDatabase(source.Handle(), {"main"}, dest.Handle());
    // "select" started with 2 rows. Copying t's 2 rows with t_added firing would have made it 4,
    // so a count of 2 shows the trigger did not run during the copy.
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("select count(*) from \"select\"")),
              QStringLiteral("2"));
    // For the same reason counter.s stays "start"; each firing would have appended a "+".
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("select s from counter")),
              QStringLiteral("start"));
    // The trigger is there and works on new rows.
    dest.Execute(QStringLiteral("insert into t values(3)"));
    // One new row fires the copied trigger exactly once: "start" becomes "start+".
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("select s from counter")),
              QStringLiteral("start+"));
}

// --- damaged files ---

TEST_P(TransferRoundTrip, ADamagedSourceIsNamedAsTheSource) {
    // With 4096-byte pages, 2000 rows each carrying a 100-character text fill many leaf pages, so
    // overwriting one page damages rows while the schema on page 1 stays readable.
    testsupport::createDatabase(
        sourceFile, "pragma page_size = 4096; create table t(id integer primary key, v);"
                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)"
                    "insert into t select i, printf('%0100d', i) from n;");
    {
        // A leaf page of the table's rows loses its header; the schema stays readable.
        QFile file(sourceFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Offset 4 * 4096 = 16384 is the start of the fifth page, since pages are numbered from 1.
        // The 8 bytes of 0xff written there replace that page's header.
        ASSERT_TRUE(file.seek(4 * 4096));
        ASSERT_EQ(file.write(QByteArray(8, '\xff')), 8);
    }
    TQNSQLiteDatabase& source = Model(Connect(sourceFile));
    const QString destFile = temp.file(QStringLiteral("dest.db"));
    TQNSQLiteDatabase& dest = Connect(destFile);
    if (GetParam().sourceInTransaction)
        source.BeginTransaction();
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    AddAllObjects(*metadata, transfer.Objects);
    // The transfer must throw. If Execute returns normally, ADD_FAILURE records it.
    try {
        transfer.Execute();
        ADD_FAILURE() << "no error";
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("database disk image is malformed")))
            << e.message().toStdString();
        // The error carries the source file's path, so it blames the damaged source rather than
        // the destination.
        EXPECT_EQ(e.param(QStringLiteral("File")), sourceFile);
        // Neither the failed SQL nor the message may contain the internal name that also prefixes
        // the transfer's savepoint (see the frame statements in the empty-list test below).
        EXPECT_FALSE(e.param(QStringLiteral("SQL")).contains(QLatin1String("kestrane")))
            << e.param(QStringLiteral("SQL")).toStdString();
        EXPECT_FALSE(e.message().contains(QLatin1String("kestrane"))) << e.message().toStdString();
    }
    if (GetParam().sourceInTransaction)
        source.Rollback();
    // The error is also reported to the sink exactly once, even though it is thrown as well.
    EXPECT_EQ(sink.errors.size(), 1);
    EXPECT_FALSE(dest.TableExists(QStringLiteral("t")));
    EXPECT_EQ(Databases(dest), QStringList({"main"}));
}

// --- what each record asks for ---

TEST_F(TransferTest, ARecordGetsOnlyWhatItAsksFor) {
    // Table t has a not-null column a, two indexes and one row. The view is present but is never
    // requested by any case below.
    TQNSQLiteDatabase& source =
        OpenSource("create table t(id integer primary key, a text not null, b);"
                   "create index idx on t(a); create index other on t(b);"
                   "insert into t values(1, 'x', 2);"
                   "create view early as select * from t;");
    struct Case {
        const char* name;
        std::function<void(TSQLiteToSQLite&, TTableRec&)> configure;
        const char* destSetup;
        QStringList expectedObjects; // of the destination's main schema
        const char* notNull;         // "notnull" of column a, empty when the table is absent
        const char* rows;
    } cases[] = {
        {"index only",
         [](TSQLiteToSQLite&, TTableRec& t) { t.Indexes << "idx"; },
         "create table t(id integer primary key, a, b)",
         {"idx", "t"},
         "0",
         "0"},
        {"renamed index",
         [](TSQLiteToSQLite& tr, TTableRec& t) {
             // With RenameIndexes the index is created as t_idx, i.e. table name, an underscore,
             // then the index name.
             tr.RenameIndexes = true;
             // Structure without constraints copies a as nullable, so notnull is "0"; rows stay 0
             // because IncludeData is off.
             t.IncludeStructure = true;
             t.Indexes << "idx";
         },
         "",
         {"t", "t_idx"},
         "0",
         "0"},
        {"not null needs constraints",
         [](TSQLiteToSQLite&, TTableRec& t) {
             t.IncludeStructure = true;
             // Only with IncludeConstraints does a keep NOT NULL ("1"), and IncludeData brings the
             // single row across.
             t.IncludeConstraints = true;
             t.IncludeData = true;
         },
         "",
         {"t"},
         "1",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to a file named after the case, so no case sees another's objects.
        const QString destFile = temp.file(QString::fromLatin1(c.name) + ".db");
        TQNSQLiteDatabase& dest = Connect(destFile);
        // An empty destSetup is an empty C string, and this check skips it.
        if (*c.destSetup)
            dest.Execute(QString::fromUtf8(c.destSetup));
        TSQLiteToSQLite transfer;
        RecordingSink sink;
        Prepare(transfer, source, dest, sink);
        c.configure(transfer, *AddTable(transfer, QStringLiteral("t")));
        transfer.Execute();
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
        // Internal sqlite_ objects are excluded and names are sorted, so the list is compared
        // independently of creation order.
        EXPECT_EQ(dest.BoundValues(QStringLiteral("select name from sqlite_master where name not "
                                                  "like 'sqlite_%' order by name"),
                                   {}),
                  c.expectedObjects);
        EXPECT_EQ(dest.GetStringValue(QStringLiteral(
                      "select \"notnull\" from pragma_table_info('t') where name = 'a'")),
                  QString::fromLatin1(c.notNull));
        EXPECT_EQ(dest.GetStringValue(QStringLiteral("select count(*) from t")),
                  QString::fromLatin1(c.rows));
    }
}

TEST_F(TransferTest, AViewComesAfterEveryTableAndDboIsDroppedWhenAsked) {
    // Table and view names are chosen so that the view sorts first and the table's name contains a
    // dot.
    TQNSQLiteDatabase& source = OpenSource("create table \"dbo.Orders\"(id integer primary key);"
                                           "create view aaa as select * from \"dbo.Orders\";");
    for (const bool removeDbo : {true, false}) {
        SCOPED_TRACE(removeDbo);
        // A separate destination file for each value of removeDbo, so the second pass does not
        // find the first pass's objects.
        TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dbo%1.db").arg(removeDbo)));
        TSQLiteToSQLite transfer;
        RecordingSink sink;
        Prepare(transfer, source, dest, sink);
        transfer.RemoveDboPrefix = removeDbo;
        TBaseViewInfo* view = nullptr;
        ASSERT_TRUE(metadata->FindView(QStringLiteral("aaa"), view));
        auto viewRec = std::make_unique<TViewRec>(view);
        viewRec->IncludeStructure = true;
        // The view is pushed before the table on purpose. The transfer must still create the view
        // after the table.
        transfer.Objects.push_back(std::move(viewRec)); // listed before the table
        AddTable(transfer, QStringLiteral("\"dbo.Orders\""))->IncludeStructure = true;
        transfer.Execute();
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
        const QString table = removeDbo ? QStringLiteral("Orders") : QStringLiteral("dbo.Orders");
        // Ordering by rowid in sqlite_master gives creation order, so the table must come first.
        // The table's name depends on RemoveDboPrefix; the view keeps its name.
        EXPECT_EQ(dest.BoundValues(QStringLiteral("select type || ':' || name from sqlite_master "
                                                  "order by rowid"),
                                   {}),
                  QStringList({"table:" + table, "view:aaa"}));
        // The log line uses the source name of the table in brackets whatever RemoveDboPrefix is,
        // and the view's line must come later in the log.
        const int tableLine = sink.log.indexOf(QStringLiteral("Copying table: [dbo.Orders]"));
        const int viewLine = sink.log.indexOf(QStringLiteral("Copying view: aaa"));
        EXPECT_GE(tableLine, 0) << sink.log.join("|").toStdString();
        EXPECT_GT(viewLine, tableLine);
    }
}

// --- aborts and failures ---

TEST_F(TransferTest, AnAbortDuringTheRowsLeavesTheDestinationUnchanged) {
    // 25000 rows make the data pass take more than one range or row check, so an abort can land in
    // the middle of it.
    TQNSQLiteDatabase& source =
        OpenSource("create table t(id integer primary key, v);"
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < 25000)"
                   "insert into t select i, 'v' || i from n;");
    struct Case {
        const char* name;
        bool sourceInTransaction;
        // abortAt is the check at which the sink aborts. Worked example for row by row: 52 checks
        // minus the 2 pass checks leaves 50 rows, the value expected in rowsReported.
        int abortAt; // table pass 1, data pass 1, then one per range or row
        qint64 rowsReported;
    } cases[] = {
        {"attached ranges", false, 3, TSQLiteToSQLite::RangeRows},
        {"row by row", true, 52, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQNSQLiteDatabase& dest = Connect(temp.file(QString::fromLatin1(c.name) + ".db"));
        // A table that existed before the transfer. It must survive the rollback that undoes the
        // aborted transfer.
        dest.Execute(QStringLiteral("create table kept(a)"));
        if (c.sourceInTransaction)
            source.BeginTransaction();
        TSQLiteToSQLite transfer;
        RecordingSink sink;
        sink.abortAt = c.abortAt;
        Prepare(transfer, source, dest, sink);
        TTableRec* t = AddTable(transfer, QStringLiteral("t"));
        t->IncludeStructure = true;
        t->IncludeData = true;
        transfer.Execute();
        if (c.sourceInTransaction)
            source.Rollback();
        // The check count equals abortAt, so no further checks happen after the abort.
        EXPECT_EQ(sink.checks, c.abortAt);
        // An abort still ends with one completion. The rows counted up to the abort are the ones
        // reported.
        EXPECT_EQ(sink.completed, 1);
        EXPECT_EQ(sink.tableRows[QStringLiteral("t")], c.rowsReported);
        // t is gone while kept remains, and no transaction is left open.
        EXPECT_FALSE(dest.TableExists(QStringLiteral("t")));
        EXPECT_TRUE(dest.TableExists(QStringLiteral("kept")));
        EXPECT_FALSE(dest.GetInTransaction());
        EXPECT_EQ(Databases(dest), QStringList({"main"}));
    }
}

TEST_F(TransferTest, AFailureRollsBackRestoresForeignKeysAndReportsTheError) {
    // Two tables, requested in the order a then b.
    TQNSQLiteDatabase& source = OpenSource("create table a(x); insert into a values(1);"
                                           "create table b(y); insert into b values(2);");
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    // The destination already has a b, so creating b fails after a has been created.
    dest.Execute(QStringLiteral("create table b(other)"));
    dest.Execute(QStringLiteral("pragma foreign_keys = on"));
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    for (const char* name : {"a", "b"}) {
        TTableRec* rec = AddTable(transfer, QLatin1String(name));
        rec->IncludeStructure = true;
        rec->IncludeData = true;
    }
    // The error both reaches the sink and is thrown, and the run is not counted as complete.
    EXPECT_THROW(transfer.Execute(), Exception);
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].contains(QLatin1String("already exists")))
        << sink.errors[0].toStdString();
    EXPECT_EQ(sink.completed, 0);
    // a was rolled back and foreign keys are on again, so the setting is restored on failure as
    // well as on success.
    EXPECT_FALSE(dest.TableExists(QStringLiteral("a")));
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(Databases(dest), QStringList({"main"}));

    // With foreign keys on inside an open transaction nothing starts.
    dest.BeginTransaction();
    // HideExceptions makes the refusal arrive only through the sink, so Execute returns normally
    // here.
    transfer.HideExceptions = true;
    transfer.Execute();
    ASSERT_EQ(sink.errors.size(), 2);
    EXPECT_EQ(sink.errors[1],
              QStringLiteral("Active transaction on destination database, transfer aborted"));
    // The caller's transaction is left open and untouched. Rolling it back afterwards leaves
    // foreign keys on.
    EXPECT_TRUE(dest.GetInTransaction());
    dest.Rollback();
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
}

TEST_F(TransferTest, AnotherConnectionsWriteLockIsWaitedForAndTheWaitCanBeStopped) {
    TQNSQLiteDatabase& source = OpenSource("create table t(a); insert into t values(1), (2);"
                                           "create table u(b); insert into u values(3);");
    const QString destFile = temp.file(QStringLiteral("dest.db"));
    TQNSQLiteDatabase& dest = Connect(destFile);
    dest.Execute(QStringLiteral("create table kept(a)"));
    // A busy timeout of 60 s would outlast the test, so the lock wait only ends through the
    // progress handler below.
    dest.SetBusyTimeout(60000);
    // A second connection to the destination file, used to hold its write lock.
    testsupport::SQLiteFile other(destFile);
    for (const bool useTransaction : {true, false})
        for (const bool stop : {true, false}) {
            SCOPED_TRACE(useTransaction);
            SCOPED_TRACE(stop);
            // Dropping the tables first reads the destination before anything is written.
            dest.Execute(QStringLiteral("drop table if exists t; create table t(old)"));
            dest.Execute(QStringLiteral("drop table if exists u; create table u(old)"));
            // begin immediate takes the write lock, and the insert into kept stays pending until
            // this other connection commits or rolls back.
            other.exec(QStringLiteral("begin immediate; insert into kept values('other')"));
            // The wait calls the connection's progress event: the test ends the other
            // transaction, or stops the wait, from there.
            int calls = 0;
            // The third progress call either stops the wait or commits the other transaction,
            // which releases the lock.
            dest.OnProgress = [&](QObject*, bool& proceed) {
                if (++calls == 3) {
                    if (stop)
                        proceed = false;
                    else
                        other.exec(QStringLiteral("commit"));
                }
            };
            TSQLiteToSQLite transfer;
            RecordingSink sink;
            Prepare(transfer, source, dest, sink);
            // Both UseTransaction settings are run with both outcomes: 4 iterations.
            transfer.UseTransaction = useTransaction;
            transfer.DropDestination = true;
            // Errors go only to the sink, so a stopped wait does not throw out of the loop.
            transfer.HideExceptions = true;
            for (const char* name : {"t", "u"}) {
                TTableRec* rec = AddTable(transfer, QLatin1String(name));
                rec->IncludeStructure = true;
                rec->IncludeData = true;
            }
            transfer.Execute();
            dest.OnProgress = nullptr;
            EXPECT_GE(calls, 3);
            // A stopped wait reports "database is locked" and leaves t with its "old" column.
            if (stop) {
                ASSERT_EQ(sink.errors.size(), 1);
                EXPECT_TRUE(sink.errors[0].startsWith(QLatin1String("database is locked")))
                    << sink.errors[0].toStdString();
                // Releasing the lock before the read keeps this check from waiting as well.
                other.exec(QStringLiteral("rollback"));
                EXPECT_EQ(
                    dest.GetStringValue(QStringLiteral("select name from pragma_table_info('t')")),
                    QStringLiteral("old"));
            } else {
                EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
                // After the commit the wait continues and both tables arrive with their rows.
                EXPECT_EQ(dest.GetStringValue(QStringLiteral("select group_concat(a) from t")),
                          QStringLiteral("1,2"));
                EXPECT_EQ(dest.GetStringValue(QStringLiteral("select group_concat(b) from u")),
                          QStringLiteral("3"));
            }
            EXPECT_FALSE(dest.GetInTransaction());
            EXPECT_EQ(Databases(dest), QStringList({"main"}));
        }
    // Only the two iterations that committed added a row to kept (stop false, with and without a
    // transaction); the two stopped iterations rolled theirs back, so the count is 2.
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("select count(*) from kept")),
              QStringLiteral("2"));
}

TEST_F(TransferTest, ATableIsNeverCopiedOntoItsOwnFile) {
    TQNSQLiteDatabase& source = OpenSource("create table y(b); insert into y values(1);");
    // A symbolic link gives the source file a second path. The transfer must detect that both
    // paths lead to the same file.
    const QString link = temp.file(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(sourceFile, link));
    // The same file under another name and another connection.
    TQNSQLiteDatabase& dest = Connect(link);
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    // Without a transaction and with dropping on, a copy onto the same file would drop y with
    // nothing to undo it, so the refusal has to come before anything is dropped.
    transfer.UseTransaction = false;
    transfer.DropDestination = true;
    TTableRec* y = AddTable(transfer, QStringLiteral("y"));
    y->IncludeStructure = true;
    y->IncludeData = true;
    EXPECT_THROW(transfer.Execute(), Exception);
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].contains(QLatin1String("own file"))) << sink.errors[0].toStdString();
    // The source still has its one row.
    EXPECT_EQ(source.GetStringValue(QStringLiteral("select count(*) from y")), QStringLiteral("1"));
}

TEST_F(TransferTest, AnEmptyListRunsOnlyTheFrameStatements) {
    TQNSQLiteDatabase& source = OpenSource("create table t(a);");
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    dest.Execute(QStringLiteral("pragma foreign_keys = on"));
    QStringList executed;
    // Records every statement run on the destination, in order.
    dest.AfterExecute = [&](QObject*, const QString& sql) { executed << sql; };
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    transfer.Execute();
    // With nothing to copy, only the frame runs: foreign keys off, an immediate transaction, the
    // savepoint and its release, the commit, and foreign keys back on.
    EXPECT_EQ(executed,
              QStringList({"pragma foreign_keys = off;", "begin immediate transaction",
                           "savepoint kestrane_data_transfer", "release kestrane_data_transfer",
                           "commit transaction", "pragma foreign_keys = on;"}));
    // Inside the destination's own transaction, the savepoint alone.
    executed.clear();
    // Foreign keys are off here, so the open transaction does not cause a refusal as it does in
    // the failure test.
    dest.Execute(QStringLiteral("pragma foreign_keys = off"));
    dest.BeginTransaction();
    executed.clear();
    transfer.Execute();
    // Inside a caller's transaction only the savepoint frame runs; foreign keys are not touched
    // and no commit is issued.
    EXPECT_EQ(executed,
              QStringList({"savepoint kestrane_data_transfer", "release kestrane_data_transfer"}));
    EXPECT_TRUE(dest.GetInTransaction());
    dest.Commit();
    // The sink is shared by both runs, so the completion count is 2.
    EXPECT_EQ(sink.completed, 2);
}

// --- what the definitions cannot rebuild ---

TEST(StoredCreateSQL, PutsOnlyTheNamesInTheDestinationsTerms) {
    struct Case {
        const char* stored;
        const char* schema;
        const char* name;
        const char* table;
        // The first case shows that an empty schema produces no qualifier.
        const char* expected;
    } cases[] = {
        {"CREATE TABLE t(a primary key) WITHOUT ROWID", "main", "x y", "",
         "CREATE TABLE [main].[x y](a primary key) WITHOUT ROWID;"},
        {"create temp table if not exists \"aux\" . 't'(a) strict -- kept", "", "a]b", "",
         "create temp table if not exists \"a]b\"(a) strict -- kept\n;"},
        {"CREATE UNIQUE INDEX [i] ON `t`(lower(a)) WHERE a > 0", "main", "t_i", "u",
         "CREATE UNIQUE INDEX [main].[t_i] ON [u](lower(a)) WHERE a > 0;"},
        {"CREATE VIRTUAL TABLE v USING fts5(x, tokenize = 'porter')", "", "w", "",
         "CREATE VIRTUAL TABLE [w] USING fts5(x, tokenize = 'porter');"},
        {"CREATE TABLE if(a);", "", "t", "", "CREATE TABLE [t](a);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(StoredCreateSQL(QString::fromUtf8(c.stored), QString::fromUtf8(c.schema),
                                  QString::fromUtf8(c.name), QString::fromUtf8(c.table)),
                  QString::fromUtf8(c.expected));
    }
    // A view, an index statement cut short, and an empty string are all rejected by throwing.
    // These calls leave out the table argument.
    for (const char* unreadable : {"CREATE VIEW v AS SELECT 1", "CREATE INDEX i", ""})
        EXPECT_THROW(StoredCreateSQL(QString::fromUtf8(unreadable), QString(), QStringLiteral("x")),
                     Exception)
            << unreadable;
}

// The objects whose definitions the transfer copies from stored text. The list includes a name
// that contains both a double quote and a bracket.
const QStringList StoredObjects{"item", "item_cat", "item_lower", "kv",         "kv_n", "mk",
                                "wr2",  "st",       "we\"ird]",   "we\"ird]_v", "doc",  "box"};

TEST_P(TransferRoundTrip, ObjectsTheDefinitionsCannotRebuildAreCopiedWithTheirRows) {
    // StoredTextSchema is the source for this test, so the metadata covers the stored-text
    // objects.
    TQNSQLiteDatabase& source = OpenSource(QString::fromUtf8(StoredTextSchema));
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    if (GetParam().sourceInTransaction)
        source.BeginTransaction();
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    AddAllObjects(*metadata, transfer.Objects);
    transfer.Execute();
    if (GetParam().sourceInTransaction)
        source.Rollback();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
    EXPECT_EQ(sink.completed, 1);

    ExpectSameDatabase(source.Handle(), {"main"}, dest.Handle());
    // The stored tails of these objects must be the same in both files.
    EXPECT_EQ(StoredTails(dest.Handle(), StoredObjects),
              StoredTails(source.Handle(), StoredObjects));
    // mk's 25000 rows are all reported.
    EXPECT_EQ(sink.tableRows[QStringLiteral("mk")], 25000);
    // The copied full-text index finds the copied rows, and the generated columns compute.
    EXPECT_EQ(
        ExactRows(dest.Handle(), QStringLiteral("select title from doc where doc match "
                                                "'run'")),
        QStringList{QStringLiteral("text:") + QString::fromLatin1(QByteArray("First").toHex())});
    // All 3 copied items satisfy total = price * qty, so the generated column computes in the
    // copy.
    EXPECT_EQ(ExactRows(dest.Handle(), QStringLiteral("select count(*) from item where total = "
                                                      "price * qty")),
              QStringList{QStringLiteral("int:3")});
    EXPECT_EQ(Databases(dest), QStringList({"main"}));
}

TEST_F(TransferTest, AStoredIndexAloneGoesOntoTheExistingTableUnderItsRenamedName) {
    TQNSQLiteDatabase& source = OpenSource(QString::fromUtf8(StoredTextSchema));
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    // The destination's item table exists, but without the stored indexes.
    dest.Execute(QStringLiteral("create table item(id integer primary key, cat text, qty, code)"));
    TSQLiteToSQLite transfer;
    RecordingSink sink;
    Prepare(transfer, source, dest, sink);
    transfer.RenameIndexes = true;
    TTableRec* rec = AddTable(transfer, QStringLiteral("item"));
    // Only the two indexes are requested; no structure and no data.
    rec->Indexes << QStringLiteral("item_cat") << QStringLiteral("item_lower");
    transfer.Execute();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();
    // RenameIndexes prefixes each index with the table name. partial = 1 shows that item_cat kept
    // its WHERE clause.
    EXPECT_EQ(ExactRows(dest.Handle(),
                        QStringLiteral("select name, partial from pragma_index_list('item') "
                                       "order by name")),
              QStringList({QStringLiteral("text:%1|int:1")
                               .arg(QString::fromLatin1(QByteArray("item_item_cat").toHex())),
                           QStringLiteral("text:%1|int:0")
                               .arg(QString::fromLatin1(QByteArray("item_item_lower").toHex()))}));
    // No rows are copied, because the record asked only for indexes.
    EXPECT_EQ(ExactRows(dest.Handle(), QStringLiteral("select count(*) from item")),
              QStringList{QStringLiteral("int:0")});
}

} // namespace
