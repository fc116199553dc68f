#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The pragma table of a connection to a real database file.
class PragmaTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test needs the engine library loaded, and a failure here stops the test before the
        // connection is used.
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        SetQuotes(QStringLiteral("[]"));
    }
    void TearDown() override {
        conn.Close();
        SetQuotes(QStringLiteral("[]"));
    }
    void open(const QString& file) {
        conn.SetFileName(file);
        conn.Open();
    }
    QString value(const char* pragma, const QString& database = {}) {
        TSQLitePragmaOption* option = conn.GetPragmaByName(QString::fromUtf8(pragma));
        EXPECT_NE(option, nullptr) << pragma;
        return option ? option->GetValue(database) : QString();
    }

    testsupport::TempDir temp;
    TQNSQLiteDatabase conn;
};

TEST_F(PragmaTable, HoldsTheThirtySixPragmasInOrder) {
    ASSERT_EQ(conn.GetPragmaCount(), 36);
    EXPECT_EQ(conn.GetPragma(0)->Name(), QStringLiteral("application_id"));
    EXPECT_EQ(conn.GetPragma(9)->Name(), QStringLiteral("encoding"));
    EXPECT_EQ(conn.GetPragma(35)->Name(), QStringLiteral("writable_schema"));
    // Lookup ignores case, so AUTO_VACUUM finds the entry at index 1.
    EXPECT_EQ(conn.GetPragmaByName(QStringLiteral("AUTO_VACUUM")), conn.GetPragma(1));
    EXPECT_EQ(conn.GetPragmaByName(QStringLiteral("no_such_pragma")), nullptr);

    QStringList readOnly;
    for (int i = 0; i < conn.GetPragmaCount(); ++i) {
        const TSQLitePragmaOption* o = conn.GetPragma(i);
        if (!(o->Flags() & pfWrite))
            readOnly << o->Name();
        if (o->PragmaType() == ptBoolean) {
            EXPECT_EQ(o->Values(), (QStringList{QStringLiteral("off"), QStringLiteral("on")}));
        }
    }
    EXPECT_EQ(readOnly.join(QLatin1Char(' ')),
              QStringLiteral("collation_list compile_options freelist_count page_count"));
    EXPECT_EQ(conn.GetPragmaByName(QStringLiteral("page_size"))->Values().size(), 7);
}

// A value is checked against its pragma's kind before anything is written: the engine would
// read "abc" as 0 for a number and as off for a switch.
TEST_F(PragmaTable, AValueThatDoesNotFitItsPragmasKindIsNamedAsAMisfit) {
    // Each case states whether the value fits. Surrounding spaces and a sign pass for a whole
    // number, but a fraction, trailing letters, an empty value or a number too long for the engine
    // do not. A switch takes words or 0 and 1, but not 2. An enumeration takes its names, and
    // takes a number only where it indexes a name, so auto_vacuum takes 2 but not 3 or -1.
    struct Case {
        const char *pragma, *value;
        bool fits;
    } cases[] = {
        {"user_version", "42", true},         {"user_version", " -7 ", true},
        {"user_version", "+3", true},         {"user_version", "abc", false},
        {"user_version", "", false},          {"user_version", "4.5", false},
        {"user_version", "12abc", false},     {"cache_size", "99999999999999999999", false},
        {"foreign_keys", "on", true},         {"foreign_keys", "OFF", true},
        {"foreign_keys", "true", true},       {"foreign_keys", "no", true},
        {"foreign_keys", "1", true},          {"foreign_keys", "0", true},
        {"foreign_keys", "2", false},         {"foreign_keys", "abc", false},
        {"journal_mode", "wal", true},        {"journal_mode", "DELETE", true},
        {"journal_mode", "1", false},         {"journal_mode", "fast", false},
        {"auto_vacuum", "incremental", true}, {"auto_vacuum", "2", true},
        {"auto_vacuum", "3", false},          {"auto_vacuum", "-1", false},
        {"synchronous", "normal", true},      {"synchronous", "0", true},
        {"temp_store", "memory", true},       {"encoding", "utf-16le", true},
        {"encoding", "latin1", false},        {"locking_mode", "exclusive", true},
        {"locking_mode", "0", false},
    };
    for (const Case& c : cases) {
        const TSQLitePragmaOption* option = conn.GetPragmaByName(QString::fromUtf8(c.pragma));
        ASSERT_NE(option, nullptr) << c.pragma;
        const QString misfit = option->ValueMisfit(QString::fromUtf8(c.value));
        EXPECT_EQ(misfit.isEmpty(), c.fits) << c.pragma << " = " << c.value;
        if (!c.fits)
            EXPECT_TRUE(
                misfit.contains(QString::fromUtf8(c.pragma)) &&
                misfit.contains(QLatin1Char('"') + QString::fromUtf8(c.value) + QLatin1Char('"')))
                << misfit.toStdString();
    }
    EXPECT_EQ(
        conn.GetPragmaByName(QStringLiteral("user_version"))->ValueMisfit(QStringLiteral("abc")),
        QStringLiteral("The value \"abc\" does not fit the pragma user_version: it takes a "
                       "whole number."));
    EXPECT_EQ(
        conn.GetPragmaByName(QStringLiteral("locking_mode"))->ValueMisfit(QStringLiteral("shared")),
        QStringLiteral("The value \"shared\" does not fit the pragma locking_mode: it takes "
                       "one of normal, exclusive."));
}

TEST_F(PragmaTable, ReadsValuesAndNamesNumbersThatIndexTheValueNames) {
    const QString file = temp.file(QStringLiteral("a.db"));
    // The stored auto_vacuum of 2 must read back as the name incremental, while user_version stays
    // a plain number.
    testsupport::createDatabase(file, QStringLiteral("pragma auto_vacuum = 2; "
                                                     "pragma journal_mode = wal; "
                                                     "pragma user_version = 7; "
                                                     "create table t(a);"));
    open(file); // the connection switches foreign keys on and waits 3 s on a busy file

    struct Case {
        const char *pragma, *expected;
    } cases[] = {
        {"auto_vacuum", "incremental"}, {"journal_mode", "wal"},        {"foreign_keys", "on"},
        {"busy_timeout", "3000"},       {"page_size", "4096"},          {"user_version", "7"},
        {"encoding", "UTF-8"},          {"case_sensitive_like", "off"}, {"synchronous", "full"},
        {"locking_mode", "normal"},     {"writable_schema", "off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(c.pragma), QString::fromUtf8(c.expected)) << c.pragma;

    // case_sensitive_like cannot be read as a pragma; the table asks LIKE itself.
    conn.GetPragmaByName(QStringLiteral("case_sensitive_like"))->SetValue({}, QStringLiteral("on"));
    // Once switched on, the read follows the new setting rather than showing the earlier off.
    EXPECT_EQ(value("case_sensitive_like"), QStringLiteral("on"));
}

TEST_F(PragmaTable, PageSizeShowsWhatTheEngineReports) {
    const QString file = temp.file(QStringLiteral("big.db"));
    testsupport::createDatabase(file,
                                QStringLiteral("pragma page_size = 65536; create table t(a);"));
    open(file);
    // A size this large still reads back as the number the engine gives.
    EXPECT_EQ(value("page_size"), QStringLiteral("65536"));
}

TEST_F(PragmaTable, ListsAreQuotedWithTheProcessQuotes) {
    open(QStringLiteral(":memory:"));
    const QString options = value("compile_options");
    // Each compile option is wrapped in the current quotes and joined with ", ", with no separator
    // after the last.
    EXPECT_TRUE(options.contains(QStringLiteral("[THREADSAFE=1], "))) << options.toStdString();
    EXPECT_FALSE(options.endsWith(QStringLiteral(", ")));
    const QString collations = value("collation_list");
    EXPECT_TRUE(collations.contains(QStringLiteral("[NOCASE]"))) << collations.toStdString();
    EXPECT_TRUE(collations.contains(QStringLiteral("[BINARY]")));

    // New process quotes change how the next read wraps each item, but the number of items stays
    // the same.
    SetQuotes(QStringLiteral("\"\""));
    EXPECT_TRUE(value("compile_options").contains(QStringLiteral("\"THREADSAFE=1\"")));
    EXPECT_EQ(value("collation_list").count(QStringLiteral(", ")),
              collations.count(QStringLiteral(", ")));
}

TEST_F(PragmaTable, ADatabaseNameReadsAndWritesThatDatabase) {
    const QString main = temp.file(QStringLiteral("main.db"));
    const QString aux = temp.file(QStringLiteral("aux.db"));
    testsupport::createDatabase(main, QStringLiteral("create table t(a);"));
    testsupport::createDatabase(
        aux, QStringLiteral("create table a(x); create table b(x); create table c(x);"));
    open(main);
    // The schema name holds a closing bracket, so reads and writes reach it only if the name is
    // quoted whole.
    conn.Attach(aux, QStringLiteral("my ]aux"));

    // One table gives main two pages and three tables give aux four, so the counts show which file
    // was read.
    EXPECT_EQ(value("page_count"), QStringLiteral("2"));
    EXPECT_EQ(value("page_count", QStringLiteral("my ]aux")), QStringLiteral("4"));

    conn.GetPragmaByName(QStringLiteral("user_version"))
        ->SetValue(QStringLiteral("my ]aux"), QStringLiteral("42"));
    EXPECT_EQ(value("user_version", QStringLiteral("my ]aux")), QStringLiteral("42"));
    // The write to aux leaves main's user_version at 0.
    EXPECT_EQ(value("user_version"), QStringLiteral("0"));
    conn.Close();
    // A separate connection reads the file after close, so the value must have reached the disk.
    testsupport::SQLiteFile check(aux);
    EXPECT_EQ(check.scalar(QStringLiteral("pragma user_version")), QStringLiteral("42"));
}

TEST_F(PragmaTable, SettingAnEnumByNameTakesEffectInANewFile) {
    const QString file = temp.file(QStringLiteral("new.db"));
    // The file starts with no tables, so auto_vacuum can still change; it takes hold when the
    // first table is created.
    testsupport::createDatabase(file, QString());
    open(file);
    conn.GetPragmaByName(QStringLiteral("auto_vacuum"))
        ->SetValue({}, QStringLiteral("incremental"));
    conn.Execute(QStringLiteral("create table t(a)"));
    conn.Close();
    testsupport::SQLiteFile check(file);
    // The separate connection reports the engine's number for the name that was set.
    EXPECT_EQ(check.scalar(QStringLiteral("pragma auto_vacuum")), QStringLiteral("2"));
}

TEST_F(PragmaTable, ValuesAndDatabaseNamesCannotChangeTheStatement) {
    const QString file = temp.file(QStringLiteral("safe.db"));
    testsupport::createDatabase(file,
                                QStringLiteral("create table t(a); insert into t values (1);"));
    open(file);
    TSQLitePragmaOption* userVersion = conn.GetPragmaByName(QStringLiteral("user_version"));

    userVersion->SetValue({}, QStringLiteral("5\"; drop table t; --"));
    // A database name that carries a statement is refused with ESQLiteException, both when setting
    // and when reading.
    EXPECT_THROW(userVersion->SetValue(QStringLiteral("main.user_version = 9; drop table t; --"),
                                       QStringLiteral("1")),
                 ESQLiteException);
    EXPECT_THROW(userVersion->GetValue(QStringLiteral("x]; drop table t; --")), ESQLiteException);
    conn.Close();

    testsupport::SQLiteFile check(file);
    // t keeps its one row and user_version is 5, so none of the embedded statements ran.
    EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    EXPECT_EQ(check.scalar(QStringLiteral("pragma user_version")), QStringLiteral("5"));
}

TEST_F(PragmaTable, ReadsNothingWhileDisconnected) {
    for (int i = 0; i < conn.GetPragmaCount(); ++i)
        EXPECT_TRUE(conn.GetPragma(i)->GetValue({}).isEmpty()) << i;
}

} // namespace
