// Code completion: the words offered for a text before and after the caret, against a real
// database file and its schema model; the asynchronous service and its column reads.

#include "workbench/UCodeComplete.h"

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// "category:word" of every entry, in list order.
QStringList Words(const TCompletionList& list) {
    QStringList words;
    for (const TCompletionEntry& entry : list.Items())
        words << entry.Category + QLatin1Char(':') + entry.Word;
    return words;
}

QStringList Sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

const QStringList AllCommands{"command:ALTER TABLE",
                              "command:ANALYZE",
                              "command:ATTACH DATABASE",
                              "command:BEGIN",
                              "command:COMMIT",
                              "command:CREATE INDEX",
                              "command:CREATE TABLE",
                              "command:CREATE TEMPORARY TABLE",
                              "command:CREATE TEMPORARY TRIGGER",
                              "command:CREATE TEMPORARY VIEW",
                              "command:CREATE TRIGGER",
                              "command:CREATE VIEW",
                              "command:CREATE VIRTUAL TABLE",
                              "command:DELETE",
                              "command:DETACH DATABASE",
                              "command:DROP INDEX",
                              "command:DROP TABLE",
                              "command:DROP TRIGGER",
                              "command:DROP VIEW",
                              "command:END",
                              "command:EXPLAIN",
                              "command:INSERT",
                              "command:PRAGMA",
                              "command:REINDEX",
                              "command:RELEASE",
                              "command:REPLACE",
                              "command:ROLLBACK",
                              "command:SAVEPOINT",
                              "command:SELECT",
                              "command:UPDATE",
                              "command:VACUUM"};

// A database with tables and views in main, temp and an attached database, opened through the
// product's driver with its schema model.
class CodeComplete : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("main.db"));
        testsupport::createDatabase(
            file, "create table t(a, b); create table p(id integer primary key, code); "
                  "create table \"my table\"(x); create table \"a]b\"(odd); "
                  "create table gone(g); "
                  "create view v as select a from t; "
                  "create view broken as select g from gone; drop table gone;");
        testsupport::createDatabase(temp.file(QStringLiteral("aux.db")), "create table t2(c, d);");
        db.SetFileName(file);
        db.Open();
        db.Execute(QStringLiteral("create temp table scratch(s)"));
        db.Attach(temp.file(QStringLiteral("aux.db")), QStringLiteral("aux"));
        metadata.SetDatabase(&db);
        try {
            metadata.Refresh();
        } catch (...) {
            // The broken view reports its failure; the rest of the model is there.
        }
        snapshot = service.Snapshot(&metadata);
    }

    TCompletionList Complete(const QString& before, const QString& after = QString()) {
        QString input = CurrentInputWord(before);
        return DoOnCompletionProposal(before, after, input, snapshot, reader());
    }

    TColumnReader reader() {
        return [this](const TFieldTarget& target) { return columns.Columns(&db, target); };
    }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TQNSQLiteMetadata metadata;
    TCodeCompletion service;
    TCompletionSnapshot snapshot;
    TCompletionColumnCache columns;
};

struct ExactCase {
    const char* name;
    const char* before;
    const char* after;
    QStringList expected; // every entry, any order
};

const ExactCase ExactCases[] = {
    {"empty editor", "", "", AllCommands},
    {"after a finished statement", "select 1;", " select 2", AllCommands},
    {"after a finished statement before blanks", "select 1;\n", "", AllCommands},
    {"table and dot", "SELECT t.", "", {"field:*", "field:a", "field:b"}},
    {"alias resolved after the caret", "SELECT a.", " FROM t a", {"field:*", "field:a", "field:b"}},
    {"alias with AS", "SELECT q.", " FROM p AS q", {"field:*", "field:code", "field:id"}},
    {"alias of an attached table",
     "SELECT q.",
     " FROM aux.t2 q",
     {"field:*", "field:c", "field:d"}},
    {"a word being typed is left out", "SELECT t.b", "", {"field:*", "field:a", "field:b"}},
    {"sources after a comma in FROM",
     "SELECT * FROM a,",
     "",
     {"database:aux", "database:main", "database:[temp]", "table:\"a]b\"", "table:[my table]",
      "table:aux.t2", "table:p", "table:t", "table:[temp].scratch", "view:broken", "view:v"}},
    {"names of one database",
     "SELECT * FROM main.",
     "",
     {"table:\"a]b\"", "table:[my table]", "table:p", "table:t", "view:broken", "view:v"}},
    {"names of an attached database", "select * from aux.", "", {"table:t2"}},
    {"insert or",
     "INSERT OR ",
     "",
     {"keyword:ABORT", "keyword:FAIL", "keyword:IGNORE", "command:REPLACE", "command:ROLLBACK"}},
    {"references column list", "CREATE TABLE c (x REFERENCES p(", "", {"field:code", "field:id"}},
    {"table-level unique list", "CREATE TABLE c (x, UNIQUE(", "", {}},
    {"new column of create table", "CREATE TABLE c (x INTEGER, ", "", {}},
    {"load_extension entry point",
     "SELECT load_extension('f', ",
     "",
     {"entry point:'sqlite3_extension_init'"}},
    {"create",
     "CREATE ",
     "",
     {"keyword:INDEX", "keyword:TABLE", "keyword:TEMP", "keyword:TEMPORARY", "keyword:TRIGGER",
      "keyword:UNIQUE", "keyword:VIEW", "keyword:VIRTUAL"}},
    {"drop", "drop ", "", {"keyword:INDEX", "keyword:TABLE", "keyword:TRIGGER", "keyword:VIEW"}},
    {"drop view if exists",
     "DROP VIEW IF EXISTS ",
     "",
     {"database:aux", "database:main", "database:[temp]", "view:broken", "view:v"}},
    {"not null conflict",
     "CREATE TABLE c (x INT NOT NULL ",
     "",
     {"keyword:ABORT", "keyword:FAIL", "keyword:IGNORE", "command:REPLACE", "command:ROLLBACK"}},
    {"view over a dropped table offers no columns", "SELECT broken.", "", {"field:*"}},
    {"a view's columns", "SELECT v.", "", {"field:*", "field:a"}},
    {"update set", "UPDATE p SET ", "", {"field:code", "field:id"}},
    {"rollback", "ROLLBACK ", "", {"keyword:TO", "keyword:TRANSACTION"}},
    {"collate",
     "SELECT a FROM t ORDER BY a COLLATE ",
     "",
     {"collation:BINARY", "collation:NOCASE", "collation:RTRIM"}},
};

class CodeCompleteExact : public CodeComplete, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(CodeCompleteExact, OffersExactlyTheseWords) {
    const ExactCase& c = GetParam();
    EXPECT_EQ(Sorted(Words(Complete(QString::fromUtf8(c.before), QString::fromUtf8(c.after)))),
              Sorted(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeCompleteExact, ::testing::ValuesIn(ExactCases),
                         [](const auto& info) { return testsupport::paramName(info.param.name); });

TEST_F(CodeComplete, OnlyTheStatementAtTheCaretCounts) {
    const QStringList alone = Words(Complete(QStringLiteral("UPDATE p SET ")));
    EXPECT_EQ(Words(Complete(QStringLiteral("select 1 from t; UPDATE p SET "),
                             QStringLiteral(" ; select * from aux.t2"))),
              alone);
    EXPECT_EQ(alone.size(), 2);
}

TEST_F(CodeComplete, ColumnTypesAfterANewColumnName) {
    const QStringList words = Words(Complete(QStringLiteral("CREATE TABLE c (x ")));
    EXPECT_EQ(words.size(), 44);
    EXPECT_TRUE(words.contains("type:DOUBLE PRECISION"));
    EXPECT_TRUE(words.contains("type:VARCHAR2"));
}

// A source that fails (the columns of a view whose table is gone) is left out alone.
TEST_F(CodeComplete, AFailingSourceLeavesTheOthers) {
    const QStringList words = Words(Complete(QStringLiteral("SELECT g FROM broken WHERE g = ")));
    EXPECT_TRUE(words.contains("keyword:WHERE"));
    EXPECT_TRUE(words.contains("table:p"));
    EXPECT_TRUE(words.contains("view:broken"));
    EXPECT_TRUE(words.contains("field:*"));
    EXPECT_FALSE(words.contains("field:g"));
}

TEST_F(CodeComplete, PragmaNamesAfterPragma) {
    const QStringList words = Words(Complete(QStringLiteral("PRAGMA ")));
    EXPECT_EQ(words.size(), 27);
    EXPECT_TRUE(std::all_of(words.begin(), words.end(),
                            [](const QString& w) { return w.startsWith("pragma:"); }));
    EXPECT_TRUE(words.contains("pragma:foreign_keys"));
}

TEST_F(CodeComplete, NoRuleOffersEveryFixedWordAndEveryLiveName) {
    db.Execute(QStringLiteral("savepoint sp1"));
    db.Execute(QStringLiteral("savepoint SP1"));
    snapshot = service.Snapshot(&metadata);
    const TCompletionList list = Complete(QStringLiteral("SELECT a FROM t WHERE a = "));
    const QStringList words = Words(list);
    for (const char* expected :
         {"command:SELECT", "keyword:IF NOT EXISTS", "keyword:FOR EACH ROW", "keyword:ASC",
          "keyword:CURRENT_DATE", "keyword:NULL", "keyword:,", "type:DOUBLE PRECISION",
          "pragma:user_version", "database:aux", "table:t", "table:aux.t2", "view:v", "field:a",
          "field:*", "savepoint:sp1", "collation:NOCASE", "entry point:'sqlite3_extension_init'"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(expected))) << expected;
    // Words equal but for letter case appear once; no entry is empty.
    EXPECT_EQ(words.count("savepoint:sp1") + words.count("savepoint:SP1"), 1);
    for (const TCompletionEntry& entry : list.Items())
        EXPECT_FALSE(entry.Word.isEmpty()) << qPrintable(entry.Category);
    // The list's order: priority, then category, then word, ignoring case.
    const QList<TCompletionEntry> items = list.Items();
    for (qsizetype i = 1; i < items.size(); ++i) {
        const auto key = [](const TCompletionEntry& e) -> QString {
            return QString::number(e.Priority) + e.Category.toLower() + QChar(1) + e.Word.toLower();
        };
        EXPECT_LE(key(items[i - 1]), key(items[i])) << i;
    }
    const auto priorityOf = [&](const QString& category) {
        for (const TCompletionEntry& e : items)
            if (e.Category == category && e.Word != QLatin1String("*"))
                return e.Priority;
        return -1;
    };
    EXPECT_EQ(priorityOf("database"), 0);
    EXPECT_EQ(priorityOf("table"), 1);
    EXPECT_EQ(priorityOf("view"), 2);
    EXPECT_EQ(priorityOf("field"), 3);
    EXPECT_EQ(priorityOf("savepoint"), 4);
    EXPECT_EQ(priorityOf("collation"), 5);
    EXPECT_EQ(priorityOf("keyword"), 5);
}

// Accepting an entry: the typed name, with a quote the user opened, becomes the name quoted
// once by the raw rule.
TEST(CodeCompletionAccept, ReplacesTheTypedNameWithTheNameQuotedOnce) {
    const auto name = [](const char* raw) {
        TCompletionEntry entry{1, "table", "", "", "main", QString::fromUtf8(raw)};
        entry.Word = entry.InsertText = CompletionName(entry.RawName, "[]");
        return entry;
    };
    TCompletionEntry qualified{1,     "table", "[aux db].[t y]", "[aux db].[t y]", "aux db",
                               "t y", true};
    const TCompletionEntry keyword{5, "command", "SELECT", "SELECT", "", ""};
    struct Case {
        const char* before;
        const char* after;
        TCompletionEntry entry;
        const char* result; // the line afterwards
    };
    const Case cases[] = {
        {"select * from peo", "", name("people"), "select * from people"},
        {"select * from [peo", "", name("people"), "select * from people"},
        {"select * from \"peo", "", name("people"), "select * from people"},
        {"select * from `peo", "", name("people"), "select * from people"},
        {"select * from my", "", name("my table"), "select * from [my table]"},
        {"select * from [my t", "", name("my table"), "select * from [my table]"},
        {"select * from \"my t", "\" where", name("my table"), "select * from [my table] where"},
        {"select * from [my", "]", name("my table"), "select * from [my table]"},
        {"select * from [my", " x", name("my table"), "select * from [my table] x"},
        {"select * from ord", "", name("order"), "select * from [order]"},
        {"select * from a", "", name("a]b"), "select * from \"a]b\""},
        {"select * from \"a\"\"", "", name("a\"b"), "select * from [a\"b]"},
        {"select 'it''s [x' || pe", "", name("people"), "select 'it''s [x' || people"},
        {"select [x] from pe", "", name("people"), "select [x] from people"},
        {"select * from ", "", name("people"), "select * from people"},
        {"select * from x", "", qualified, "select * from [aux db].[t y]"},
        {"sel", "", keyword, "SELECT"},
        {"[sel", "", keyword, "SELECT"},
    };
    for (const Case& c : cases) {
        const QString before = QString::fromUtf8(c.before), after = QString::fromUtf8(c.after);
        const TCompletionEdit edit = CodeCompletion(before, after, c.entry, "[]");
        EXPECT_EQ(before.left(edit.Start) + edit.Text + after.mid(edit.After),
                  QString::fromUtf8(c.result))
            << c.before;
    }
}

TEST(CodeCompletionAccept, TheListIsLimitedByTheNameAfterAnOpenedQuote) {
    const struct {
        const char* before;
        const char* typed;
    } cases[] = {
        {"select * from peo", "peo"}, {"select * from [my t", "my t"}, {"x \"a\"\"b", "a\"b"},
        {"select [x] from ", ""},     {"select 'a [b", "b"},           {"-- [note", "note"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedName(QString::fromUtf8(c.before)), QString::fromUtf8(c.typed)) << c.before;
}

TEST_F(CodeComplete, EntriesCarryTheirDatabaseAndRawNameAndInsertWorkingSQL) {
    for (const char* before : {"SELECT * FROM ", "SELECT * FROM aux."}) {
        const TCompletionList list = Complete(QString::fromUtf8(before));
        int checked = 0;
        for (const TCompletionEntry& entry : list.Items()) {
            if (entry.Category != QLatin1String("table"))
                continue;
            ASSERT_FALSE(entry.RawName.isEmpty());
            ASSERT_FALSE(entry.Database.isEmpty());
            // The inserted text names exactly that object when written after the caret.
            const QString sql = QString::fromUtf8(before) + entry.InsertText;
            QStringList inserted, named;
            db.GetFieldNamesFromSQL(sql, inserted);
            db.GetFieldNamesFromSQL(QStringLiteral("select * from ") +
                                        TObjectName(entry.Database, entry.RawName).Quoted(),
                                    named);
            EXPECT_EQ(inserted, named) << qPrintable(sql);
            EXPECT_FALSE(inserted.isEmpty());
            ++checked;
        }
        EXPECT_GT(checked, 0) << before;
    }
    // The snapshot's quote pair writes the names.
    snapshot.QuotePair = QStringLiteral("\"\"");
    EXPECT_TRUE(
        Words(Complete(QStringLiteral("SELECT * FROM main."))).contains("table:\"my table\""));
    snapshot.QuotePair = QStringLiteral("[]");
    const QList<TCompletionEntry> odd = Complete(QStringLiteral("SELECT \"a]b\".")).Items();
    ASSERT_EQ(odd.size(), 2);
    EXPECT_EQ(odd[0].RawName, QStringLiteral("odd"));
    EXPECT_EQ(odd[0].Database, QStringLiteral("main"));
}

// ---------------------------------------------------------------------------------------------
// Splitting around the caret

struct SplitCase {
    const char* name;
    const char* before;
    const char* after;
    const char* expectedBefore;
    const char* expectedAfter;
};

const SplitCase SplitCases[] = {
    {"one statement", "select a fr", "om t", "select a fr", "om t"},
    {"second of two", "select 1; select 2", "", " select 2", ""},
    {"right after a semicolon", "select 1;", " select 2; x", "", " select 2;"},
    {"between two", "a; b", "c; d", " b", "c;"},
    {"semicolon in a literal", "select ';", "'; x", "select ';", "';"},
    {"semicolon in a comment", "-- a;\nselect", " 1", "-- a;\nselect", " 1"},
    {"semicolon in a block comment", "/* ; */ select", "", "/* ; */ select", ""},
    {"inside a trigger body", "create trigger tr after insert on t begin update t set a=1; ",
     "end; select", "create trigger tr after insert on t begin update t set a=1; ", "end;"},
    {"after a trigger", "create trigger tr after insert on t begin select 1; end; sel", "", " sel",
     ""},
    {"unterminated quote runs to the end", "select 'a;", "b; c", "select 'a;", "b; c"},
};

class SeparateStatementsCase : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SeparateStatementsCase, KeepsTheStatementAtTheCaret) {
    const SplitCase& c = GetParam();
    QString before = QString::fromUtf8(c.before);
    QString after = QString::fromUtf8(c.after);
    SeparateStatements(before, after);
    EXPECT_EQ(before, QString::fromUtf8(c.expectedBefore));
    EXPECT_EQ(after, QString::fromUtf8(c.expectedAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, SeparateStatementsCase, ::testing::ValuesIn(SplitCases),
                         [](const auto& info) { return testsupport::paramName(info.param.name); });

// The kept statement starts never change an answer: edits anywhere give what a fresh split of
// the edited text gives.
TEST(StatementLocator, AnswersAsAFreshSplitAfterEdits) {
    QString text = QStringLiteral("select 1; create trigger tr after insert on t begin "
                                  "select 2; end; select 3 from t; -- c;\nselect 4;");
    TStatementLocator locator;
    auto check = [&](qsizetype caret) {
        QString before, after;
        locator.Locate(text, caret, before, after);
        QString freshBefore = text.left(caret), freshAfter = text.mid(caret);
        SeparateStatements(freshBefore, freshAfter);
        EXPECT_EQ(before, freshBefore) << caret << qPrintable(text);
        EXPECT_EQ(after, freshAfter) << caret << qPrintable(text);
    };
    for (qsizetype caret = text.size(); caret >= 0; caret -= 7)
        check(caret);
    // Typing at the end, a quote opened early, a semicolon taken out, the text shortened.
    for (const char* typed : {" sel", "ect", " x;", " y"}) {
        text += QString::fromUtf8(typed);
        check(text.size());
    }
    text.insert(3, QLatin1Char('\''));
    check(text.size());
    check(20);
    text.remove(3, 1);
    text.remove(text.indexOf(QLatin1Char(';')), 1);
    check(text.size());
    check(5);
    text.truncate(30);
    check(text.size());
    check(12);
}

// ---------------------------------------------------------------------------------------------
// The service

class CodeCompleteService : public CodeComplete {
protected:
    // Requests the list at the end of the text and waits for its answer.
    QStringList Ask(const QString& text, QElapsedTimer* timer = nullptr) {
        QSignalSpy spy(&service, &TCodeCompletion::Proposal);
        const QByteArray bytes = text.toUtf8();
        if (timer)
            timer->start();
        const quint64 id = service.Request(bytes, bytes.size(), CurrentInputWord(text), &metadata);
        if (!spy.wait(10000))
            return {QStringLiteral("<no answer>")};
        EXPECT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.at(0).at(0).toULongLong(), id);
        return Words(spy.at(0).at(2).value<TCompletionList>());
    }
};

TEST_F(CodeCompleteService, AnswersWithColumnsReadOnceUntilTheSchemaChanges) {
    EXPECT_EQ(Sorted(Ask(QStringLiteral("select 1;\nSELECT t."))),
              QStringList({"field:*", "field:a", "field:b"}));
    const int reads = service.ColumnCache().ReadCount();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Sorted(Ask(QStringLiteral("SELECT t."))),
              QStringList({"field:*", "field:a", "field:b"}));
    EXPECT_EQ(service.ColumnCache().ReadCount(), reads);

    db.Execute(QStringLiteral("alter table t add column z"));
    EXPECT_EQ(Sorted(Ask(QStringLiteral("SELECT t."))),
              QStringList({"field:*", "field:a", "field:b", "field:z"}));
    EXPECT_EQ(service.ColumnCache().ReadCount(), reads + 1);
}

TEST_F(CodeCompleteService, NewTablesAppearAfterTheModelRefreshes) {
    db.Execute(QStringLiteral("create table fresh(f)"));
    EXPECT_FALSE(Ask(QStringLiteral("SELECT * FROM ")).contains("table:fresh"));
    EXPECT_ANY_THROW(metadata.Refresh()); // the broken view reports itself
    EXPECT_TRUE(Ask(QStringLiteral("SELECT * FROM ")).contains("table:fresh"));
    db.Execute(QStringLiteral("detach database aux"));
    EXPECT_FALSE(Ask(QStringLiteral("SELECT * FROM ")).contains("database:aux"));
}

TEST_F(CodeCompleteService, OnlyTheNewestRequestIsAnswered) {
    QSignalSpy spy(&service, &TCodeCompletion::Proposal);
    const QByteArray first = "SELECT * FROM ";
    const QByteArray second = "PRAGMA ";
    const QByteArray third = "INSERT OR ";
    service.Request(first, first.size(), QString(), &metadata);
    const quint64 newest = service.Request(second, second.size(), QString(), &metadata);
    ASSERT_TRUE(spy.wait(10000));
    // A third request's answer comes after any answer still on its way for the first.
    const quint64 last = service.Request(third, third.size(), QString(), &metadata);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !spy.isEmpty() && spy.last().at(0).toULongLong() == last; }));
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toULongLong(), newest);
    EXPECT_EQ(Words(spy.at(0).at(2).value<TCompletionList>()).size(), 27);
}

TEST_F(CodeCompleteService, NothingIsReadWhileABatchRuns) {
    service.SetBatchRunning(true);
    EXPECT_EQ(Ask(QStringLiteral("SELECT t.")), QStringList({"field:*"}));
    EXPECT_EQ(service.ColumnCache().ReadCount(), 0);
    EXPECT_TRUE(Ask(QStringLiteral("SELECT * FROM ")).contains("table:p"));
    service.SetBatchRunning(false);
    EXPECT_EQ(Ask(QStringLiteral("SELECT t.")).size(), 3);
}

TEST_F(CodeCompleteService, AnotherProcesssExclusiveLockNeverHoldsTheAnswer) {
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(holder.waitForStarted(10000));
    holder.write("begin exclusive;\nselect 'locked';\n");
    ASSERT_TRUE(testsupport::waitFor([&] {
        holder.waitForReadyRead(10);
        return holder.readAllStandardOutput().contains("locked");
    }));

    // Fixed words and the model's names still come; the columns that cannot be read do not.
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        const QStringList words = Ask(QStringLiteral("SELECT a FROM t WHERE a = "), &timer);
        const qint64 elapsed = timer.elapsed();
        fastest = std::min(fastest, elapsed);
        EXPECT_LT(elapsed, 2500); // less than the connection's busy timeout, every time
        EXPECT_TRUE(words.contains("keyword:WHERE"));
        EXPECT_TRUE(words.contains("table:p"));
        EXPECT_FALSE(words.contains("field:a"));
    }
    EXPECT_LT(fastest, 100);
    // The connection waits for locks as before.
    EXPECT_EQ(db.BusyTimeout(), 3000);

    holder.write("rollback;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(Ask(QStringLiteral("SELECT a FROM t WHERE a = ")).contains("field:a"));
}

} // namespace
