// The schema compare, the statement templates, the Scripting page's results and the Database
// page as a user meets them in the window: menus, keys, clicks and the real dialogs.

// Readable failures for Qt text: declared before GoogleTest sees the types.
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "UserDriver.h"
#include "app/FSCMain.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/ScriptingArea.h"
#include "designers/widgets/FDBProps.h"
#include "platform/db/DataSet.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "schematools/widgets/FDDLDiff.h"
#include "support/TestSupport.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

using namespace userdriver;

namespace {

class ToolsE2E : public mainwindowtest::TMainWindowFixture {
protected:
    // Opens the file by the File menu; the alias it gets.
    QString Open(const QString& file) {
        const int before = tree().model()->rowCount();
        prompter.OpenAnswers << file;
        EXPECT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Open Database")));
        EXPECT_TRUE(testsupport::waitFor([&] { return tree().model()->rowCount() == before + 1; }));
        return tree().GetNodeAlias(tree().model()->index(before, 0));
    }
    // Clicks the object's node in the tree.
    void Select(const QString& alias, const QString& object) {
        tree().expandAll();
        const QModelIndex node =
            object.isEmpty() ? tree().FindNodeByAliasName(alias) : tree().FindNode(alias, object);
        ASSERT_TRUE(node.isValid());
        tree().scrollTo(node);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(node).center());
    }
    QString Status() { return window->StatusPanel(0)->text(); }
    // The captions of the grid's shown columns.
    static QStringList Headers(TKestraneDBGrid& grid) {
        QStringList captions;
        QTableView* view = grid.View();
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                captions << view->model()->headerData(c, Qt::Horizontal).toString();
        return captions;
    }
};

// Two files whose table differs in one column's type, the second with one more table: the
// compare numbers every line in both gutters and shows the column's line as one modified line,
// whichever side is longer.
TEST_F(ToolsE2E, CompareSchemaShowsNumberedAndPairedLines) {
    const QString shorter = files.file(QStringLiteral("short.db3"));
    const QString longer = files.file(QStringLiteral("long.db3"));
    testsupport::createDatabase(shorter, QStringLiteral("create table album(\n"
                                                        "  id integer primary key,\n"
                                                        "  title varchar(10)\n"
                                                        ");"));
    testsupport::createDatabase(longer, QStringLiteral("create table album(\n"
                                                       "  id integer primary key,\n"
                                                       "  title varchar(200)\n"
                                                       ");"
                                                       "create table artist(id, name);"));
    Start();
    Open(shorter);
    Open(longer);
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "longer on the left" : "shorter on the left");
        struct TSeen {
            QString Modified, Added, Deleted;
            QStringList LeftNumbers, RightNumbers;
            bool NumbersInside = true;
            std::vector<TDiffRecord> Records;
            QString ModifiedLeft, ModifiedRight;
        } seen;
        WhenShown compare(
            [] { return ModalOf<TfrmDDLDiff>() != nullptr; },
            [&] {
                auto* dialog = ModalOf<TfrmDDLDiff>();
                // Up to the first alias, Down to the second, on each side as the case wants.
                dialog->cbLeft->setFocus();
                QTest::keyClick(dialog->cbLeft, Qt::Key_Home);
                if (swap)
                    QTest::keyClick(dialog->cbLeft, Qt::Key_End);
                dialog->cbRight->setFocus();
                QTest::keyClick(dialog->cbRight, Qt::Key_Home);
                if (!swap)
                    QTest::keyClick(dialog->cbRight, Qt::Key_End);
                TDDLDiffModel& model = dialog->Model();
                seen.Records = model.Records();
                for (int row = 0; row < model.rowCount(); ++row) {
                    seen.LeftNumbers
                        << model.index(row, TDDLDiffModel::colLeftNumber).data().toString();
                    seen.RightNumbers
                        << model.index(row, TDDLDiffModel::colRightNumber).data().toString();
                    if (seen.Records[std::size_t(row)].Kind == TDiffKind::Modified) {
                        seen.ModifiedLeft =
                            model.index(row, TDDLDiffModel::colLeftText).data().toString();
                        seen.ModifiedRight =
                            model.index(row, TDDLDiffModel::colRightText).data().toString();
                    }
                }
                // Each gutter's numbers lie inside it, at a width they fit in.
                const std::pair<QTableView*, int> gutters[] = {
                    {dialog->grdLeftGutter, TDDLDiffModel::colLeftNumber},
                    {dialog->grdRightGutter, TDDLDiffModel::colRightNumber}};
                for (const auto& [grid, column] : gutters) {
                    const QRect cell = grid->visualRect(model.index(0, column));
                    const QRect inside = grid->viewport()->rect();
                    const int wanted = grid->fontMetrics().horizontalAdvance(QStringLiteral("99"));
                    if (!(cell.width() >= wanted && inside.contains(cell.topLeft()) &&
                          cell.right() <= inside.right()))
                        seen.NumbersInside = false;
                }
                seen.Modified = dialog->stModified->text();
                seen.Added = dialog->stAdded->text();
                seen.Deleted = dialog->stDeleted->text();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("Tools"), QStringLiteral("Compare Schema")));
        ASSERT_TRUE(testsupport::waitFor([&] { return compare.Done(); }));
        ASSERT_TRUE(testsupport::waitFor([] { return ActiveModal<QDialog>() == nullptr; }));
        EXPECT_TRUE(seen.NumbersInside);
        EXPECT_EQ(seen.Modified, QStringLiteral(" Modified: 1"));
        // The second table's statement and the empty lines after it.
        EXPECT_EQ(seen.Added, swap ? QStringLiteral(" Added: 0") : QStringLiteral(" Added: 3"));
        EXPECT_EQ(seen.Deleted,
                  swap ? QStringLiteral(" Deleted: 3") : QStringLiteral(" Deleted: 0"));
        const QString narrow = QStringLiteral("  title varchar(10)");
        const QString wide = QStringLiteral("  title varchar(200)");
        EXPECT_EQ(seen.ModifiedLeft, swap ? wide : narrow);
        EXPECT_EQ(seen.ModifiedRight, swap ? narrow : wide);
        // Line numbers from 1 on both sides, blank where a side has no line.
        ASSERT_FALSE(seen.LeftNumbers.isEmpty());
        EXPECT_EQ(seen.LeftNumbers.first(), QStringLiteral("1"));
        EXPECT_EQ(seen.RightNumbers.first(), QStringLiteral("1"));
        for (int row = 0; row < seen.LeftNumbers.size(); ++row) {
            const TDiffRecord& record = seen.Records[std::size_t(row)];
            EXPECT_EQ(seen.LeftNumbers[row],
                      record.Left < 0 ? QString() : QString::number(record.Left + 1));
            EXPECT_EQ(seen.RightNumbers[row],
                      record.Right < 0 ? QString() : QString::number(record.Right + 1));
        }
    }
}

// The SQL menu's templates of a table browsed on the Data page, whose first columns are the
// record numbers and the hidden row id: neither is a column of the statements.
TEST_F(ToolsE2E, TemplatesOfTheBrowsedTableLeaveOutHiddenAndCalculatedColumns) {
    const QString file = files.file(QStringLiteral("media.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table [MediaType]([MediaTypeId] integer not null, "
                             "[Name] nvarchar(120), "
                             "constraint [PK_MediaType] primary key ([MediaTypeId]));"
                             "insert into MediaType values (1, 'MPEG audio file');"));
    Start();
    const QString alias = Open(file);
    Select(alias, QStringLiteral("MediaType"));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
    TKestraneDBGrid& grid = *window->DataPage().dbgData;
    ASSERT_TRUE(testsupport::waitFor([&] {
        TDataSet* rows = grid.DataSet();
        return rows && rows->Active() && grid.View()->model()->rowCount() > 0;
    }));
    // The fault needs the row id behind another column; the record numbers put it there.
    ASSERT_GE(grid.DataSet()->FieldCount(), 4);
    ASSERT_NE(grid.DataSet()->Fields()[0]->FieldKind(), fkData);
    struct Case {
        const char* caption;
        const char* expected;
    } cases[] = {
        {"INSERT", "INSERT\r\nINTO\r\n  [MediaType](\r\n    [MediaTypeId],\r\n    [Name])\r\n"
                   "VALUES(\r\n    0,\r\n    '');\r\n"},
        {"DELETE", "DELETE\r\nFROM\r\n  [MediaType]\r\nWHERE\r\n  [MediaTypeId] = 0\r\n"
                   "  AND [Name] = '';\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QApplication::clipboard()->clear();
        window->UpdateControls();
        ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("SQL"), QLatin1String(c.caption)));
        ASSERT_TRUE(
            testsupport::waitFor([] { return !QApplication::clipboard()->text().isEmpty(); }));
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.expected));
    }
}

// A Pascal script shows an editable query's rows: the Data tab shows the query's columns and
// not the row id it selects for itself, and the status line tells the run's time.
TEST_F(ToolsE2E, ScriptResultsShowTheQuerysColumnsAndTheRunsTime) {
    const QString file = files.file(QStringLiteral("tracks.db3"));
    testsupport::createDatabase(
        file, QStringLiteral("create table [Track]([TrackId] integer not null, [Name] text, "
                             "constraint [PK_Track] primary key ([TrackId]));"
                             "insert into Track values (1, 'For Those About To Rock'), "
                             "(2, 'Balls to the Wall');"));
    Start();
    const QString alias = Open(file);
    // The table browsed first: the run's refresh reads its rows again.
    Select(alias, QStringLiteral("Track"));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Data")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return window->DataPage().dbgData->View()->model()->rowCount() == 2; }));
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Scripting")));
    TScriptingArea& page = window->Scripting();
    // The language box from the keyboard; the script typed into the editor.
    Activate();
    page.cbLanguage->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testsupport::waitFor([&] { return page.cbLanguage->hasFocus(); }));
    QTest::keyClick(page.cbLanguage, Qt::Key_End);
    ASSERT_EQ(page.cbLanguage->currentText(), QStringLiteral("Pascal"));
    QsciScintilla* editor = page.mmoScript;
    ASSERT_NO_FATAL_FAILURE(ClickInto(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    const QString script = QStringLiteral(
        "var Q: TSQLiteQuery; begin Q := TSQLiteQuery.Create(nil); "
        "Q.Database := GetCurrentDatabase; Q.SQL := 'select Name from Track'; Q.Open; "
        "DisplayData(Q); Q.Free; end.");
    QTest::keyClicks(editor, script);
    ASSERT_EQ(editor->text(), script);
    window->UpdateControls();
    QTest::mouseClick(page.btnExecuteScript, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return !window->CanAbort(); }));
    EXPECT_TRUE(page.mmoScriptingOutput->toPlainText().isEmpty())
        << page.mmoScriptingOutput->toPlainText().toStdString();
    ASSERT_TRUE(ClickTab(*page.pcScripting, QStringLiteral("Data")));
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return page.dbgScriptingData->View()->model()->rowCount() == 2; }));
    EXPECT_EQ(Headers(*page.dbgScriptingData), (QStringList{"Name"}));
    // Whatever the window did after the run meanwhile, the status keeps the run's end.
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Script executed in ")))
        << Status().toStdString();
}

// File > Close All Databases, confirmed in the real message box: the Database page no longer
// shows the closed file or its pragmas.
TEST_F(ToolsE2E, TheDatabasePageIsEmptyAfterCloseAll) {
    const QString file = files.file(QStringLiteral("props.db3"));
    testsupport::createDatabase(file, QStringLiteral("create table t(a);"));
    Start();
    const QString alias = Open(file);
    Select(alias, QString());
    ASSERT_TRUE(ClickTab(*window->pcMain(), QStringLiteral("Database")));
    TfrmDBProps* frame = window->DatabasePages().frmDBProps();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return frame->dbgDBProps->View()->model()->rowCount() > 0; }));
    ASSERT_EQ(frame->dbgDatabases->View()->model()->rowCount(), 1);

    QString question;
    WhenShown confirm([] { return ModalOf<QMessageBox>() != nullptr; },
                      [&] {
                          auto* box = ModalOf<QMessageBox>();
                          question = box->text();
                          QTest::keyClick(box, Qt::Key_Return);
                      });
    ASSERT_TRUE(ChooseMenu(*window, QStringLiteral("File"), QStringLiteral("Close All Databases")));
    ASSERT_TRUE(testsupport::waitFor([&] { return confirm.Done(); }));
    EXPECT_EQ(question, QStringLiteral("Close all databases?"));
    ASSERT_TRUE(testsupport::waitFor([this] { return tree().model()->rowCount() == 0; }));
    ASSERT_TRUE(testsupport::waitFor([&] {
        return frame->lblStatus->text() == QLatin1String("No database");
    })) << frame->lblStatus->text().toStdString()
        << " " << Status().toStdString();
    EXPECT_TRUE(
        testsupport::waitFor([&] { return frame->dbgDBProps->View()->model()->rowCount() == 0; }));
    EXPECT_EQ(frame->dbgDBProps->View()->model()->rowCount(), 0);
    EXPECT_EQ(frame->dbgDatabases->View()->model()->rowCount(), 0);
}

} // namespace
