// Results as text over real SQLite files: the cells, the table's lines and its size limit.

#include "workbench/widgets/DataTools.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <memory>

namespace {

class TextTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        file = temp.file(QStringLiteral("test.db"));
    }
    void TearDown() override {
        q.Close();
        db.Close();
    }
    void open(const QString& script, const QString& sql) {
        testsupport::createDatabase(file, script);
        db.SetFileName(file);
        db.Open();
        q.SetDatabase(&db);
        q.SQL().SetText(sql);
        q.Open();
    }
    // count rows of a text of width characters.
    void openWide(int count, int width) {
        open("create table t(s text);"
             "with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
                 QString::number(count) + ") insert into t select printf('%0" +
                 QString::number(width) + "d', i) from n where i > 0;",
             QStringLiteral("select s from t"));
    }

    testsupport::TempDir temp;
    QString file;
    TQNSQLiteDatabase db;
    TQNQuery q;
};

TEST(DataSetData, GrowsToTheRowAndChecksIndexes) {
    TDataSetData data(2);
    data.SetValues(1, 3, QStringLiteral("x"));
    EXPECT_EQ(data.RowCount(), 4);
    EXPECT_EQ(data.GetValues(1, 3), "x");
    EXPECT_EQ(data.GetValues(0, 2), "");
    const std::vector<std::pair<int, int>> bad = {{-1, 0}, {2, 0}, {0, -1}};
    for (const auto& [field, row] : bad) {
        EXPECT_THROW(data.SetValues(field, row, QString()), EAssertionFailed);
        EXPECT_THROW(data.GetValues(field, row), EAssertionFailed);
    }
    EXPECT_THROW(data.GetValues(0, 4), EAssertionFailed);
}

TEST_F(TextTable, CellTexts) {
    open("create table t(n integer primary key, v, pic GRAPHIC, memo MEMO, s TEXT);"
         "insert into t values(1, null, x'89504E47', 'a' || char(10) || 'b', 'x');"
         "insert into t values(2, 5, null, 'a' || char(13, 10) || 'b', 'one' || char(13));"
         "insert into t values(3, 'plain', null, char(10), 'no break');",
         "select * from t");
    const std::vector<std::vector<QString>> expected = {
        {"1", "(null)", "(blob)", "a (more...)", "x"},
        {"2", "5", "(null)", "a (more...)", "one (more...)"},
        {"3", "plain", "(null)", " (more...)", "no break"},
    };
    for (const auto& row : expected) {
        std::vector<QString> texts;
        for (const auto& field : q.Fields())
            texts.push_back(GetFieldAsString(field.get()));
        EXPECT_EQ(texts, row);
        q.Next();
    }
}

TEST_F(TextTable, NumbersRightOthersLeftEachColumnAsWideAsItsWidestText) {
    open("create table t(id integer, name text, price real);"
         "insert into t values(1, 'a', 1.5), (22, null, 10), (3, 'longer name', null);",
         "select * from t");
    QStringList lines;
    DataSetToStrings(&q, lines, {}, 1024 * 1024);
    EXPECT_EQ(lines, (QStringList{
                         "id name         price ",
                         "-- ----------- ------ ",
                         " 1 a              1.5 ",
                         "22 (null)          10 ",
                         " 3 longer name (null) ",
                     }));
    // The dataset stays on its last row, live again.
    EXPECT_TRUE(q.Eof());
    EXPECT_FALSE(q.ControlsDisabled());
}

TEST_F(TextTable, HiddenColumnsAreLeftOutAndAnEmptyResultHasItsHeadings) {
    open("create table t(a text, b text);", "select * from t");
    q.FieldByName("b")->SetVisible(false);
    QStringList lines;
    DataSetToStrings(&q, lines, {}, 1024);
    EXPECT_EQ(lines, (QStringList{"a ", "- "}));
    q.Close();
    DataSetToStrings(&q, lines, {}, 1024);
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(TextTable, ProgressWhileScanningAndGenerating) {
    openWide(700, 3);
    QStringList progress;
    QStringList lines;
    DataSetToStrings(
        &q, lines, [&](const QString& text) { progress << text; }, 1024 * 1024);
    EXPECT_EQ(lines.size(), 702);
    EXPECT_EQ(progress, (QStringList{"Scanning 314 records...", "Scanning 628 records...",
                                     "Generating 0 records...", "Generating 314 records...",
                                     "Generating 628 records...", "Generated 700 records..."}));
}

// The limit holds for the lines as padded, not just for the cell texts: one wide cell widens
// every line.
TEST_F(TextTable, LimitCountsThePaddedLines) {
    struct LimitCase {
        int rows;
        int width;
        qint64 limit;
        bool reached;
    };
    const std::vector<LimitCase> cases = {
        {1100, 1000, 1024 * 1024, true},
        {1000, 1000, 1024 * 1024, false},
        {100, 98, 10000, true},
        {97, 98, 10000, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.limit);
        TearDown();
        QFile::remove(file);
        openWide(c.rows, c.width);
        QStringList lines;
        DataSetToStrings(&q, lines, {}, c.limit);
        qint64 tableSize = 0;
        const qsizetype tableLines = c.reached ? lines.size() - 3 : lines.size();
        for (qsizetype i = 0; i < tableLines; ++i) {
            EXPECT_EQ(lines[i].size(), c.width + 1);
            tableSize += lines[i].size();
        }
        EXPECT_LE(tableSize, c.limit);
        if (c.reached) {
            EXPECT_EQ(lines.mid(lines.size() - 3),
                      (QStringList{"", "",
                                   QStringLiteral("Could not load all records: memory limit of "
                                                  "%1 bytes reached.")
                                       .arg(c.limit)}));
            EXPECT_EQ(tableSize + c.width + 1, (tableSize / (c.width + 1) + 1) * (c.width + 1));
            EXPECT_GT(tableSize + c.width + 1, c.limit); // one more line would not fit
        } else {
            EXPECT_EQ(lines.size(), c.rows + 2);
        }
    }
}

TEST_F(TextTable, AFailedWalkLeavesTheControlsEnabled) {
    openWide(400, 3);
    QStringList lines;
    EXPECT_THROW(
        DataSetToStrings(
            &q, lines, [](const QString&) { throw Exception(QStringLiteral("stopped")); }, 1 << 20),
        Exception);
    EXPECT_FALSE(q.ControlsDisabled());
}

TEST_F(TextTable, MemoShowsTheTableWithTheCaretAtTheStart) {
    openWide(3, 2);
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("old"));
    memo.moveCursor(QTextCursor::End);
    DataSetToMemo(&q, &memo, 1024);
    EXPECT_EQ(memo.toPlainText(), "s  \n-- \n01 \n02 \n03 ");
    EXPECT_EQ(memo.textCursor().position(), 0);
}

} // namespace
