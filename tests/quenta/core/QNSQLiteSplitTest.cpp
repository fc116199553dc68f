/*
 * Tests how ParseSQL cuts a script into statements and how the parser cache serves analysed
 * statements. A text that mentions CREATE and TRIGGER is split token by token, so the semicolons
 * inside a trigger body stay in one item; any other text takes a faster path. The table of split
 * cases covers both paths with quotes, comments, empty statements and stripped semicolons, and one
 * test runs the items against a real SQLite file to compare with running the whole script. The
 * cache tests check that an equal text returns the same analysed parser, that a 65th text evicts
 * the oldest, that an evicted parser still answers, and that several threads can call the cache at
 * once.
 */
#include "quenta/core/QNSQLiteParser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QStringList Split(const QString& text, bool strip = false) {
    // The list starts non-empty, so a case that expects an empty result also checks that earlier
    // contents are removed.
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

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Items) {
    EXPECT_EQ(Split(GetParam().text, GetParam().strip), GetParam().expected);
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
        // An unterminated trigger keeps everything to the end.
        SplitCase{"UnterminatedTrigger",
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2;",
                  false,
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; SELECT 2;"}}),
    [](const auto& info) { return std::string(info.param.name); });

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
    // The eight items are the two tables, the two triggers, three data statements and the final
    // line break; the comment between the inserts goes with the second insert.
    ASSERT_EQ(list.size(), 8); // 7 statements and the final line break
    for (const QString& item : list)
        items.exec(item);
    for (const char* query : {"select * from t", "select * from log"})
        EXPECT_EQ(items.query(query), whole.query(query)) << query;
    // Five log rows: the trigger tr adds two for each of the two inserts, and the delete of row a
    // = 1 fires tr2 once.
    EXPECT_EQ(items.query("select * from log").size(), 5);
}

// ---------------------------------------------------------------------------------------------
// Parser cache

TEST(ParserCacheTest, SameTextSameParser) {
    const auto a = GetParser(QStringLiteral("select a from cache_same"));
    const auto b = GetParser(QStringLiteral("select a from cache_same"));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetSQLCommand(), stSelect);
    // The four tokens are select, a, from and cache_same.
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
    // Setting a new text makes the next question analyse that text again.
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
    // Text 0 was evicted, so asking for it again returns a newly made parser.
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
                // Each thread cycles through 90 tables, 360 distinct texts in all, far more than
                // the 65 of the eviction test, so cached entries are replaced while other threads
                // still read.
                const QString table = QStringLiteral("t%1_%2").arg(t).arg(i % 90);
                const QString sql = QStringLiteral("select a, b from %1 order by a").arg(table);
                const auto parser = GetParser(sql);
                // A wrong text, table name or ORDER BY answer from any thread counts as a failure.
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
