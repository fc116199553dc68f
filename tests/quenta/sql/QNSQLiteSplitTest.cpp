#include "quenta/sql/QNSQLiteParser.h"

#include "support/TestSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

namespace {

QStringList Split(const QString& text, bool strip = false) {
    QStringList list{QStringLiteral("left over")}; // ParseSQL clears the list first
    ParseSQL(text, list, strip);
    return list;
}

// Any text that mentions CREATE and TRIGGER is split by tokens.
const QString SafeMode = QStringLiteral("/* create trigger */ ");

struct SplitCase {
    const char* name;
    QString text;
    bool strip;
    QStringList expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Items) {
    EXPECT_EQ(Split(GetParam().text, GetParam().strip), GetParam().expected);
}

// The ranges cut the text where the items do.
TEST_P(SplitTest, Ranges) {
    TSQLRanges ranges{{7, 7}}; // cleared first
    ParseSQLRanges(GetParam().text, ranges, GetParam().strip);
    QStringList items;
    for (const auto& [start, length] : std::as_const(ranges))
        items << GetParam().text.mid(start, length);
    EXPECT_EQ(items, GetParam().expected);
}

// The byte ranges of the text's UTF-8 cut its bytes where the items do.
TEST_P(SplitTest, Utf8Ranges) {
    const QByteArray bytes = GetParam().text.toUtf8();
    TSQLRanges ranges{{7, 7}}; // cleared first
    ParseSQLRanges(QByteArrayView(bytes), ranges, GetParam().strip);
    QStringList items;
    for (const auto& [start, length] : std::as_const(ranges))
        items << QString::fromUtf8(bytes.mid(start, length));
    EXPECT_EQ(items, GetParam().expected);
}

const QString Trigger = QStringLiteral(
    "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
    "  UPDATE t SET a = CASE WHEN new.a > 0 THEN 1 ELSE CASE new.b WHEN 1 THEN 2 END END;\n"
    "  DELETE FROM u WHERE x = ';';\n"
    "END;");

INSTANTIATE_TEST_SUITE_P(
    ParseSQL, SplitTest,
    ::testing::Values(
        SplitCase{"FastStrip", "select 1; select 2", true, {"select 1", " select 2"}},
        SplitCase{"FastKeep", "select 1; select 2;", false, {"select 1;", " select 2;"}},
        SplitCase{"SafeStrip",
                  SafeMode + "select 1; select 2",
                  true,
                  {SafeMode + "select 1", "select 2"}},
        SplitCase{"TriggerThenSelect", Trigger + "\nSELECT 1", false, {Trigger, "SELECT 1"}},
        SplitCase{
            "TriggerStripped", Trigger + "\nSELECT 1;", true, {Trigger.chopped(1), "SELECT 1"}},
        SplitCase{"TempTrigger",
                  "create temp trigger tr before delete on t begin select 1; end; select 2;",
                  false,
                  {"create temp trigger tr before delete on t begin select 1; end;", "select 2;"}},
        SplitCase{"TemporaryTriggerCaseInParentheses",
                  "CREATE TEMPORARY TRIGGER tr AFTER UPDATE ON t BEGIN SELECT (CASE WHEN 1 "
                  "THEN 2 END); SELECT 3; END; SELECT 4",
                  false,
                  {"CREATE TEMPORARY TRIGGER tr AFTER UPDATE ON t BEGIN SELECT (CASE WHEN 1 "
                   "THEN 2 END); SELECT 3; END;",
                   "SELECT 4"}},
        SplitCase{"QuotedSemicolonFast", "select ';'", false, {"select ';'"}},
        SplitCase{"QuotedSemicolonSafe", SafeMode + "select ';'", false, {SafeMode + "select ';'"}},
        SplitCase{"QuotedNamesFast",
                  "select \"a;b\", [c;d] from t; x",
                  false,
                  {"select \"a;b\", [c;d] from t;", " x"}},
        SplitCase{"LineCommentFast", "select 1 -- a;b\nfrom t", false, {"select 1 -- a;b\nfrom t"}},
        // Only a line feed ends a line comment; backticks quote like double quotes.
        SplitCase{"LineCommentPastCarriageReturn",
                  "select 1 -- a\r;select 2\nselect 3;",
                  false,
                  {"select 1 -- a\r;select 2\nselect 3;"}},
        SplitCase{"BacktickFast",
                  "select `a;b`, `c--d`, `e``;` from t; x",
                  false,
                  {"select `a;b`, `c--d`, `e``;` from t;", " x"}},
        SplitCase{"BacktickSafe",
                  SafeMode + "select `a;b`, `c--d` from t; x",
                  false,
                  {SafeMode + "select `a;b`, `c--d` from t;", "x"}},
        // A quote left open makes the rest of the text one statement, as for the engine.
        SplitCase{"UnterminatedQuoteSafe",
                  SafeMode + "select 1; select 'open; select 2",
                  false,
                  {SafeMode + "select 1;", "select 'open; select 2"}},
        SplitCase{"UnterminatedBacktickFast",
                  "select 1; select `open; select 2",
                  false,
                  {"select 1;", " select `open; select 2"}},
        // The engine reads past a TAB to the end of the line: no statement hides there.
        SplitCase{"LineCommentAfterTab",
                  "select 1 --a\t;select 2\n",
                  false,
                  {"select 1 --a\t;select 2\n"}},
        SplitCase{"BlockCommentFast",
                  "select 1 /* ; */; select 2 /* ;",
                  false,
                  {"select 1 /* ; */;", " select 2 /* ;"}},
        SplitCase{
            "SlashesAreNoComment", "select 4/2; select 3-1", false, {"select 4/2;", " select 3-1"}},
        SplitCase{"Empty", "", false, {}}, SplitCase{"WhiteSpaceOnly", " \n\t ", false, {" \n\t "}},
        SplitCase{"WhiteSpaceOnlySafe", "  ", false, {"  "}},
        SplitCase{"TrailingWhiteSpaceFast", "select 1;\n", false, {"select 1;", "\n"}},
        SplitCase{
            "TrailingCommentSafe",
            "-- lead\nCREATE TRIGGER tr AFTER INSERT ON t BEGIN "
            "SELECT 1; END; -- tail\n",
            false,
            {"-- lead\nCREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END;", " -- tail\n"}},
        SplitCase{"LoneSemicolonsFast", ";;select 1", true, {"select 1"}},
        // Text before the first statement stays with it, even when the statement is empty.
        SplitCase{"LoneSemicolonSafe", SafeMode + ";select 1", true, {SafeMode, "select 1"}},
        // In a trigger's body and after a statement's first words only a semicolon counts:
        // one in a quote, a name or a comment counts for nothing, and what is left open runs on.
        SplitCase{"TriggerBodyHidesSemicolons",
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 'it''s; end;' /* ; end; */, "
                  "[x;end], \"y;\"\"end\" -- ; end;\n; END; select 2",
                  false,
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 'it''s; end;' /* ; end; */, "
                   "[x;end], \"y;\"\"end\" -- ; end;\n; END;",
                   "select 2"}},
        SplitCase{
            "QuotedNamesAroundATrigger",
            "create trigger [t;r] after insert on \"t;x\" begin select `a;b`; end; select 3;",
            false,
            {"create trigger [t;r] after insert on \"t;x\" begin select `a;b`; end;", "select 3;"}},
        SplitCase{"UnterminatedBlockCommentSafe",
                  SafeMode + "select 1; select 2 /* ; select 3",
                  false,
                  {SafeMode + "select 1;", "select 2", " /* ; select 3"}},
        SplitCase{"UnterminatedBracketSafe",
                  SafeMode + "select 1; select [open; select 2",
                  true,
                  {SafeMode + "select 1", "select [open; select 2"}},
        SplitCase{"LastStatementWithoutSemicolonSafe",
                  SafeMode + "select 1; select 2 -- tail",
                  false,
                  {SafeMode + "select 1;", "select 2", " -- tail"}},
        // A NUL ends the text for the engine: nothing after it is cut.
        SplitCase{"NulEndsTheStatementsSafe",
                  SafeMode + "select 1; select 2" + QChar(0) + "; select 3",
                  false,
                  {SafeMode + "select 1;", "select 2", QChar(0) + QStringLiteral("; select 3")}},
        // Characters of two to four bytes (one or two UTF-16 units) before and inside cuts.
        SplitCase{"BeyondAsciiFast",
                  "select 'é;😀'; -- Ж;\nselect \"東京\"; ü",
                  true,
                  {"select 'é;😀'", " -- Ж;\nselect \"東京\"", " ü"}},
        SplitCase{"BeyondAsciiTrigger",
                  "select '😀;€'; CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 'Ж;'; END;"
                  " select 'é' -- ü",
                  false,
                  {"select '😀;€';", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 'Ж;'; END;",
                   "select 'é'", " -- ü"}},
        // The words that choose the token split are found anywhere, in any letter case, at
        // either end of the text and next to characters beyond ASCII; the token split shows in
        // the statement after a cut starting at its first token.
        SplitCase{"KeywordsAtBothEnds",
                  "trigger; select 2 -- CREATE",
                  true,
                  {"trigger", "select 2", " -- CREATE"}},
        SplitCase{"KeywordAfterAPartOfItself",
                  "select 1; select 'TrIgTrIgGeR', 'crEATE'",
                  true,
                  {"select 1", "select 'TrIgTrIgGeR', 'crEATE'"}},
        SplitCase{"KeywordsBesideWideCharacters",
                  "select 'éTRIGGERé'; select 'ЖCREATE😀'",
                  true,
                  {"select 'éTRIGGERé'", "select 'ЖCREATE😀'"}},
        SplitCase{"KeywordsNotWhole",
                  "select 'trigge r', 'TRIGGE'; select 'CREAT', 'riggers'",
                  true,
                  {"select 'trigge r', 'TRIGGE'", " select 'CREAT', 'riggers'"}},
        SplitCase{"OneKeywordOnly",
                  "select 'TRIGGERS'; select 'reate'",
                  true,
                  {"select 'TRIGGERS'", " select 'reate'"}},
        // An unterminated trigger keeps everything to the end.
        SplitCase{"UnterminatedTrigger",
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2;",
                  false,
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2;"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The engine as the reference: a script must be cut exactly where the engine ends statements.

// What running a script did: where each statement the engine compiled ends (in UTF-16 units of
// the script), the first error, and the rows the statements left in the log table.
struct ScriptRun {
    QList<qsizetype> ends;
    QString error;
    QStringList log;
};

inline void PrintTo(const ScriptRun& run, std::ostream* os) {
    *os << "ends {";
    for (const qsizetype end : run.ends)
        *os << ' ' << end;
    *os << " } error \"" << run.error.toStdString() << "\" log {"
        << run.log.join(QLatin1Char(',')).toStdString() << '}';
}

bool operator==(const ScriptRun& a, const ScriptRun& b) {
    return a.ends == b.ends && a.error.isEmpty() == b.error.isEmpty() && a.log == b.log;
}

class EngineScript {
public:
    EngineScript() {
        sqlite3_open(":memory:", &db_);
        sqlite3_exec(db_,
                     "create table log (msg); create table \"lo;g\" (msg);"
                     "create table t (a, \"x--y\", \"end\");",
                     nullptr, nullptr, nullptr);
    }
    ~EngineScript() { sqlite3_close(db_); }
    EngineScript(const EngineScript&) = delete;
    EngineScript& operator=(const EngineScript&) = delete;

    // Prepares the first statement of script[from, to) as the engine reads it and runs it.
    // Returns where the engine stopped reading (after the statement, or after the blanks and
    // comments when there was none), or -1 after an error.
    qsizetype RunFirst(const QString& script, qsizetype from, qsizetype to, ScriptRun& run) {
        const auto* base = reinterpret_cast<const char16_t*>(script.utf16());
        sqlite3_stmt* stmt = nullptr;
        const void* tail = nullptr;
        if (sqlite3_prepare16_v2(db_, base + from, int((to - from) * 2), &stmt, &tail) !=
            SQLITE_OK) {
            run.error = QString::fromUtf8(sqlite3_errmsg(db_));
            return -1;
        }
        const qsizetype end = static_cast<const char16_t*>(tail) - base;
        if (!stmt)
            return end;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        run.ends << end;
        if (sqlite3_finalize(stmt) != SQLITE_OK) {
            run.error = QString::fromUtf8(sqlite3_errmsg(db_));
            return -1;
        }
        return end;
    }

    QStringList Log() {
        QStringList rows;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "select msg from log order by rowid", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

// The engine walks the script itself, statement after statement, as the sqlite3 shell does.
ScriptRun RunByEngine(const QString& script) {
    EngineScript engine;
    ScriptRun run;
    qsizetype from = 0;
    while (from < script.size()) {
        const qsizetype end = engine.RunFirst(script, from, script.size(), run);
        if (end <= from)
            break;
        from = end;
    }
    run.log = engine.Log();
    return run;
}

// The items of ParseSQL run one by one as the driver runs them: each item is prepared once,
// and whatever the engine would read after its first statement is not run.
ScriptRun RunByItems(const QString& script) {
    EngineScript engine;
    ScriptRun run;
    QStringList items;
    ParseSQL(script, items, false);
    qsizetype at = 0;
    for (const QString& item : std::as_const(items)) {
        const qsizetype from = script.indexOf(item, at);
        EXPECT_GE(from, 0) << "an item that is no part of the script";
        if (from < 0)
            break;
        at = from + item.size();
        if (engine.RunFirst(script, from, at, run) < 0)
            break;
    }
    run.log = engine.Log();
    return run;
}

// The statements found one at a time from each statement's end run as the items do.
ScriptRun RunByStatementEnds(const QString& script) {
    EngineScript engine;
    ScriptRun run;
    qsizetype from = 0;
    while (from < script.size()) {
        qsizetype end = StatementEnd(script, from);
        if (end < 0)
            end = script.size();
        EXPECT_GT(end, from);
        if (end <= from || engine.RunFirst(script, from, end, run) < 0)
            break;
        from = end;
    }
    run.log = engine.Log();
    return run;
}

// The items of the byte ranges ParseSQLRanges finds in the text's UTF-8.
QStringList Utf8Items(const QString& script) {
    const QByteArray bytes = script.toUtf8();
    TSQLRanges ranges;
    ParseSQLRanges(QByteArrayView(bytes), ranges, false);
    QStringList items;
    for (const auto& [start, length] : std::as_const(ranges))
        items << QString::fromUtf8(bytes.sliced(start, length));
    return items;
}

TEST(ParseSQLTest, CutsWhereTheEngineEndsStatements) {
    const QString trigger = QStringLiteral(
        "create trigger tr after insert on t begin insert into log values ('fired'); end;\n");
    const QString scripts[] = {
        // A line comment ends at a line feed only: a lone CR does not end it.
        "insert into log values ('a'); -- note\r insert into log values ('hidden');\n"
        "insert into log values ('b');",
        trigger + "insert into t (a) values (1); -- note\r insert into log values ('hidden');\n",
        "insert into log values ('a') -- note\r\n; insert into log values ('b');",
        "insert into log values ('a') -- note\r; insert into log values ('hidden');\n;",
        // Backticks quote names: what they hold is neither a semicolon nor a comment.
        "insert into `lo;g` values (1); insert into log values ('after backtick');",
        "insert into t (`x--y`) values (2); insert into log values ('after dashes');",
        "insert into log select `a``;b` from (select 'q' as `a``;b`); insert into log values "
        "('z');",
        trigger + "insert into t (`x--y`) values (3); insert into log values ('after');",
        "create trigger `t;r` after insert on t begin insert into log values ('b;t'); end;"
        "insert into t (a) values (4);",
        // A trigger ends at "; END ;" only: END as a name inside the body does not end it.
        "create trigger tr after insert on t begin insert into log values (new.end); "
        "delete from log where msg = new.end; end; insert into t (a, \"end\") values (5, 'e');",
        "create trigger tr after insert on t begin insert into log select 1 as end; "
        "insert into log values (case when new.a > 1 then 'big;' else case new.a when 1 "
        "then 'one' end end); end; insert into t (a) values (1); insert into t (a) values (2);",
        // EXPLAIN and a form feed do not hide a trigger.
        "explain create temp trigger tr after insert on t begin insert into log values (1); "
        "end; insert into log values ('explained');",
        "explain query plan create trigger tr after insert on t begin select 1; end; "
        "insert into log values ('planned');",
        "create\ftrigger tr after insert on t begin insert into log values ('ff'); end;\f"
        "insert into t (a) values (6);",
        // Controls: the plain forms.
        "insert into log values ('x;y'); /* ; */ insert into log values (\"msg\"); "
        "insert into [lo;g] values (1);;",
        trigger + "insert into t (a) values (7); -- trailing; comment\n",
    };
    for (const QString& script : scripts) {
        EXPECT_EQ(RunByItems(script), RunByEngine(script)) << script.toStdString();
        EXPECT_EQ(RunByStatementEnds(script), RunByEngine(script)) << script.toStdString();
        // F5 cuts the editor's UTF-8 bytes: the same statements, with a character of each
        // width in a literal before the cut.
        const QString wide = QStringLiteral("insert into log values ('é€😀;');\n") + script;
        EXPECT_EQ(Utf8Items(wide), Split(wide)) << script.toStdString();
    }
}

// A script cut into items and run item by item leaves the same database as the engine
// running the whole script at once.
TEST(ParseSQLTest, ItemsRunLikeTheWholeScript) {
    const QString script = QStringLiteral(
        "-- schema\n"
        "CREATE TABLE t (a INTEGER, b TEXT);\n"
        "CREATE TABLE log (msg TEXT);\n"
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
        "  INSERT INTO log VALUES (CASE WHEN new.a > 1 THEN 'big;' ELSE 'small' END);\n"
        "  INSERT INTO log VALUES ('[x;y]');\n"
        "END;\n"
        "CREATE TEMP TRIGGER tr2 AFTER DELETE ON t BEGIN INSERT INTO log VALUES ('gone'); END;\n"
        "INSERT INTO t VALUES (1, 'a;b'); /* ; */ INSERT INTO t VALUES (2, 'b');\n"
        "DELETE FROM t WHERE a = 1;\n");
    const testsupport::TempDir dir;
    testsupport::SQLiteFile whole(dir.file("whole.db"));
    whole.exec(script);
    testsupport::SQLiteFile items(dir.file("items.db"));
    QStringList list;
    ParseSQL(script, list, false);
    ASSERT_EQ(list.size(), 8); // 7 statements and the final line break
    for (const QString& item : list)
        items.exec(item);
    for (const char* query : {"select * from t", "select * from log"})
        EXPECT_EQ(items.query(query), whole.query(query)) << query;
    EXPECT_EQ(items.query("select * from log").size(), 5);
}

// ---------------------------------------------------------------------------------------------
// Parser cache

TEST(ParserCacheTest, SameTextSameParser) {
    const auto a = GetParser(QStringLiteral("select a from cache_same"));
    const auto b = GetParser(QStringLiteral("select a from cache_same"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetSQLCommand(), stSelect);
    EXPECT_EQ(a->TokenCount(), 4);
    // Case matters: another text, another analysis.
    EXPECT_NE(GetParser(QStringLiteral("SELECT a FROM cache_same")).get(), a.get());
}

// A parser of one's own answers the same questions without being analysed first.
TEST(ParserCacheTest, OwnParserAnalysesOnFirstQuestion) {
    TSQLParser parser;
    parser.SetText(QStringLiteral("select a from own_parser"));
    const TSQLParser& reader = parser;
    EXPECT_EQ(reader.GetTableName(), QStringLiteral("own_parser"));
    EXPECT_EQ(reader.GetSQLCommand(), stSelect);
    parser.SetText(QStringLiteral("delete from other"));
    EXPECT_EQ(reader.GetTableName(), QStringLiteral("other"));
}

TEST(ParserCacheTest, SixtyFifthTextReusesTheOldestSlot) {
    std::vector<std::shared_ptr<const TSQLParser>> parsers;
    std::vector<QString> texts;
    for (int i = 0; i < 65; ++i) {
        texts.push_back(QStringLiteral("select c%1 from cache_rotation").arg(i));
        parsers.push_back(GetParser(texts.back()));
    }
    // The 65th took the slot of the first; the other 63 are still cached.
    for (int i = 1; i < 65; ++i)
        EXPECT_EQ(GetParser(texts[i]).get(), parsers[i].get()) << i;
    const auto again = GetParser(texts[0]);
    EXPECT_NE(again.get(), parsers[0].get());
    // The evicted parser is a snapshot: its holder still reads the text it was given.
    EXPECT_EQ(parsers[0]->Text(), texts[0]);
    EXPECT_EQ(parsers[0]->Tokens(1)->Value(), QStringLiteral("c0"));
    EXPECT_EQ(parsers[0]->GetTableName(), QStringLiteral("cache_rotation"));
}

// The cache serves the user-interface thread, but callers on other threads must not break it.
TEST(ParserCacheTest, ConcurrentCallersGetTheirOwnAnswers) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 400; ++i) {
                const QString table = QStringLiteral("t%1_%2").arg(t).arg(i % 90);
                const QString sql = QStringLiteral("select a, b from %1 order by a").arg(table);
                const auto parser = GetParser(sql);
                if (parser->Text() != sql || parser->GetTableName() != table ||
                    GetTableNameFromSQL(sql) != table || !HasOrderBy(sql))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
