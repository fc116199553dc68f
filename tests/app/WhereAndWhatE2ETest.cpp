// What the window tells a user while browsing and querying, driven as a user does it: where the
// current record is, where a failing statement failed, and what a word typed into the filter
// row finds. Runs offscreen and under a real X server.

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/FLog.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "support/TestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridFilter.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

using namespace userdriver;

namespace {

class WhereAndWhatE2E : public mainwindowtest::TMainWindowFixture {
protected:
    void SetUp() override {
        TMainWindowFixture::SetUp();
        ini.Log = true;
        file = files.file(QStringLiteral("music.db"));
        testsupport::createDatabase(
            file,
            QStringLiteral("create table tracks(id integer primary key, name text, "
                           "genre text collate nocase);"
                           "with recursive c(x) as (select 1 union all select x + 1 from c where "
                           "x < 3503) insert into tracks select x, case x % 100 when 7 then "
                           "'Rock song ' || x when 8 then 'rock song ' || x else 'Track ' || x "
                           "end, case x % 100 when 7 then 'Rock' when 8 then 'ROCK' when 9 then "
                           "'Hard rock' else 'Jazz' end from c;"));
    }

    TKestraneDBGrid& grid() { return *window->DataPage().dbgData; }
    QTableView& view() { return *grid().View(); }
    TfrmSQL& sqlTab() { return *window->BatchArea().GetSQLFrame(); }

    QString file;
};

TEST_F(WhereAndWhatE2E, CtrlEndOnTheDataPageAndTheStatusLineReadsTheLastRecord) {
    Start();
    OpenAndBrowse(file, QStringLiteral("tracks"));
    QLabel* record = window->StatusPanel(1);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {},
                      view().visualRect(view().model()->index(1, 1)).center());
    ASSERT_TRUE(testsupport::waitFor([&] { return grid().DataSet()->RecNo() == 2; }));
    EXPECT_TRUE(record->text().startsWith(QStringLiteral("Record 2 of ")))
        << record->text().toStdString();
    QTest::keyClick(view().viewport(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitFor([&] { return grid().DataSet()->RecNo() == 3503; }));
    EXPECT_EQ(record->text(), QStringLiteral("Record 3503 of 3503"));
    QTest::keyClick(view().viewport(), Qt::Key_Up);
    EXPECT_EQ(record->text(), QStringLiteral("Record 3502 of 3503"));
}

// A script of three statements whose second fails on its second line: the message says the
// line and column, the caret stands there, the statement after it did not run, and the Log
// page lists the failing statement once.
TEST_F(WhereAndWhatE2E, AFailingScriptShowsItsLineAndTheCaretIsThere) {
    Start();
    OpenAndBrowse(file, QStringLiteral("tracks"));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("SQL")));
    QsciScintilla* editor = sqlTab().mmoSQL;
    ASSERT_NO_FATAL_FAILURE(ClickInto(editor));
    const QStringList lines{QStringLiteral("create table notes(n);"), QStringLiteral("select name"),
                            QStringLiteral("from tracks Track Track;"),
                            QStringLiteral("insert into notes values (1);")};
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines[i]);
    }
    ASSERT_EQ(editor->text(), lines.join(QLatin1Char('\n')));
    window->UpdateControls();
    ASSERT_TRUE(window->Actions()[acExecuteSQL]->isEnabled());

    QString message;
    WhenShown answer([] { return ActiveModal<QMessageBox>() != nullptr; },
                     [&message] {
                         auto* box = ActiveModal<QMessageBox>();
                         message = box->text();
                         QTest::keyClick(box, Qt::Key_Return);
                     });
    QTest::keyClick(editor, Qt::Key_F5);
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.Done(); }));
    ASSERT_TRUE(testsupport::waitFor([] { return ActiveModal<QMessageBox>() == nullptr; }));
    EXPECT_TRUE(message.contains(QStringLiteral("near \"Track\": syntax error")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("line 3, column 19"))) << message.toStdString();
    int line = -1, index = -1;
    editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 18);

    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Log")));
    TfrmLog* log = window->frmLog();
    ASSERT_TRUE(testsupport::waitFor([log] { return !log->ControlsDisabled(); }));
    int failed = 0;
    TDataSet* rows = log->tblLog;
    for (rows->First(); !rows->Eof(); rows->Next())
        if (rows->FieldByName(QStringLiteral("SQL"))
                ->AsString()
                .contains(QStringLiteral("from tracks Track Track")))
            ++failed;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(testsupport::SQLiteFile(file).query(QStringLiteral("select count(*) from notes")),
              QStringList{QStringLiteral("0")});
}

// The word is found in the case the column compares in: "name" is a BINARY column, so "Rock"
// leaves out the "rock song" rows; "genre" is a NOCASE column, so "rock" finds "Rock", "ROCK"
// and "Hard rock".
TEST_F(WhereAndWhatE2E, AWordTypedIntoTheFilterBoxFindsTheRows) {
    Start();
    OpenAndBrowse(file, QStringLiteral("tracks"));
    auto cellOf = [this](const QString& name) {
        const int column = int(grid().Model()->ColumnNames().indexOf(name));
        return column >= 0 ? grid().Header()->FilterEditor(column) : nullptr;
    };
    QLineEdit* cell = cellOf(QStringLiteral("name"));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->isVisible());
    EXPECT_FALSE(cell->placeholderText().isEmpty());
    Activate();
    QTest::mouseClick(cell, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([cell] { return cell->hasFocus(); }));
    QTest::keyClicks(cell, QStringLiteral("Rock"));
    TDataSet* rows = grid().DataSet();
    ASSERT_TRUE(testsupport::waitFor([&] { return rows->Active() && rows->Filtered(); }));
    // The grid shows them from the first.
    const int nameColumn = int(grid().Model()->ColumnNames().indexOf(QStringLiteral("name")));
    EXPECT_EQ(view().model()->data(view().model()->index(0, nameColumn)).toString(),
              QStringLiteral("Rock song 7"));
    auto valuesOf = [rows](const QString& name) {
        QStringList values;
        for (rows->First(); !rows->Eof(); rows->Next())
            values << rows->FieldByName(name)->AsString();
        return values;
    };
    const QStringList names = valuesOf(QStringLiteral("name"));
    EXPECT_EQ(names.size(), 35) << names.join(u',').toStdString() << " "
                                << rows->Filter().toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(name.startsWith(QStringLiteral("Rock song "))) << name.toStdString();

    // The word taken out again, and typed in lower case into the NOCASE column.
    QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(cell, Qt::Key_Backspace);
    ASSERT_TRUE(testsupport::waitFor([&] { return !rows->Filtered(); }));
    QLineEdit* genre = cellOf(QStringLiteral("genre"));
    ASSERT_NE(genre, nullptr);
    EXPECT_TRUE(genre->placeholderText().contains(QStringLiteral("any case")))
        << genre->placeholderText().toStdString();
    QTest::mouseClick(genre, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([genre] { return genre->hasFocus(); }));
    QTest::keyClicks(genre, QStringLiteral("rock"));
    ASSERT_TRUE(testsupport::waitFor([&] { return rows->Active() && rows->Filtered(); }));
    const QStringList genres = valuesOf(QStringLiteral("genre"));
    EXPECT_EQ(genres.size(), 3 * 35) << rows->Filter().toStdString();
    EXPECT_EQ(genres.filter(QStringLiteral("Jazz")).size(), 0);
    EXPECT_EQ(genres.filter(QStringLiteral("ROCK")).size(), 35);
    EXPECT_EQ(genres.filter(QStringLiteral("Hard rock")).size(), 35);
}

} // namespace
