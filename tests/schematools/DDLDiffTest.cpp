/*
 * Tests the line-based DDL comparison. SplitDDLLines cuts script text into lines, and HashLine
 * reduces a line to the form that is actually compared. CompareLines yields TDiffRecord rows
 * holding a kind, a left index and a right index, where -1 marks the side a line is absent from.
 * PairModified merges neighbouring deletions and additions into Modified rows; when given
 * DDLLineObjects lists, it merges only lines of the same object. CountDiff tallies the rows in the
 * order unchanged, modified, added, deleted. NextChange and PreviousChange move the focus over a
 * list of kinds.
 */
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "schematools/UDDLDiff.h"

namespace {

using K = TDiffKind;

TEST(DDLLines, SplitAtEveryKindOfLineBreak) {
    // "\r\n", a lone "\r" and a lone "\n" each end exactly one line; a blank line inside the text
    // is kept as an empty entry, but the final break adds no trailing empty line.
    EXPECT_EQ(SplitDDLLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitDDLLines(QStringLiteral("a;\r\n\r\nb;\r\n")), (QStringList{"a;", "", "b;"}));
    // A null string gives no lines at all, not one empty line.
    EXPECT_TRUE(SplitDDLLines(QString()).isEmpty());
}

TEST(DDLLines, StoredWithCRLFComparesEqualToLF) {
    // The break characters are removed by splitting, so one script stored with CRLF and one with
    // LF give a single Unchanged row.
    const auto records = CompareLines(SplitDDLLines(QStringLiteral("create table t(a);\r\n")),
                                      SplitDDLLines(QStringLiteral("create table t(a);\n")));
    EXPECT_EQ(CountDiff(records), (TDiffCounts{1, 0, 0, 0}));
}

TEST(DDLLines, NormalForm) {
    struct Case {
        const char* line;
        bool ignoreCase, ignoreBlanks;
        const char* expected;
    } cases[] = {
        {"CREATE TABLE t( a )", false, true, "CREATETABLEt(a)"},
        {"Create\tTable", true, true, "createtable"},
        {"Create Table", false, false, "Create Table"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashLine(QString::fromUtf8(c.line), c.ignoreCase, c.ignoreBlanks),
                  QString::fromUtf8(c.expected))
            << c.line;
    // Non-Latin letters stay what they are: "ш" is not "H".
    EXPECT_NE(HashLine(QStringLiteral("t(ш)"), false, false),
              HashLine(QStringLiteral("t(H)"), false, false));
    // Case folding covers Cyrillic as well: "Ш" folds to "ш".
    EXPECT_EQ(HashLine(QStringLiteral("T(Ш)"), true, false), QStringLiteral("t(ш)"));
}

TEST(DDLCompare, NonLatinLinesThatDifferAreModified) {
    // Two lines that differ at the same position come back as one Modified row with both indexes
    // 0, not as a deletion plus an addition.
    const auto records = CompareLines({QStringLiteral("t(ш)")}, {QStringLiteral("t(H)")});
    EXPECT_EQ(records, (std::vector<TDiffRecord>{{K::Modified, 0, 0}}));
}

TEST(DDLCompare, ItselfMatchesEverywhere) {
    const QStringList lines{"create table a(x);", "", "create view v as select 1;"};
    EXPECT_EQ(CountDiff(CompareLines(lines, lines)), (TDiffCounts{3, 0, 0, 0}));
}

TEST(DDLCompare, ColumnAndIndexDifference) {
    const QStringList left{"CREATE TABLE t(a, b);", "", "CREATE INDEX i ON t(a);", ""};
    const QStringList right{"CREATE TABLE t(a, b, c);", ""};
    // Trace: the table lines differ, giving Modified 0,0; the blank lines match, giving Unchanged
    // 1,1; the index line and its blank exist only on the left, so they become Deleted rows with
    // right index -1.
    const auto records = CompareLines(left, right);
    EXPECT_EQ(
        records,
        (std::vector<TDiffRecord>{
            {K::Modified, 0, 0}, {K::Unchanged, 1, 1}, {K::Deleted, 2, -1}, {K::Deleted, 3, -1}}));
}

// Within one unbroken run of changes, the i-th deletion pairs with the i-th addition, taking the
// deletion's left index and the addition's right index; surplus rows keep their kind; the order of
// the two kinds inside the run does not matter; an Unchanged row splits runs.
TEST(DDLCompare, DeletionsFollowedByAdditionsPairUp) {
    using R = TDiffRecord;
    struct Case {
        const char* name;
        std::vector<R> raw, paired;
    } cases[] = {
        {"equal runs",
         {{K::Deleted, 0, -1}, {K::Deleted, 1, -1}, {K::Added, -1, 0}, {K::Added, -1, 1}},
         {{K::Modified, 0, 0}, {K::Modified, 1, 1}}},
        {"more deleted",
         {{K::Deleted, 0, -1}, {K::Deleted, 1, -1}, {K::Added, -1, 0}},
         {{K::Modified, 0, 0}, {K::Deleted, 1, -1}}},
        {"more added",
         {{K::Deleted, 0, -1}, {K::Added, -1, 0}, {K::Added, -1, 1}},
         {{K::Modified, 0, 0}, {K::Added, -1, 1}}},
        {"addition first", {{K::Added, -1, 0}, {K::Deleted, 0, -1}}, {{K::Modified, 0, 0}}},
        {"separated by a match",
         {{K::Deleted, 0, -1}, {K::Unchanged, 1, 0}, {K::Added, -1, 1}},
         {{K::Deleted, 0, -1}, {K::Unchanged, 1, 0}, {K::Added, -1, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PairModified(c.raw), c.paired) << c.name;
}

// The left side shorter than the right: the engine reports the addition before the deletion.
TEST(DDLCompare, AChangedColumnIsModifiedWhicheverSideIsLonger) {
    const QStringList shorter{"CREATE TABLE t(a int);", ""};
    const QStringList longer{"CREATE TABLE t(a text);", "", "CREATE TABLE u(x);", ""};
    // Both directions are run: unswapped, the right side has two extra lines, giving Added 2;
    // swapped, the same lines are Deleted 2; the first row is Modified 0,0 either way.
    for (const bool swap : {false, true}) {
        const QStringList& left = swap ? longer : shorter;
        const QStringList& right = swap ? shorter : longer;
        // The two object lists passed here limit pairing to lines that DDLLineObjects assigns to
        // the same object.
        const auto records = CompareLines(left, right, DDLLineObjects(left), DDLLineObjects(right));
        EXPECT_EQ(CountDiff(records), (TDiffCounts{1, 1, swap ? 0 : 2, swap ? 2 : 0})) << swap;
        EXPECT_EQ(records.front(), (TDiffRecord{K::Modified, 0, 0})) << swap;
    }
}

TEST(DDLCompare, OnlyLinesOfTheSameObjectPairUp) {
    using R = TDiffRecord;
    const QStringList left{"CREATE TABLE a(x);", "", "CREATE INDEX i ON a(x);", ""};
    const QStringList right{"CREATE TABLE a(x);", "", "CREATE VIEW v AS SELECT 1;", ""};
    struct Case {
        const char* name;
        std::vector<R> raw, paired;
    } cases[] = {
        {"different objects stay deleted and added",
         {{K::Unchanged, 0, 0},
          {K::Unchanged, 1, 1},
          {K::Deleted, 2, -1},
          {K::Added, -1, 2},
          {K::Unchanged, 3, 3}},
         {{K::Unchanged, 0, 0},
          {K::Unchanged, 1, 1},
          {K::Deleted, 2, -1},
          {K::Added, -1, 2},
          {K::Unchanged, 3, 3}}},
    };
    // The deleted index line belongs to "i" and the added view line to "v", so the object lists
    // stop them from becoming Modified.
    for (const Case& c : cases)
        EXPECT_EQ(PairModified(c.raw, DDLLineObjects(left), DDLLineObjects(right)), c.paired)
            << c.name;
    // A run holding lines of two objects pairs each with its own, in order.
    const QStringList before{
        "CREATE TABLE [p q]", "(", "  a int", ");", "", "CREATE INDEX main.\"ix\" ON t(a);", ""};
    const QStringList after{"CREATE TABLE [p q]",
                            "(",
                            "  a text",
                            ");",
                            "",
                            "CREATE UNIQUE INDEX IF NOT EXISTS ix ON t(a);",
                            ""};
    // Trace: Added right 2 ("  a text") and Deleted left 2 ("  a int") both belong to "p q", so
    // they pair; Deleted 5 and Added 5 both resolve to "ix", because the "main." prefix, the
    // quotes, UNIQUE and IF NOT EXISTS are not part of the name. That leaves five unchanged rows
    // and two modified rows.
    const std::vector<R> raw{{K::Unchanged, 0, 0}, {K::Unchanged, 1, 1}, {K::Added, -1, 2},
                             {K::Deleted, 2, -1},  {K::Unchanged, 3, 3}, {K::Unchanged, 4, 4},
                             {K::Deleted, 5, -1},  {K::Added, -1, 5},    {K::Unchanged, 6, 6}};
    EXPECT_EQ(CountDiff(PairModified(raw, DDLLineObjects(before), DDLLineObjects(after))),
              (TDiffCounts{5, 2, 0, 0}));
}

TEST(DDLLines, EachLineBelongsToTheObjectItsStatementCreates) {
    const QStringList lines{"CREATE TABLE [Album]",
                            "(",
                            "    [Title] NVARCHAR(160);",
                            "    x",
                            ");",
                            "",
                            "CREATE TRIGGER IF NOT EXISTS \"T\"\"r\" AFTER INSERT ON t BEGIN",
                            "  SELECT 1;",
                            "END;",
                            "",
                            "CREATE VIRTUAL TABLE temp.`f` USING fts5(a);",
                            ""};
    // Each line, the blank line closing a statement included, takes the object of the CREATE
    // statement it follows. Names are lowercased, unbracketed and unquoted, a doubled quote turns
    // into one, and "temp." is dropped; VIRTUAL and IF NOT EXISTS are skipped before the name.
    EXPECT_EQ(DDLLineObjects(lines),
              (QStringList{"album", "album", "album", "album", "album", "album", "t\"r", "t\"r",
                           "t\"r", "t\"r", "f", "f"}));
    // A line before any CREATE statement gets the empty name, and so does the CREATE VIEW line
    // that follows it with no blank line between.
    EXPECT_EQ(DDLLineObjects({"-- none", "CREATE VIEW v AS SELECT 1;"}), (QStringList{"", ""}));
}

TEST(DDLNavigation, NextAndPreviousChanges) {
    // Rows: 0 U, 1 M, 2 M, 3 U, 4 U, 5 A, 6 U. Next skips the rest of the focused change run, so
    // it goes from 1 or 2 to 5. Previous skips it too, so it goes from 2 to 0 (row 0 when nothing
    // changed lies above) and from 3 to 2. Past the last change, Next lands on the last row, so
    // from 5 it goes to 6.
    const std::vector<K> kinds{K::Unchanged, K::Modified, K::Modified, K::Unchanged,
                               K::Unchanged, K::Added,    K::Unchanged};
    struct Case {
        int focused, next, previous;
    } cases[] = {
        {-1, 1, 0}, // nothing focused: from row 0
        {0, 1, 0},  {1, 5, 0}, {2, 5, 0}, {3, 5, 2}, {5, 6, 2}, {6, 6, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextChange(kinds, c.focused), c.next) << c.focused;
        EXPECT_EQ(PreviousChange(kinds, c.focused), c.previous) << c.focused;
    }
    // An empty list has no row to land on, so the result is -1.
    EXPECT_EQ(NextChange({}, 0), -1);
    // No change after the focused one: the last row.
    EXPECT_EQ(NextChange({K::Added, K::Unchanged, K::Unchanged}, 0), 2);
}

} // namespace
