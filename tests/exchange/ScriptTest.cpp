// SQL scripts written from real databases and read back into new ones, by our reader and by
// the sqlite3 shell; statement ends; failures, aborts and files that must not be replaced.

#include "TransferTestSupport.h"
#include "exchange/USQLiteToScript.h"
#include "exchange/UScriptToSQLite.h"
#include "platform/text/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

using namespace transfertest;

class ScriptTest : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        fixtureFile = temp.file(QStringLiteral("fixture.db"));
    }

    // The fixture with a temp and an attached table, and its model.
    TQNSQLiteDatabase& OpenFixture(bool tempAndAttached = true) {
        CreateFixture(fixtureFile, auxFile);
        TQNSQLiteDatabase& db = Connect(fixtureFile);
        if (tempAndAttached)
            AddTempAndAttached(db, auxFile);
        metadata = std::make_unique<TQNSQLiteMetadata>();
        metadata->SetDatabase(&db);
        metadata->Refresh();
        return db;
    }

    void PrepareWriter(TSQLiteToScript& writer, TQNSQLiteDatabase& source, const QString& file,
                       const TTextEncoding& encoding) {
        writer.Clear();
        writer.SourceMetadata = metadata.get();
        writer.SourceDatabase = &source;
        writer.UseTransaction = true;
        writer.Encoding = encoding;
        writer.FileName = file;
        AddAllObjects(*metadata, writer.Objects);
    }

    // Reads the script into a new database; the reader's error, if any.
    QStringList ReadScript(const QString& script, TQNSQLiteDatabase& dest,
                           const std::optional<TTextEncoding>& encoding, qint64 limit,
                           qsizetype chunk, RecordingSink* sink = nullptr) {
        TScriptToSQLite reader;
        RecordingSink own;
        (sink ? sink : &own)->Attach(reader);
        reader.FileName = script;
        reader.DestDatabase = &dest;
        reader.Encoding = encoding;
        try {
            reader.ScriptToSQLite(limit, chunk);
        } catch (const Exception& e) {
            return {e.message()};
        }
        return {};
    }

    QString fixtureFile;
};

const QStringList AllSchemas{QStringLiteral("main"), QStringLiteral("temp"), QStringLiteral("aux")};

// --- round trips ---

struct RoundTripCase {
    const char* name;
    int codePage;
    qint64 limit; // files below it are read at once
    qsizetype chunk;
};

class ScriptRoundTrip : public ScriptTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ScriptRoundTrip, GivesTheSameSchemaAndIdenticalValues) {
    const RoundTripCase& c = GetParam();
    TQNSQLiteDatabase& source = OpenFixture();
    const TTextEncoding encoding = *TTextEncoding::FromCodePage(c.codePage);
    const QString script = temp.file(QStringLiteral("fixture.sql"));
    TSQLiteToScript writer;
    RecordingSink writerSink;
    writerSink.Attach(writer);
    PrepareWriter(writer, source, script, encoding);
    writer.Execute();
    ASSERT_TRUE(writerSink.errors.isEmpty()) << writerSink.errors.join("\n").toStdString();
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith(encoding.Preamble()));
    if (c.limit < 1000000) {
        ASSERT_GT(bytes.size(), c.limit) << "the large path must be taken";
    }

    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("new.db")));
    RecordingSink readerSink;
    EXPECT_EQ(ReadScript(script, dest, encoding, c.limit, c.chunk, &readerSink), QStringList());
    ExpectSameDatabase(source.Handle(), AllSchemas, dest.Handle());
    // The table named like a comment end dropped nothing.
    EXPECT_EQ(ExactRows(dest.Handle(), QStringLiteral("select b from y")),
              QStringList{QStringLiteral("int:1")});
    EXPECT_EQ(dest.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_FALSE(dest.GetInTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ScriptRoundTrip,
    ::testing::Values(RoundTripCase{"utf8 small", CP_UTF8, 10485760, 0x40000},
                      RoundTripCase{"utf8 large chunk 1", CP_UTF8, 4096, 1},
                      RoundTripCase{"utf8 large chunk 7", CP_UTF8, 4096, 7},
                      RoundTripCase{"utf8 large chunk 0x40000", CP_UTF8, 4096, 0x40000},
                      RoundTripCase{"utf16le small", CP_UTF16LE, 10485760, 0x40000},
                      RoundTripCase{"utf16le large chunk 7", CP_UTF16LE, 4096, 7},
                      RoundTripCase{"utf16be small", CP_UTF16BE, 10485760, 0x40000},
                      RoundTripCase{"utf16be large chunk 1", CP_UTF16BE, 4096, 1}),
    [](const auto& info) { return testsupport::paramName(info.param.name); });

// --- the sqlite3 shell ---

TEST_F(ScriptTest, TheShellReadsOurScriptToTheSameDatabaseAsOurReader) {
    TQNSQLiteDatabase& source = OpenFixture();
    const QString script = temp.file(QStringLiteral("shell.sql"));
    TSQLiteToScript writer;
    PrepareWriter(writer, source, script, TTextEncoding::Utf8());
    writer.DropDestination = true;
    writer.Execute();

    // Read twice: the second run drops what the first created, awkward names included.
    const QString byShell = temp.file(QStringLiteral("by-shell.db"));
    RunShell(byShell, QStringLiteral(".read '%1'").arg(script));
    RunShell(byShell, QStringLiteral(".read '%1'").arg(script));
    TQNSQLiteDatabase& ours = Connect(temp.file(QStringLiteral("ours.db")));
    EXPECT_EQ(ReadScript(script, ours, TTextEncoding::Utf8(), 10485760, 0x40000), QStringList());
    EXPECT_EQ(ReadScript(script, ours, TTextEncoding::Utf8(), 10485760, 0x40000), QStringList());
    testsupport::SQLiteFile shellResult(byShell);
    ExpectSameDatabase(shellResult.handle(), {QStringLiteral("main")}, ours.Handle());
    ExpectSameDatabase(source.Handle(), AllSchemas, shellResult.handle());
}

TEST_F(ScriptTest, TheShellsDumpReadByUsEqualsTheShellsOwnRead) {
    CreateFixture(fixtureFile, auxFile, false);
    const QString dump = temp.file(QStringLiteral("dump.sql"));
    RunShell(fixtureFile, QStringLiteral(".dump"), dump);
    const QString byShell = temp.file(QStringLiteral("by-shell.db"));
    RunShell(byShell, QStringLiteral(".read '%1'").arg(dump));
    for (const auto& [limit, chunk] : {std::pair<qint64, qsizetype>{10485760, 0x40000}, {64, 5}}) {
        SCOPED_TRACE(chunk);
        const QString oursFile = temp.file(QStringLiteral("ours%1.db").arg(chunk));
        TQNSQLiteDatabase& ours = Connect(oursFile);
        EXPECT_EQ(ReadScript(dump, ours, TTextEncoding::Utf8(), limit, chunk), QStringList());
        // The dump adds its virtual table by writing the schema table: a new connection sees it.
        testsupport::SQLiteFile shellResult(byShell);
        testsupport::SQLiteFile oursResult(oursFile);
        ExpectSameDatabase(shellResult.handle(), {QStringLiteral("main")}, oursResult.handle());
    }
}

// --- statement ends ---

TEST(ScriptSplit, StatementsEndWhereTheShellEndsThem) {
    struct Case {
        const char* script;
        QStringList statements;
        const char* rest; // what stays unfinished
    } cases[] = {
        {"select 1; select 2;", {"select 1;", " select 2;"}, ""},
        {"select ';'; select \"a;b\" from [c;d]; select `e;f`;",
         {"select ';';", " select \"a;b\" from [c;d];", " select `e;f`;"},
         ""},
        {"select 1 /* ; */ -- ;\n; x", {"select 1 /* ; */ -- ;\n;"}, " x"},
        {"create trigger t after insert on a begin select 1; select case when 1 then 2 end; end; "
         "select 3;",
         {"create trigger t after insert on a begin select 1; select case when 1 then 2 end; end;",
          " select 3;"},
         ""},
        {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; ;;",
         {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;"},
         ""},
        {"create table trigger_log(a); insert into trigger_log values(1);",
         {"create table trigger_log(a);", " insert into trigger_log values(1);"},
         ""},
        {"select 'unterminated;", {}, "select 'unterminated;"},
        {"select 1", {}, "select 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const QString text = QString::fromUtf8(c.script);
        std::vector<TScriptStatement> found;
        qint64 line = 1;
        bool rest = false;
        const qsizetype done = SplitScript(text, line, found, rest);
        QStringList statements;
        for (const TScriptStatement& s : found)
            statements << text.mid(s.Start, s.Length);
        EXPECT_EQ(statements, c.statements);
        const QString restText = text.mid(done);
        if (QString::fromUtf8(c.rest).trimmed().isEmpty())
            EXPECT_EQ(restText.trimmed().remove(QLatin1Char(';')), QString());
        else
            EXPECT_EQ(restText, QString::fromUtf8(c.rest));
        EXPECT_EQ(rest, !QString::fromUtf8(c.rest).trimmed().isEmpty());
    }
}

TEST_F(ScriptTest, AStatementCrossingEveryChunkRunsOnceAndTheLastNeedsNoSemicolon) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    const QString script = temp.file(QStringLiteral("chunks.sql"));
    QByteArray text = "create table t(a);\n";
    for (int i = 0; i < 200; ++i)
        text += "insert into t values('" + QByteArray(i % 37, 'x') + ";');\n";
    text += "insert into t values('last')"; // no semicolon
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    for (const auto& [limit, chunk] :
         {std::pair<qint64, qsizetype>{10485760, 0x40000}, {16, 3}, {16, 64}}) {
        SCOPED_TRACE(chunk);
        dest.Execute(QStringLiteral("drop table if exists t"));
        EXPECT_EQ(ReadScript(script, dest, TTextEncoding::Utf8(), limit, chunk), QStringList());
        EXPECT_EQ(dest.GetStringValue(QStringLiteral("select count(*) from t")),
                  QStringLiteral("201"));
        EXPECT_EQ(dest.GetStringValue(QStringLiteral("select count(distinct a) from t")),
                  QStringLiteral("38"));
    }
}

// --- what the script text looks like ---

TEST_F(ScriptTest, ATextLiteralIsOneLineOfUtf8ThatGivesBackTheSameBytes) {
    TQNSQLiteDatabase& db = Connect(temp.file(QStringLiteral("literals.db")));
    struct Case {
        const char* value;   // an SQL expression
        const char* literal; // what the writer makes of its value
    } cases[] = {
        {"'it''s'", "'it''s'"},
        {"''", "''"},
        {"'l1' || char(13, 10) || 'l2'", "'l1'||char(13,10)||'l2'"},
        {"char(10)", "char(10)"},
        {"char(13) || 'x' || char(0)", "char(13)||'x'||char(0)"},
        {"'a' || char(0, 10) || ''''", "'a'||char(0,10)||''''"},
        {"cast(x'c3ff41' as text)", "cast(x'c3ff41' as text)"},
        {"cast(x'410d0a00' || x'ff' as text)", "cast(x'410d0a00ff' as text)"},
        {"cast(x'eda080' as text)", "cast(x'eda080' as text)"},
        {"cast(x'e282' as text)", "cast(x'e282' as text)"},
        {"'\xE2\x82\xAC\xF0\x9F\x98\x80'", "'\xE2\x82\xAC\xF0\x9F\x98\x80'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString select = QStringLiteral("select ") + QString::fromUtf8(c.value);
        TEngineStatement statement(db, select);
        ASSERT_TRUE(statement.Step());
        QByteArray literal;
        AppendSQLLiteral(literal, statement.Stmt(), 0);
        EXPECT_EQ(literal, QByteArray(c.literal));
        EXPECT_FALSE(literal.contains('\r') || literal.contains('\n'));
        EXPECT_EQ(QString::fromUtf8(literal).toUtf8(), literal);
        EXPECT_EQ(ExactRows(db.Handle(), QStringLiteral("select ") + QString::fromUtf8(literal)),
                  ExactRows(db.Handle(), select));
    }
}

TEST_F(ScriptTest, TheLayoutHasTheFileBoxPragmasAndDataOnlyInserts) {
    TQNSQLiteDatabase& source = OpenFixture(false);
    const QString script = temp.file(QStringLiteral("a.sql"));
    TSQLiteToScript writer;
    writer.Clear();
    writer.SourceMetadata = metadata.get();
    writer.SourceDatabase = &source;
    writer.Encoding = TTextEncoding::Utf8();
    writer.WriteEncodingPreamble = false;
    writer.FileName = script;
    TBaseTableInfo* y = nullptr;
    ASSERT_TRUE(metadata->FindTable(QStringLiteral("y"), y));
    auto rec = std::make_unique<TTableRec>(y);
    rec->IncludeData = true;
    writer.Objects.push_back(std::move(rec));
    writer.Execute();
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("/*********/\r\n"
                                                                "/*       */\r\n"
                                                                "/* a.sql */\r\n"
                                                                "/*       */\r\n"
                                                                "/*********/\r\n"
                                                                "\r\n"
                                                                "/* Disable Foreign Keys */\r\n"
                                                                "pragma foreign_keys = off;\r\n"
                                                                "/* Data [y] */\r\n"
                                                                "insert into [y] values(1);\r\n"
                                                                "\r\n"
                                                                "\r\n"
                                                                "/* Enable Foreign Keys */\r\n"
                                                                "pragma foreign_keys = on;\r\n"));
}

// --- failures and aborts ---

TEST_F(ScriptTest, AWriterFailureOrAbortLeavesTheOldFileAndADatabaseIsNeverReplaced) {
    TQNSQLiteDatabase& source = OpenFixture();
    const QString script = temp.file(QStringLiteral("old.sql"));
    {
        QFile old(script);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old script");
    }
    struct Case {
        const char* name;
        QString file;
        int abortAt;
        const char* error;
        bool encoding = true;
    } cases[] = {
        {"abort", script, 3, ""},
        {"no encoding", script, 0, "Encoding not specified in export to script.", false},
        {"open database", fixtureFile, 0, "is a database"},
        {"attached database", auxFile, 0, "is a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = [&] {
            QFile f(c.file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        TSQLiteToScript writer;
        RecordingSink sink;
        sink.abortAt = c.abortAt;
        sink.Attach(writer);
        PrepareWriter(writer, source, c.file, TTextEncoding::Utf8());
        if (!c.encoding)
            writer.Encoding.reset();
        if (*c.error) {
            EXPECT_THROW(writer.Execute(), Exception);
            ASSERT_EQ(sink.errors.size(), 1);
            EXPECT_TRUE(sink.errors[0].contains(QLatin1String(c.error)))
                << sink.errors[0].toStdString();
        } else {
            writer.Execute();
            EXPECT_EQ(sink.completed, 1);
            EXPECT_EQ(sink.checks, c.abortAt);
        }
        QFile after(c.file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
    }
}

// A stopped export to a file that was not there leaves nothing under its name, nor a
// half-written copy beside it.
TEST_F(ScriptTest, AnAbortedExportToANewFileLeavesNoFile) {
    TQNSQLiteDatabase& source = OpenFixture();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString script = folder.filePath(QStringLiteral("new.sql"));
    TSQLiteToScript writer;
    RecordingSink sink;
    sink.abortAt = 2;
    sink.Attach(writer);
    PrepareWriter(writer, source, script, TTextEncoding::Utf8());
    writer.Execute();
    EXPECT_EQ(sink.checks, 2);
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(ScriptTest, AFailingDeviceStopsTheWriterWithItsError) {
    TQNSQLiteDatabase& source = OpenFixture();
    TSQLiteToScript writer;
    PrepareWriter(writer, source, QString(), TTextEncoding::Utf8());
    SortObjRecs(writer.Objects);
    FailingDevice device(100);
    try {
        writer.SQLiteToScript(&device, true);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("disk full"))) << e.message().toStdString();
    }
}

TEST_F(ScriptTest, AFileSystemThatRefusesMoreBytesStopsTheWriterWithTheSystemsReason) {
    testsupport::createDatabase(
        fixtureFile,
        "create table t(v);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000)"
        "insert into t select printf('%0200d', i) from n;");
    TQNSQLiteDatabase& source = Connect(fixtureFile);
    metadata = std::make_unique<TQNSQLiteMetadata>();
    metadata->SetDatabase(&source);
    metadata->Refresh();
    const QString script = temp.file(QStringLiteral("full.sql"));
    TSQLiteToScript writer;
    RecordingSink sink;
    sink.Attach(writer);
    PrepareWriter(writer, source, script, TTextEncoding::Utf8());
    // The file system takes the first part of a write and then refuses the rest, as a disk
    // that fills up does; here through the file size limit.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool raised = false;
    try {
        writer.Execute();
    } catch (const Exception&) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_TRUE(raised);
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_EQ(sink.errors[0], QStringLiteral("Cannot write the script: ") +
                                  QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_FALSE(QFile::exists(script));
}

TEST_F(ScriptTest, AValueTheEncodingCannotHoldIsNamedNotReplaced) {
    TQNSQLiteDatabase& source = OpenFixture(false);
    TSQLiteToScript writer;
    RecordingSink sink;
    sink.Attach(writer);
    PrepareWriter(writer, source, temp.file(QStringLiteral("latin.sql")),
                  *TTextEncoding::FromCodePage(CP_WINDOWS1252));
    writer.Objects.clear();
    TBaseTableInfo* smile = nullptr;
    ASSERT_TRUE(metadata->FindTable(QStringLiteral("vals"), smile));
    auto rec = std::make_unique<TTableRec>(smile);
    rec->IncludeData = true;
    writer.Objects.push_back(std::move(rec));
    EXPECT_THROW(writer.Execute(), Exception);
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_EQ(sink.errors[0],
              QStringLiteral("Row 17 of table vals: the value of column u cannot be "
                             "written in the encoding CP1252."));
    EXPECT_FALSE(QFile::exists(temp.file(QStringLiteral("latin.sql"))));
}

TEST_F(ScriptTest, ObjectsTheDefinitionsCannotRebuildAreWrittenSoTheShellRebuildsThem) {
    const QStringList stored{"item", "item_cat", "item_lower", "kv",         "kv_n", "mk",
                             "wr2",  "st",       "we\"ird]",   "we\"ird]_v", "doc",  "box"};
    testsupport::createDatabase(fixtureFile, QString::fromUtf8(StoredTextSchema));
    TQNSQLiteDatabase& source = Connect(fixtureFile);
    metadata = std::make_unique<TQNSQLiteMetadata>();
    metadata->SetDatabase(&source);
    metadata->Refresh();
    const QString script = temp.file(QStringLiteral("stored.sql"));
    TSQLiteToScript writer;
    RecordingSink sink;
    sink.Attach(writer);
    PrepareWriter(writer, source, script, TTextEncoding::Utf8());
    writer.DropDestination = true;
    writer.Execute();
    ASSERT_TRUE(sink.errors.isEmpty()) << sink.errors.join("\n").toStdString();

    // Read twice by the shell: the second run drops what the first created.
    const QString byShell = temp.file(QStringLiteral("by-shell.db"));
    RunShell(byShell, QStringLiteral(".read '%1'").arg(script));
    RunShell(byShell, QStringLiteral(".read '%1'").arg(script));
    testsupport::SQLiteFile shellResult(byShell);
    ExpectSameDatabase(source.Handle(), {QStringLiteral("main")}, shellResult.handle());
    EXPECT_EQ(StoredTails(shellResult.handle(), stored), StoredTails(source.Handle(), stored));

    TQNSQLiteDatabase& ours = Connect(temp.file(QStringLiteral("ours.db")));
    EXPECT_EQ(ReadScript(script, ours, TTextEncoding::Utf8(), 10485760, 0x40000), QStringList());
    ExpectSameDatabase(source.Handle(), {QStringLiteral("main")}, ours.Handle());
}

TEST_F(ScriptTest, AFailingStatementRollsBackTheScriptsTransactionAndRestoresForeignKeys) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    dest.Execute(QStringLiteral("create table kept(a)"));
    dest.Execute(QStringLiteral("pragma foreign_keys = on"));
    const QString script = temp.file(QStringLiteral("broken.sql"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pragma foreign_keys = off;\r\nbegin transaction;\r\n"
               "insert into kept values(1);\r\n"
               "insert into missing values(2);\r\ncommit transaction;\r\n");
    file.close();
    for (const auto& [limit, chunk] : {std::pair<qint64, qsizetype>{10485760, 0x40000}, {8, 4}}) {
        SCOPED_TRACE(chunk);
        TScriptToSQLite reader;
        RecordingSink sink;
        sink.Attach(reader);
        reader.FileName = script;
        reader.DestDatabase = &dest;
        reader.Encoding = TTextEncoding::Utf8();
        EXPECT_THROW(reader.ScriptToSQLite(limit, chunk), Exception);
        reader.Execute(); // the event form reports and returns
        ASSERT_EQ(sink.errors.size(), 1);
        EXPECT_TRUE(sink.errors[0].startsWith(QLatin1String("Line 4: ")))
            << sink.errors[0].toStdString();
        EXPECT_TRUE(sink.errors[0].contains(QLatin1String("no such table: missing")));
        EXPECT_EQ(sink.completed, 0);
        EXPECT_FALSE(dest.GetInTransaction());
        EXPECT_EQ(dest.GetStringValue(QStringLiteral("select count(*) from kept")),
                  QStringLiteral("0"));
        EXPECT_EQ(dest.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    }
}

TEST_F(ScriptTest, AFailureNamesTheLineWhereItsStatementStarts) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"create table a(x);\n\n-- the last one has no semicolon\n\n/* nor\n a line end */ "
         "select *\n from nosuch",
         "Line 6: no such table: nosuch"},
        {"create table a(x);\r\ninsert into a values(1);\r\n\r\ninsert into a values('open;\r\n",
         "Line 4: unrecognized token"},
        {"create table a(x);\n\n  insert into nosuch values(1);\nselect 1;",
         "Line 3: no such table"},
        {"\n\n\"unterminated", "Line 3: unrecognized token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const QString script = temp.file(QStringLiteral("lines.sql"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.script);
        file.close();
        for (const auto& [limit, chunk] :
             {std::pair<qint64, qsizetype>{10485760, 0x40000}, {8, 3}, {8, 0x40000}}) {
            SCOPED_TRACE(chunk);
            dest.Execute(QStringLiteral("drop table if exists a"));
            const QStringList errors =
                ReadScript(script, dest, TTextEncoding::Utf8(), limit, chunk);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QLatin1String(c.error))) << errors[0].toStdString();
        }
    }
}

TEST_F(ScriptTest, AnotherConnectionsWriteLockIsWaitedForAndTheWaitCanBeStopped) {
    // A script of ours that drops its tables first: dropping a table the destination does not
    // have only reads it.
    testsupport::createDatabase(fixtureFile, "create table t(a); insert into t values(1), (2);");
    TQNSQLiteDatabase& source = Connect(fixtureFile);
    metadata = std::make_unique<TQNSQLiteMetadata>();
    metadata->SetDatabase(&source);
    metadata->Refresh();
    const QString script = temp.file(QStringLiteral("locked.sql"));
    TSQLiteToScript writer;
    PrepareWriter(writer, source, script, TTextEncoding::Utf8());
    writer.DropDestination = true;
    writer.Execute();

    const QString destFile = temp.file(QStringLiteral("dest.db"));
    TQNSQLiteDatabase& dest = Connect(destFile);
    dest.Execute(QStringLiteral("create table kept(a)"));
    dest.SetBusyTimeout(60000);
    testsupport::SQLiteFile other(destFile);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        other.exec(QStringLiteral("begin immediate; insert into kept values('other')"));
        // The wait calls the connection's progress event: the test ends the other transaction,
        // or stops the wait, from there.
        int calls = 0;
        dest.OnProgress = [&](QObject*, bool& proceed) {
            if (++calls == 3) {
                if (stop)
                    proceed = false;
                else
                    other.exec(QStringLiteral("commit"));
            }
        };
        const QStringList errors =
            ReadScript(script, dest, TTextEncoding::Utf8(), 10485760, 0x40000);
        dest.OnProgress = nullptr;
        EXPECT_GE(calls, 3);
        if (stop) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].contains(QLatin1String(": database is locked")))
                << errors[0].toStdString();
            other.exec(QStringLiteral("rollback"));
            EXPECT_FALSE(dest.TableExists(QStringLiteral("t")));
        } else {
            EXPECT_EQ(errors, QStringList());
            EXPECT_EQ(dest.GetStringValue(QStringLiteral("select group_concat(a) from t")),
                      QStringLiteral("1,2"));
        }
        EXPECT_FALSE(dest.GetInTransaction());
    }
}

TEST_F(ScriptTest, AnAbortedReadRollsBackAndStopsAtTheCheck) {
    TQNSQLiteDatabase& dest = Connect(temp.file(QStringLiteral("dest.db")));
    const QString script = temp.file(QStringLiteral("long.sql"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("begin transaction;\ncreate table t(a);\n");
    for (int i = 0; i < 50; ++i)
        file.write("insert into t values(1);\n");
    file.write("commit transaction;\n");
    file.close();
    TScriptToSQLite reader;
    RecordingSink sink;
    sink.abortAt = 5;
    sink.Attach(reader);
    reader.FileName = script;
    reader.DestDatabase = &dest;
    reader.Encoding = TTextEncoding::Utf8();
    reader.Execute();
    EXPECT_EQ(sink.checks, 5);
    EXPECT_EQ(sink.completed, 1);
    EXPECT_TRUE(sink.errors.isEmpty());
    EXPECT_FALSE(dest.GetInTransaction());
    EXPECT_FALSE(dest.TableExists(QStringLiteral("t")));
}

} // namespace
