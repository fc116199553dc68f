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
            QStringLiteral("create table tracks(id integer primary key, name text);"
                           "with recursive c(x) as (select 1 union all select x + 1 from c where "
                           "x < 3503) insert into tracks select x, case when x % 100 = 7 then "
                           "'Rock song ' || x else 'Track ' || x end from c;"));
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

TEST_F(WhereAndWhatE2E, AWordTypedIntoTheFilterBoxFindsTheRows) {
    Start();
    OpenAndBrowse(file, QStringLiteral("tracks"));
    const int column = int(grid().Model()->ColumnNames().indexOf(QStringLiteral("name")));
    ASSERT_GE(column, 0);
    QLineEdit* cell = grid().Header()->FilterEditor(column);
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
    EXPECT_EQ(view().model()->data(view().model()->index(0, column)).toString(),
              QStringLiteral("Rock song 7"));
    QStringList names;
    for (rows->First(); !rows->Eof(); rows->Next())
        names << rows->FieldByName(QStringLiteral("name"))->AsString();
    EXPECT_EQ(names.size(), 35) << names.join(u',').toStdString() << " "
                                << rows->Filter().toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(name.startsWith(QStringLiteral("Rock song "))) << name.toStdString();
}

} // namespace
