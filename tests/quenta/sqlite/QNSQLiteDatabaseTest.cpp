#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "platform/db/Params.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

const QString kTestExtension = QStringLiteral(TEST_EXTENSION);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Runs f and returns the ESQLiteException it raises (a failure when it raises none).
ESQLiteException sqliteError(const std::function<void()>& f) {
    try {
        f();
    } catch (const ESQLiteException& e) {
        return e;
    }
    ADD_FAILURE() << "no ESQLiteException";
    return ESQLiteException(QString());
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        db.SetAliasName(QStringLiteral("alias"));
    }
    void TearDown() override {
        db.Close();
        EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
    }
    // A database file with one table t(a) holding 1 and 2.
    QString fixture(const QString& name = QStringLiteral("db.sqlite")) {
        const QString file = temp.file(name);
        testsupport::createDatabase(file, QStringLiteral("create table t(a); "
                                                         "insert into t values (1), (2);"));
        return file;
    }
    void openFile(const QString& file) {
        db.SetFileName(file);
        db.Open();
    }
    QString value(const QString& sql) { return db.GetStringValue(sql); }

    testsupport::TempDir temp;
    TQNSQLiteDatabase db;
};

TEST_F(Connection, OpensAFileWithTheConnectTimeSettings) {
    const QString file = fixture();
    openFile(file);
    ASSERT_TRUE(db.Connected());
    EXPECT_EQ(db.GetStatus(), dsConnected);
    EXPECT_EQ(value(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("pragma full_column_names")), QStringLiteral("0"));
    EXPECT_TRUE(db.LoadExtensionEnabled());
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
    EXPECT_EQ(db.GetDatabaseCount(), 1);
    EXPECT_EQ(db.GetDatabases(0), QStringLiteral("main"));
    EXPECT_EQ(db.GetAttachedFileName(QStringLiteral("main")), file);
    EXPECT_EQ(db.IntegrityCheck(), QStringLiteral("ok"));

    db.Execute(QStringLiteral("insert into t values (3)"));
    EXPECT_EQ(db.GetChanges(), 1);
    EXPECT_EQ(db.GetLastInsertRowID(), 3);

    db.Close();
    EXPECT_EQ(db.GetStatus(), dsDisconnected);
    EXPECT_EQ(db.GetDatabaseCount(), 0);
    EXPECT_TRUE(db.GetAttachedFileName(QStringLiteral("main")).isEmpty());
}

TEST_F(Connection, InMemoryDatabaseInAnyLetterCaseStaysInMemory) {
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    for (const char* name : {":memory:", ":MEMORY:", ":Memory:"}) {
        db.SetFileName(QString::fromLatin1(name));
        EXPECT_EQ(db.GetStatus(), dsUnavailable) << name;
        db.Open();
        db.Execute(QStringLiteral("create table m(a)"));
        EXPECT_EQ(db.GetDatabaseCount(), 1);
        db.Close();
    }
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty())
        << QDir(temp.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
}

TEST_F(Connection, RefusedOpensCarryTheAliasAndFile) {
    const QString missing = temp.file(QStringLiteral("missing.db"));
    db.SetFileName(missing);
    const ESQLiteException e = sqliteError([&] { db.Open(); });
    EXPECT_EQ(e.message(), QStringLiteral("File %1 does not exist").arg(missing));
    EXPECT_EQ(e.param(QStringLiteral("Database Alias")), QStringLiteral("alias"));
    EXPECT_EQ(e.param(QStringLiteral("File")), missing);
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.GetStatus(), dsUnavailable);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(Connection, NonDatabaseFilesFailOnTheProbe) {
    const QString text = temp.file(QStringLiteral("text.db"));
    const QString v2 = temp.file(QStringLiteral("v2.db"));
    const QByteArray v2Content =
        QByteArray("** This file contains an SQLite 2.1 database **") + QByteArray(4096, '\0');
    for (const auto& [file, content] :
         {std::pair{text, QByteArray(4096, 'x')}, std::pair{v2, v2Content}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    db.SetFileName(text);
    ESQLiteException e = sqliteError([&] { db.Open(); });
    EXPECT_EQ(e.param(QStringLiteral("ErrorCode")), QStringLiteral("26"));
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("file is not a database")))
        << e.message().toStdString();
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.GetStatus(), dsAccessError);
    EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0) << "a failed open closes";

    db.SetFileName(v2);
    e = sqliteError([&] { db.Open(); });
    EXPECT_EQ(e.message().section(QLatin1Char('\r'), 0, 0),
              QStringLiteral("Database version is not supported"));
}

// An open that leaves the schema for later still refuses what is no database; a schema the
// engine cannot read fails the check later with the error the open would have raised, and
// leaves the connection as that failed open would have.
TEST_F(Connection, ASchemaCheckedLaterFailsAsTheOpenWouldHave) {
    const QString sound = fixture();
    const QString damaged = temp.file(QStringLiteral("damaged.db"));
    testsupport::createDatabase(damaged,
                                QStringLiteral("create table a(x); create table b(y); "
                                               "pragma writable_schema = on; "
                                               "update sqlite_master set sql = 'create table b(' "
                                               "where name = 'b';"));
    const QString text = temp.file(QStringLiteral("text.db"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const auto openError = [](const QString& file, bool later) -> QString {
        TQNSQLiteDatabase other;
        other.SetFileName(file);
        other.SetCheckSchemaLater(later);
        try {
            other.Open();
            other.CheckSchema();
        } catch (const ESQLiteException& e) {
            EXPECT_FALSE(other.Connected());
            EXPECT_EQ(other.GetStatus(), dsAccessError);
            return e.param(QStringLiteral("ErrorCode")) + ' ' +
                   e.message().section(QLatin1Char('\r'), 0, 0);
        }
        EXPECT_TRUE(other.Connected());
        return QString();
    };
    QStringList files{sound, damaged, text};
    if (SQLite3Driver->sqlite3drv_supports_encryption()) {
        // Opened below with no key.
        TQNSQLiteDatabase keyed;
        keyed.SetFileName(temp.file(QStringLiteral("keyed.db")));
        keyed.SetEncryptionKey(QStringLiteral("one"));
        keyed.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        keyed.Execute(QStringLiteral("create table t(a)"));
        keyed.Close();
        files << keyed.FileName();
    }
    for (const QString& file : files)
        EXPECT_EQ(openError(file, true), openError(file, false)) << file.toStdString();
    EXPECT_TRUE(openError(damaged, false).startsWith(QStringLiteral("11 ")));
    EXPECT_TRUE(openError(text, true).startsWith(QStringLiteral("26 ")));

    // Until checked, the damaged file is open; a sound file reads as usual.
    db.SetCheckSchemaLater(true);
    openFile(damaged);
    EXPECT_TRUE(db.Connected());
    EXPECT_THROW(db.CheckSchema(), ESQLiteException);
    EXPECT_TRUE(db.CorruptedFile());
    EXPECT_EQ(db.GetStatus(), dsAccessError);
    openFile(sound);
    db.CheckSchema();
    EXPECT_FALSE(db.CorruptedFile());
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

TEST_F(Connection, AKeyNeedsAnEngineWithEncryption) {
    if (kSanitizerBuild)
        GTEST_SKIP() << "a second engine copy needs RTLD_DEEPBIND, which sanitizers refuse";
    // A plain copy of the engine library has no key calls.
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "sqlite3_libversion"), &info), 0);
    const QString engine = temp.file(QStringLiteral("libplain-engine.so"));
    ASSERT_TRUE(QFile::copy(QFile::decodeName(info.dli_fname), engine));
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(engine));
    ASSERT_FALSE(SQLite3Driver->sqlite3drv_supports_encryption());

    const QString file = fixture();
    db.SetFileName(file);
    db.SetEncryptionKey(QStringLiteral("secret"));
    ESQLiteException e = sqliteError([&] { db.Open(); });
    EXPECT_EQ(e.message(), QStringLiteral("SQLite library does not support encryption."));
    EXPECT_FALSE(db.Connected());

    // Re-keying an open file that cannot be re-keyed keeps the key the file has.
    db.SetEncryptionKey(QString());
    openFile(file);
    e = sqliteError([&] { db.SetEncryptionKey(QStringLiteral("new")); });
    EXPECT_EQ(e.message(), QStringLiteral("Encryption is not supported by the SQLite library."));
    EXPECT_TRUE(db.EncryptionKey().isEmpty());
    db.Close();
    ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
}

TEST_F(Connection, KeyedFilesOpenOnlyWithTheirKey) {
    if (!SQLite3Driver->sqlite3drv_supports_encryption())
        GTEST_SKIP() << "the page codec is not built in";
    const QString file = temp.file(QStringLiteral("keyed.db"));
    db.SetFileName(file);
    db.SetEncryptionKey(QStringLiteral("one"));
    db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db.Execute(QStringLiteral("create table t(a); insert into t values ('secret row')"));
    db.Close();
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("secret row"));
    raw.close();

    db.SetEncryptionKey(QStringLiteral("wrong"));
    ESQLiteException e = sqliteError([&] { db.Open(); });
    EXPECT_TRUE(e.message().startsWith(QStringLiteral(
        "File is encrypted or not a SQLite3 database or encryption key does not match")))
        << e.message().toStdString();
    EXPECT_EQ(db.GetStatus(), dsAccessError);

    db.SetEncryptionKey(QStringLiteral("one"));
    db.Open();
    EXPECT_EQ(value(QStringLiteral("select a from t")), QStringLiteral("secret row"));

    // A re-key that fails (here: inside a transaction) keeps the key the file still has.
    db.BeginTransaction();
    EXPECT_THROW(db.SetEncryptionKey(QStringLiteral("two")), ESQLiteException);
    EXPECT_EQ(db.EncryptionKey(), QStringLiteral("one"));
    db.Rollback();
    db.SetEncryptionKey(QStringLiteral("two"));
    EXPECT_EQ(db.EncryptionKey(), QStringLiteral("two"));
    db.Close();
    db.Open();
    EXPECT_EQ(value(QStringLiteral("select a from t")), QStringLiteral("secret row"));
}

TEST_F(Connection, TypeMappingsStartAsACopyOfTheDefaults) {
    ASSERT_GT(DefaultTypeMappings().Count(), 0);
    EXPECT_EQ(db.TypeMappings().Count(), DefaultTypeMappings().Count());
    db.TypeMappings().AddTypeMapping(QStringLiteral("MYTYPE"), ftLargeint);
    EXPECT_EQ(DefaultTypeMappings().FindDeclaredType(QStringLiteral("MYTYPE")), nullptr)
        << "the connection owns its copy";
    TQNTypeMappings other;
    other.AddTypeMapping(QStringLiteral("ONLY"), ftWideString);
    db.SetTypeMappings(other);
    EXPECT_EQ(db.TypeMappings().Count(), 1);
    EXPECT_NE(&db.TypeMappings(), &other);
}

TEST_F(Connection, FileNameAndUnicodeChangeOnlyWhileDisconnected) {
    openFile(fixture());
    db.SetUnicode(true); // the current value is accepted
    ESQLiteException e = sqliteError([&] { db.SetUnicode(false); });
    EXPECT_EQ(e.message(), QStringLiteral("Cannot change Unicode while connected"));
    EXPECT_TRUE(db.Unicode());
    e = sqliteError([&] { db.SetFileName(QStringLiteral("other.db")); });
    EXPECT_EQ(e.message(), QStringLiteral("Cannot change FileName while connected"));
    EXPECT_THROW(db.SetReadOnly(true), Exception);
    EXPECT_FALSE(db.ReadOnly());
}

TEST_F(Connection, ReadOnlyOpenRefusesWrites) {
    openFile(fixture());
    db.Close();
    db.SetReadOnly(true);
    db.Open();
    const ESQLiteException e = sqliteError([&] { db.Execute(QStringLiteral("delete from t")); });
    EXPECT_EQ(e.param(QStringLiteral("ErrorCode")), QStringLiteral("8"));
}

TEST_F(Connection, NonUnicodeConnectionReadsAndWritesText) {
    db.SetUnicode(false);
    openFile(fixture());
    db.Execute(QStringLiteral("insert into t values ('abc')"));
    EXPECT_EQ(value(QStringLiteral("select a from t where a = 'abc'")), QStringLiteral("abc"));
    EXPECT_EQ(db.GetEncoding(), teAnsi);
}

TEST_F(Connection, CreateDatabaseAppliesPageSizeEncodingAndAutoVacuum) {
    const QString file = temp.file(QStringLiteral("new.db"));
    db.SetFileName(file);
    bool connectEvent = false;
    db.AfterConnect = [&connectEvent](TCustomConnection*) { connectEvent = true; };
    db.CreateDatabase(1, 4096, QStringLiteral("UTF-16le"));
    ASSERT_TRUE(db.Connected());
    EXPECT_FALSE(connectEvent) << "creating does not fire the connect events";
    EXPECT_EQ(db.DatabaseParams()->AutoVacuum(), 1);
    EXPECT_EQ(db.DatabaseParams()->PageSize(), 4096);
    EXPECT_EQ(db.DatabaseParams()->Encoding(), QStringLiteral("UTF-16le"));
    EXPECT_EQ(db.GetEncoding(), teUTF16LE);
    db.Execute(QStringLiteral("create table t(a)"));
    db.Close();

    testsupport::SQLiteFile check(file);
    EXPECT_EQ(check.scalar(QStringLiteral("pragma auto_vacuum")), QStringLiteral("1"));
    EXPECT_EQ(check.scalar(QStringLiteral("pragma page_size")), QStringLiteral("4096"));
    EXPECT_EQ(check.scalar(QStringLiteral("pragma encoding")), QStringLiteral("UTF-16le"));
}

TEST_F(Connection, CreateDatabaseRefusals) {
    const QString existing = fixture();
    db.SetFileName(existing);
    ESQLiteException e = sqliteError([&] { db.CreateDatabase(0, 1024, QStringLiteral("UTF-8")); });
    EXPECT_EQ(e.message(), QStringLiteral("File %1 already exists").arg(existing));
    EXPECT_FALSE(db.Connected());

    openFile(existing);
    e = sqliteError([&] { db.CreateDatabase(0, 1024, QStringLiteral("UTF-8")); });
    EXPECT_EQ(e.message(), QStringLiteral("Already connected"));
    EXPECT_TRUE(db.Connected());
    db.Close();

    // A bad encoding fails the pragma; nothing stays open.
    db.SetFileName(temp.file(QStringLiteral("bad.db")));
    EXPECT_THROW(db.CreateDatabase(0, 1024, QStringLiteral("UTF-7\"; drop table x; --")),
                 ESQLiteException);
    EXPECT_FALSE(db.Connected());
}

TEST_F(Connection, DisconnectFinalisesOpenStatementsSoTheFileIsClosed) {
    openFile(fixture());
    std::unique_ptr<TSQLHandle> handle = db.CreateSQLHandle(QStringLiteral("select a from t"));
    db.Prepare(handle.get());
    ASSERT_TRUE(handle->Prepared());
    ASSERT_EQ(
        SQLite3Driver->sqlite3_step(static_cast<TSQLiteSQLHandle*>(handle.get())->Statement()),
        SQLITE_ROW);
    db.Close();
    EXPECT_FALSE(handle->Prepared());
    EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
}

TEST_F(Connection, EngineErrorsCarryTheStatementAndItsStartLines) {
    openFile(fixture());
    const QString sql =
        QStringLiteral("select *\nfrom nosuch\nwhere 1\nand 2\nand 3\nand 4\nand 5");
    const ESQLiteException e = sqliteError([&] { db.Execute(sql); });
    EXPECT_EQ(e.message(),
              QStringLiteral("no such table: nosuch\r\n\r\nSQL Statement:\r\n\r\n"
                             "select *\r\nfrom nosuch\r\nwhere 1\r\nand 2\r\nand 3..."));
    EXPECT_EQ(e.names(), (QStringList{QStringLiteral("ErrorCode"), QStringLiteral("Database Alias"),
                                      QStringLiteral("File"), QStringLiteral("SQL")}));
    EXPECT_EQ(e.param(QStringLiteral("ErrorCode")), QStringLiteral("1"));
    EXPECT_EQ(e.param(QStringLiteral("SQL")), sql);
}

TEST_F(Connection, ParametersAreNamedByPositionAndType) {
    openFile(fixture());
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral(":a"), ptInput)->SetAsInteger(1);
    params.CreateParam(ftString, QStringLiteral(":b"), ptInput)->Clear();
    params.CreateParam(ftWideString, QStringLiteral(":c"), ptInput)
        ->SetAsString(QStringLiteral("abc"));
    params.CreateParam(ftBoolean, QStringLiteral(":d"), ptInput)->SetAsBoolean(true);
    params.CreateParam(ftFloat, QStringLiteral(":e"), ptInput)->SetAsFloat(2.5);
    params.CreateParam(ftLargeint, QStringLiteral(":f"), ptInput)->SetAsLargeInt(1LL << 40);
    params.CreateParam(ftBlob, QStringLiteral(":g"), ptInput)->SetAsBytes("xy");
    const ESQLiteException e =
        sqliteError([&] { db.SQLiteCheck(SQLITE_CONSTRAINT, QStringLiteral("x"), &params); });
    const QStringList expected = {"ErrorCode",
                                  "Database Alias",
                                  "File",
                                  "SQL",
                                  "SQL param 1(integer)",
                                  "SQL param 2",
                                  "SQL param 3(text)",
                                  "SQL param 4(boolean)",
                                  "SQL param 5(float)",
                                  "SQL param 6(int64)"};
    EXPECT_EQ(e.names(), expected);
    EXPECT_EQ(e.values().mid(4), (QStringList{"1", "null", "abc", "True", "2.5", "1099511627776"}));
    // A blank statement adds neither the statement nor the suffix.
    const ESQLiteException blank =
        sqliteError([&] { db.SQLiteCheck(SQLITE_BUSY, QStringLiteral("  \n ")); });
    EXPECT_FALSE(blank.message().contains(QStringLiteral("SQL Statement:")));
    EXPECT_FALSE(blank.names().contains(QStringLiteral("SQL")));
}

TEST_F(Connection, NotConnectedRefusalsComeFromTheDriver) {
    const ESQLiteException e = sqliteError([&] { db.Execute(QStringLiteral("select 1")); });
    EXPECT_EQ(e.message(), QStringLiteral("Database not connected."));
    EXPECT_EQ(e.param(QStringLiteral("Database Alias")), QStringLiteral("alias"));
    EXPECT_TRUE(db.GetStringValue(QStringLiteral("select 1")).isEmpty());
    EXPECT_FALSE(db.GetInTransaction());
    EXPECT_EQ(db.GetChanges(), 0);
}

TEST_F(Connection, TransactionsAndTheirRefusals) {
    openFile(fixture());
    db.BeginTransaction();
    EXPECT_TRUE(db.InTransaction());
    EXPECT_EQ(sqliteError([&] { db.BeginTransaction(); }).message(),
              QStringLiteral("Transaction already open"));
    db.Execute(QStringLiteral("insert into t values (3)"));
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
    EXPECT_EQ(sqliteError([&] { db.Commit(); }).message(), QStringLiteral("No open transaction"));
    EXPECT_EQ(sqliteError([&] { db.Rollback(); }).message(), QStringLiteral("No open transaction"));

    // Closing with an open transaction rolls it back.
    db.BeginTransaction();
    db.Execute(QStringLiteral("insert into t values (4)"));
    db.Close();
    db.Open();
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

TEST_F(Connection, SavepointListFollowsTheStatementsThatRan) {
    openFile(fixture());
    auto savepoints = [this] {
        QStringList names;
        for (int i = 0; i < db.GetSavepointCount(); ++i)
            names << db.GetSavepoint(i);
        return names.join(QLatin1Char(','));
    };
    struct Case {
        QStringList statements;
        const char* expected;
    } cases[] = {
        {{"savepoint a", "savepoint b", "savepoint a", "release a"}, "a,b"},
        {{"savepoint a", "savepoint b", "rollback to a"}, "a"},
        {{"savepoint a", "savepoint b", "rollback to a", "rollback"}, ""},
        {{"savepoint a", "release a"}, ""},
        {{"begin", "savepoint s", "commit"}, ""},
        {{"begin", "savepoint s", "savepoint [T]", "release \"t\""}, "s"},
        {{"begin", "savepoint s", "end"}, ""},
    };
    for (const Case& c : cases) {
        for (const QString& statement : c.statements)
            db.Execute(statement);
        EXPECT_EQ(savepoints(), QString::fromUtf8(c.expected))
            << c.statements.join(QStringLiteral("; ")).toStdString();
        if (db.InTransaction())
            db.Rollback();
        db.ClearSavepoints();
    }

    // A failing RELEASE keeps the list.
    db.Execute(QStringLiteral("savepoint a"));
    EXPECT_THROW(db.Execute(QStringLiteral("release nosuch")), ESQLiteException);
    EXPECT_EQ(savepoints(), QStringLiteral("a"));
    // A failed ROLLBACK outside any transaction still empties it.
    db.Execute(QStringLiteral("rollback"));
    EXPECT_THROW(db.Execute(QStringLiteral("rollback")), ESQLiteException);
    EXPECT_EQ(savepoints(), QString());
}

TEST_F(Connection, AttachedDatabasesAreRecordedByName) {
    const QString main = fixture();
    const QString other = fixture(QStringLiteral("o'brien.db"));
    openFile(main);
    db.Attach(other, QStringLiteral("Other"));
    EXPECT_EQ(db.GetAttachedFileName(QStringLiteral("other")), other);
    EXPECT_EQ(db.GetDatabaseCount(), 2);
    EXPECT_EQ(db.GetDatabases(1), QStringLiteral("Other"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from Other.t")), QStringLiteral("2"));

    db.Execute(QStringLiteral("detach \"Other\""));
    EXPECT_TRUE(db.GetAttachedFileName(QStringLiteral("Other")).isEmpty());
    EXPECT_EQ(db.GetDatabaseCount(), 1);

    db.Execute(QStringLiteral("attach '%1' as [Other]").arg(QString(other).replace("'", "''")));
    EXPECT_EQ(db.GetAttachedFileName(QStringLiteral("Other")), other);
    // A failing attach records nothing.
    EXPECT_THROW(db.Execute(QStringLiteral("attach '%1' as third").arg(temp.file("no/such.db"))),
                 ESQLiteException);
    EXPECT_TRUE(db.GetAttachedFileName(QStringLiteral("third")).isEmpty());
    EXPECT_EQ(db.GetAttachedFileName(QStringLiteral("main")), main);
}

TEST_F(Connection, ExtensionsLoadedAreRecorded) {
    openFile(fixture());
    db.LoadExtension(kTestExtension, QStringLiteral("sqlite3_testext_init"));
    EXPECT_EQ(value(QStringLiteral("select testext_answer()")), QStringLiteral("42"));
    ASSERT_EQ(db.GetExtensionCount(), 1);
    EXPECT_EQ(db.GetExtensions(0).FileName, kTestExtension);
    EXPECT_EQ(db.GetExtensions(0).EntryPoint, QStringLiteral("sqlite3_testext_init"));

    try {
        db.LoadExtension(kTestExtension, QStringLiteral("no_such_init"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no_such_init")))
            << e.message().toStdString();
    }
    EXPECT_EQ(db.GetExtensionCount(), 1);
    db.Close();
    EXPECT_EQ(db.GetExtensionCount(), 0);

    // Loaded by a statement typed in an SQL tab, which runs in the scope that lets it call the
    // function: with string literals, the usual form, or with quoted names, which the engine
    // reads as strings too.
    db.Open();
    const QString typed =
        QStringLiteral("select load_extension('%1', 'sqlite3_testext_init')").arg(kTestExtension);
    {
        const TQNSQLiteDatabase::TLoadExtensionCallScope scope(db, typed);
        db.Execute(typed);
    }
    ASSERT_EQ(db.GetExtensionCount(), 1);
    EXPECT_EQ(db.GetExtensions(0).FileName, kTestExtension);
    EXPECT_EQ(db.GetExtensions(0).EntryPoint, QStringLiteral("sqlite3_testext_init"));
    db.Close();
    db.Open();
    const QString quoted = QStringLiteral("select load_extension(\"%1\", \"sqlite3_testext_init\")")
                               .arg(kTestExtension);
    {
        const TQNSQLiteDatabase::TLoadExtensionCallScope scope(db, quoted);
        db.Execute(quoted);
    }
    ASSERT_EQ(db.GetExtensionCount(), 1);
    EXPECT_EQ(db.GetExtensions(0).FileName, kTestExtension);
    EXPECT_EQ(db.GetExtensions(0).EntryPoint, QStringLiteral("sqlite3_testext_init"));
}

// A file whose CHECK constraint calls load_extension() with a library: evaluating the
// constraint (a row written, the integrity check) never loads it, since the SQL function is
// off on every connection. The program's own Load Extension (the C interface) still works, and
// a statement the user typed that calls the function may call it, for that statement alone.
TEST_F(Connection, NothingStoredInAFileCanMakeTheConnectionLoadALibrary) {
    const QString marker = temp.file(QStringLiteral("marker"));
    qputenv("TAVREL_MARKER_FILE", QFile::encodeName(marker));
    const auto restore = qScopeGuard([] { qunsetenv("TAVREL_MARKER_FILE"); });
    const QString library = QStringLiteral(MARKER_LIBRARY);
    const QString file = temp.file(QStringLiteral("hostile.db"));
    // The rows go in before the constraint does: no engine would run it while writing them.
    QString check =
        QStringLiteral("create table t(x check (load_extension('%1') is null))").arg(library);
    check.replace(QLatin1Char('\''), QStringLiteral("''"));
    testsupport::createDatabase(
        file, QStringLiteral("create table t(x); insert into t values (1), (2);"
                             "pragma writable_schema = on;"
                             "update sqlite_master set sql = '%1' where name = 't';")
                  .arg(check));
    openFile(file);
    ASSERT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));

    // Each statement that runs the constraint fails without loading the library.
    for (const char* sql : {"insert into t values (3)", "insert into t select x + 10 from t",
                            "replace into t(rowid, x) values (1, 5)"}) {
        EXPECT_THROW(db.Execute(QString::fromLatin1(sql)), ESQLiteException) << sql;
        EXPECT_FALSE(QFile::exists(marker)) << sql;
    }
    const QString checked = db.IntegrityCheck();
    EXPECT_NE(checked, QStringLiteral("ok"));
    EXPECT_FALSE(QFile::exists(marker)) << "integrity check";

    // Another statement in the user's scope gets no function either.
    {
        const QString other = QStringLiteral("insert into t values (4)");
        const TQNSQLiteDatabase::TLoadExtensionCallScope scope(db, other);
        EXPECT_THROW(db.Execute(other), ESQLiteException);
        EXPECT_FALSE(QFile::exists(marker));
    }
    // A typed call that fails leaves the function off again.
    {
        const QString missing = QStringLiteral("select load_extension('%1')")
                                    .arg(temp.file(QStringLiteral("no-such-library.so")));
        const TQNSQLiteDatabase::TLoadExtensionCallScope scope(db, missing);
        EXPECT_THROW(db.Execute(missing), ESQLiteException);
    }
    EXPECT_THROW(db.Execute(QStringLiteral("insert into t values (6)")), ESQLiteException);
    EXPECT_FALSE(QFile::exists(marker));
    const QString untyped =
        QStringLiteral("select load_extension('%1', 'sqlite3_testext_init')").arg(kTestExtension);
    EXPECT_THROW(db.Execute(untyped), ESQLiteException) << "outside the scope";
    EXPECT_EQ(db.GetExtensionCount(), 0);

    // A typed call in its scope loads the extension and records it.
    {
        const TQNSQLiteDatabase::TLoadExtensionCallScope scope(db, untyped);
        db.Execute(untyped);
    }
    EXPECT_EQ(db.GetExtensionCount(), 1);
    EXPECT_EQ(value(QStringLiteral("select testext_answer()")), QStringLiteral("42"));
    EXPECT_THROW(db.Execute(QStringLiteral("insert into t values (7)")), ESQLiteException);
    EXPECT_FALSE(QFile::exists(marker));
    // The program's own command loads through the C interface.
    db.Close();
    db.Open();
    db.LoadExtension(kTestExtension, QStringLiteral("sqlite3_testext_init"));
    EXPECT_EQ(value(QStringLiteral("select testext_answer()")), QStringLiteral("42"));
    EXPECT_THROW(db.Execute(QStringLiteral("insert into t values (8)")), ESQLiteException);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

// The statement the connection uses to read the schema at open is its own: a file that is no
// database, or whose schema the engine cannot read, fails with the engine's words alone.
TEST_F(Connection, AFailedOpenShowsNoStatementOfItsOwn) {
    const QString text = temp.file(QStringLiteral("notes.db"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("These are notes, not a database.\n").repeated(100));
    }
    const QString damaged = temp.file(QStringLiteral("schema.db"));
    testsupport::createDatabase(damaged,
                                QStringLiteral("create table a(x); pragma writable_schema = on; "
                                               "update sqlite_master set sql = 'create table a(' "
                                               "where name = 'a';"));
    struct Case {
        QString file;
        bool checkLater;
        const char* code;
    } cases[] = {
        {text, false, "26"},
        {text, true, "26"},
        {damaged, false, "11"},
        {damaged, true, "11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.checkLater ? " checked later" : ""));
        db.SetCheckSchemaLater(c.checkLater);
        db.SetFileName(c.file);
        const ESQLiteException e = sqliteError([&] {
            db.Open();
            db.CheckSchema();
        });
        EXPECT_EQ(e.param(QStringLiteral("ErrorCode")), QLatin1String(c.code));
        EXPECT_FALSE(e.message().contains(QStringLiteral("SQL Statement"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("sqlite_master"))) << e.what();
        EXPECT_FALSE(e.message().isEmpty());
        db.Close();
    }
}

TEST_F(Connection, EventsReportPreparationExecutionAndProfile) {
    openFile(fixture());
    QStringList log;
    db.BeforePrepare = [&log](QObject*, const QString& sql) { log << "prepare " + sql; };
    db.AfterPrepare = [&log](QObject*, const QString& sql, int code) {
        log << QStringLiteral("prepared %1 %2").arg(sql).arg(code);
    };
    db.BeforeExecute = [&log](QObject*, const QString& sql) { log << "execute " + sql; };
    db.AfterExecute = [&log](QObject*, const QString& sql) { log << "executed " + sql; };
    quint64 profiled = 0;
    QString profiledSql;
    db.OnProfile = [&](QObject*, const QString& sql, quint64 time) {
        profiledSql = sql;
        profiled = time;
    };
    db.Execute(QStringLiteral("insert into t values (5)"));
    EXPECT_EQ(log, (QStringList{
                       "prepare insert into t values (5)", "prepared insert into t values (5) 0",
                       "execute insert into t values (5)", "executed insert into t values (5)"}));
    EXPECT_EQ(profiledSql, QStringLiteral("insert into t values (5)"));
    // The engine's clock may be too coarse to time a one-row insert: time a longer statement.
    const QString slow = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                        "from n where i < 300000) select count(*) from n");
    db.Execute(slow);
    EXPECT_EQ(profiledSql, slow);
    EXPECT_GT(profiled, 0u);

    log.clear();
    EXPECT_THROW(db.Execute(QStringLiteral("selec 1")), ESQLiteException);
    EXPECT_EQ(log, (QStringList{"prepare selec 1", "prepared selec 1 1"}));
}

// A step runner that steps on a thread of its own: the statement's results and errors are the
// same, the profile reaches the handler on the connection's thread once the step returned, the
// connection refuses calls while the step is away, and an interrupt stops the step.
TEST_F(Connection, AStepRunnerStepsElsewhereAndTheConnectionWaitsForIt) {
    openFile(fixture());
    QList<QThread*> steppedOn;
    QString refusal;
    bool interrupt = false;
    db.StepRunner = [&](const std::function<int()>& step) {
        int rc = 0;
        std::thread worker([&] {
            steppedOn << QThread::currentThread();
            rc = step();
        });
        try {
            db.Execute(QStringLiteral("select 1"));
        } catch (const std::exception& e) {
            refusal = QString::fromUtf8(e.what());
        }
        worker.join();
        return rc;
    };
    QStringList profiled;
    QList<QThread*> profiledOn;
    db.OnProfile = [&](QObject*, const QString& sql, quint64) {
        profiled << sql;
        profiledOn << QThread::currentThread();
    };
    db.Execute(QStringLiteral("insert into t values (3)"));
    ASSERT_EQ(steppedOn.size(), 1);
    EXPECT_NE(steppedOn.first(), QThread::currentThread());
    EXPECT_EQ(refusal, QStringLiteral("The database is busy running a statement."));
    EXPECT_EQ(profiled, QStringList{QStringLiteral("insert into t values (3)")});
    EXPECT_EQ(profiledOn, QList<QThread*>{QThread::currentThread()});
    EXPECT_FALSE(db.InCallback());
    db.StepRunner = nullptr;
    EXPECT_EQ(value(QStringLiteral("select group_concat(a) from t")), QStringLiteral("1,2,3"));

    struct Case {
        QString sql;
        bool interrupted;
        QString message;
    } cases[] = {
        {QStringLiteral("select abs(-9223372036854775808)"), false,
         QStringLiteral("integer overflow")},
        {QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i "
                        "< 100000000) select count(*) from n"),
         true, QStringLiteral("interrupted")},
    };
    for (const Case& c : cases) {
        interrupt = c.interrupted;
        db.StepRunner = [&](const std::function<int()>& step) {
            int rc = 0;
            std::atomic<bool> done = false;
            std::thread worker([&] {
                rc = step();
                done = true;
            });
            // An interrupt before the step has begun is forgotten when it begins: repeated until
            // the step ends.
            while (interrupt && !done) {
                db.Interrupt();
                std::this_thread::yield();
            }
            worker.join();
            return rc;
        };
        const ESQLiteException e = sqliteError([&] { db.Execute(c.sql); });
        EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        EXPECT_FALSE(db.InCallback());
    }
    db.StepRunner = nullptr;
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

TEST_F(Connection, ProgressHandlerCanStopAStatement) {
    openFile(fixture());
    int calls = 0;
    db.OnProgress = [&calls](QObject*, bool& proceed) {
        if (++calls == 1000)
            proceed = false;
    };
    const ESQLiteException e = sqliteError([&] {
        db.GetStringValue(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 "
                                         "from c) select count(*) from c"));
    });
    EXPECT_EQ(e.param(QStringLiteral("ErrorCode")), QStringLiteral("9"));
    EXPECT_EQ(calls, 1000);
}

TEST_F(Connection, InterruptStopsTheRunningStatement) {
    openFile(fixture());
    db.Interrupt(); // nothing runs: no effect on the next statement
    EXPECT_EQ(value(QStringLiteral("select 1")), QStringLiteral("1"));
    int calls = 0;
    db.OnProgress = [this, &calls](QObject*, bool&) {
        if (++calls == 100)
            db.Interrupt();
    };
    const ESQLiteException e = sqliteError([&] {
        db.GetStringValue(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 "
                                         "from c) select count(*) from c"));
    });
    EXPECT_EQ(e.param(QStringLiteral("ErrorCode")), QStringLiteral("9"));
}

TEST_F(Connection, DestroyingAConnectedConnectionClosesIt) {
    const QString file = fixture();
    bool disconnected = false;
    {
        TQNSQLiteDatabase local;
        local.SetFileName(file);
        local.Open();
        local.BeginTransaction();
        local.Execute(QStringLiteral("insert into t values (9)"));
        local.AfterDisconnect = [&disconnected](TCustomConnection*) { disconnected = true; };
        // The connection's own handle, and those its pool's workers have opened by now.
        EXPECT_GE(SQLite3Driver->sqlite3drv_open_handle_count(), 1);
    }
    EXPECT_TRUE(disconnected);
    EXPECT_EQ(SQLite3Driver->sqlite3drv_open_handle_count(), 0);
    testsupport::SQLiteFile check(file);
    EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
}

TEST_F(Connection, PragmaTableWorksThroughTheConnection) {
    openFile(fixture());
    ASSERT_EQ(db.GetPragmaCount(), 36);
    EXPECT_EQ(db.GetPragmaByName(QStringLiteral("foreign_keys"))->GetValue({}),
              QStringLiteral("on"));
    EXPECT_EQ(db.GetPragmaByName(QStringLiteral("busy_timeout"))->GetValue({}),
              QStringLiteral("3000"));
    QStringList executed;
    db.AfterExecute = [&executed](QObject*, const QString& sql) { executed << sql; };
    db.GetPragmaByName(QStringLiteral("user_version"))->SetValue({}, QStringLiteral("12"));
    EXPECT_EQ(executed, QStringList{QStringLiteral("pragma user_version = \"12\"")});
    EXPECT_EQ(db.GetPragma(30)->GetValue({}), QStringLiteral("12"));
    EXPECT_TRUE(db.GetPragmaByName(QStringLiteral("collation_list"))
                    ->GetValue({})
                    .contains(QStringLiteral("[NOCASE]")));
}

TEST_F(Connection, EncodingIsReadAgainAfterAStatementAboutIt) {
    db.SetFileName(temp.file(QStringLiteral("enc.db")));
    db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    EXPECT_EQ(db.GetEncoding(), teUTF8);
    db.Execute(QStringLiteral("pragma encoding = 'UTF-16be'"));
    EXPECT_EQ(db.GetEncoding(), teUTF16BE);
}

} // namespace
