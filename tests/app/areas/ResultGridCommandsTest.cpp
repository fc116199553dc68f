/*
 * Tests the result-grid commands and the grids they drive. They cover editing while scrolling
 * through windowed rows, setting cells and deleting records under a savepoint, the popup menu's
 * state, the settings switches, the text and XML exports, opening the record editor, and the
 * record-count panel. The ResultGrids fixture extends DataPage with a way to reach the window's
 * command object and the Data page's grid. GridsInUse also opens the file as the current database,
 * shows the window, and adds helpers that run SQL in a tab, focus a widget and close modal windows
 * from a timer. Most tests create tables through the separate `file` connection, Show an object on
 * the Data page, select or move, run a command, then check both the database through `file` and
 * the grid's data set.
 */
#include "DataPageFixture.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/GridRows.h"
#include "app/areas/OptionsArea.h"
#include "app/areas/ResultGridCommands.h"
#include "exchange/UExportToExcel.h"
#include "exchange/widgets/FTextExport.h"
#include "platform/db/Fields.h"
#include "platform/widgets/DBControls.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "support/Eventually.h"
#include "workbench/DebuggerCheck.h"
#include "workbench/widgets/FPickFields.h"
#include "workbench/widgets/FRecordEditor.h"
#include "workbench/widgets/GridOrder.h"
#include "workbench/widgets/GridSelection.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridFilter.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

using namespace maintest;

// Gives each test the window's result-grid commands, the Data page's grid, and a way to build a
// record selection without mouse clicks.
class ResultGrids : public DataPage {
protected:
    TResultGridCommands& commands() { return window->ResultGrids(); }
    TKestraneDBGrid* grid() { return page().dbgData; }
    // Selects records first..last of the Data page's grid and gives it the focus.
    void SelectRecords(int first, int last) {
        // The selection is cleared first, so the range given replaces any selection left by an
        // earlier case instead of adding to it.
        grid()->ClearSelection();
        for (int recNo = first; recNo <= last; ++recNo)
            const_cast<TRecordSelection&>(grid()->Selection()).Select(recNo, recNo);
        // The commands act on FPopupGrid, so pointing it at the Data page's grid makes the command
        // calls that follow work on that grid.
        commands().FPopupGrid = grid();
    }
};

// Editing on the Data page while moving through 600 rows in 128-row windows: each row is shown
// once, in the order the page had when it opened, whatever the edit and whether a transaction
// is open. Rows the page changed stay where they were shown.
TEST_F(ResultGrids, EditingWhileScrollingShowsEveryRowOnce) {
    // Unlock calls the window's unlock timer handler between moves; its trace name says the
    // handles are reset between windows.
    enum TEdit { SortColumn, SortColumnInTransaction, BeginAfterOpen, SetCells, Delete, Unlock };
    const char* const editNames[] = {"sort column",      "sort column in a transaction",
                                     "BEGIN after open", "set cells",
                                     "delete",           "handles reset between windows"};
    // With a 128-row buffer the 600 rows span five windows (600 / 128 = 4.7), so the walk crosses
    // four window boundaries.
    SetDataBufferSize(128);
    // An empty order keeps the rows in id order; "si" sorts on the indexed text column and "su" on
    // the unindexed one.
    for (const char* order : {"", "si", "su"}) { // row id, indexed, unindexed
        for (TEdit edit :
             {SortColumn, SortColumnInTransaction, BeginAfterOpen, SetCells, Delete, Unlock}) {
            // The edited column is the sort column when there is one; with no sort the edits go to
            // su, which does not affect the id order.
            const QString column = *order ? QLatin1String(order) : QStringLiteral("su");
            SCOPED_TRACE(std::string(*order ? order : "rowid") + ", " + editNames[edit]);
            // Ties in both text columns.
            for (const char* sql :
                 {"drop table if exists w",
                  "create table w(id integer primary key, si text, su text)",
                  "create index w_si on w(si)",
                  "with recursive c(i) as (select 1 union all select i + 1 from c where i < 600)"
                  " insert into w select i, printf('%03d', (i * 7) % 200),"
                  " printf('%03d', (i * 7) % 200) from c"})
                database->Execute(QLatin1String(sql));
            // Read through `file` before any edit, this is the order the page must keep. Each
            // value (i * 7) % 200 occurs three times in 600 rows, because 7 and 200 share no
            // factor, so the id breaks ties: "007" is held by ids 1, 201 and 401.
            const QStringList expected =
                file->query(*order ? QStringLiteral("select id from w order by %1, id").arg(column)
                                   : QStringLiteral("select id from w order by id"));
            // SetCells runs inside a transaction that is open before the page opens.
            // BeginAfterOpen starts its own transaction at the first edit instead.
            const bool inTransaction = edit == SortColumnInTransaction || edit == SetCells;
            if (inTransaction)
                database->BeginTransaction();
            Show(itTable, QStringLiteral("w"));
            if (*order) {
                const int index = int(grid()->Model()->ColumnNames().indexOf(column));
                ASSERT_GE(index, 0);
                // Sorts on the chosen column and applies the sort to the grid. The expected list
                // assumes ascending order with ties broken by id.
                grid()->Model()->CycleSort(index, false);
                SortGrid(grid());
            }
            TDataSet* ds = shown();
            // With cell select on, setting cells touches only the current column of the selected
            // records, not every data column.
            commands().SetCellSelect(true);
            QStringList seen, deleted;
            int i = 0;
            // The 700 cap ends the walk if rows keep repeating, so the comparison below reports
            // the repeat instead of the test hanging.
            for (ds->First(); !ds->Eof() && seen.size() <= 700; ++i) {
                seen << ds->FieldByName(QStringLiteral("id"))->AsString();
                // Only every fifth visit is edited, starting at the third (i = 2, 7, 12, …), which
                // makes 120 edits over 600 rows.
                if (i % 5 != 2) {
                    ds->Next();
                    continue;
                }
                switch (edit) {
                case BeginAfterOpen:
                    // Opens the transaction only at the first edit, after the data set is already
                    // open, then makes the same edit as SortColumn.
                    if (!database->GetInTransaction())
                        database->BeginTransaction();
                    [[fallthrough]];
                case SortColumn:
                case SortColumnInTransaction:
                    // Moves the row to the end of the order.
                    ds->Edit();
                    // "999" sorts after every value from "000" to "199", so a re-sort would send
                    // this row to the end; the walk must not meet it again.
                    ds->FieldByName(column)->SetAsString(QStringLiteral("999"));
                    ds->Post();
                    ds->Next();
                    break;
                case SetCells: {
                    // Moves the row to the start of the order.
                    const int index = int(grid()->Model()->ColumnNames().indexOf(column));
                    // Makes column s of row 0 current so that, with cell select, the command's
                    // selected field is the edited column.
                    grid()->View()->setCurrentIndex(grid()->Model()->index(0, index));
                    SelectRecords(ds->RecNo(), ds->RecNo());
                    // Puts the data set back on the edited record before stepping on, so the walk
                    // continues from it whichever record the command leaves current.
                    const int recNo = ds->RecNo();
                    // "000" sorts before every other value, so a re-sort would move this row to
                    // the start, where it has already been seen.
                    commands().SetSelectedCellsToValue(Variant(QStringLiteral("000")));
                    ds->SetRecNo(recNo);
                    ds->Next();
                    break;
                }
                case Delete:
                    // The current row is the one just added to seen, so its id is remembered for
                    // the backward check.
                    deleted << seen.last();
                    ds->Delete(); // the next row becomes current
                    break;
                case Unlock:
                    // Runs the unlock timer's handler between moves, so the walk must carry on
                    // across whatever it resets.
                    window->tmUnlockTimer();
                    ds->Next();
                    break;
                }
            }
            // Each row is expected once, in the opening order, even though the edits would reorder
            // a re-read result.
            EXPECT_EQ(seen, expected);
            // Back from the end: the rows where they were shown, the deleted ones gone.
            QStringList back;
            // Walks back from the last row, prepending so that `back` reads in forward order; the
            // same 700 cap guards against repeats.
            for (ds->Last(); !ds->Bof() && back.size() <= 700; ds->Prior())
                back.prepend(ds->FieldByName(QStringLiteral("id"))->AsString());
            // The backward walk should match the forward order with only the deleted ids taken
            // out.
            QStringList kept = expected;
            for (const QString& id : deleted)
                kept.removeOne(id);
            EXPECT_EQ(back, kept);
            // Ends any open transaction, so the next combination starts outside a transaction
            // before it drops and recreates w.
            if (database->GetInTransaction())
                database->Rollback();
            // Closes the data set so the next Show opens w afresh with the new sort.
            ds->Close();
        }
    }
}

// The sheet name is the single table read, with characters a sheet name cannot hold removed and
// cut to 31 characters. For example, "a/b[1]" loses "/", "[" and "]" to become "ab1", and the
// 36-character name keeps its first 31 characters, ending in "01234".
TEST_F(ResultGrids, TheWorksheetNameIsTheOneTableReadAndAValidSheetName) {
    file->exec(QStringLiteral("create table \"a/b[1]\" (x); create table \"x:y'\" (x);"
                              "create table [abcdefghijklmnopqrstuvwxyz0123456789] (x);"));
    const struct {
        int ItemType;
        const char* Object;
        const char* Sheet;
    } cases[] = {
        {itTable, "t", "t"},
        {itTable, "\"a/b[1]\"", "ab1"},
        {itTable, "\"x:y'\"", "xy"},
        {itTable, "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
        {itView, "v", "v"},
    };
    for (const auto& c : cases) {
        Show(c.ItemType, QString::fromUtf8(c.Object));
        EXPECT_EQ(ChooseDataSetName(shown()), QString::fromUtf8(c.Sheet)) << c.Object;
    }
    // A query read from two tables has no single table to name the sheet after, so the name is
    // empty.
    TQNQuery twoTables;
    twoTables.SetDatabase(database);
    twoTables.SQL().SetText(QStringLiteral("select * from t, u"));
    EXPECT_EQ(ChooseDataSetName(&twoTables), QString());
}

TEST_F(ResultGrids, SetCellsUndoesEveryRowWhenOneFails) {
    // The trigger aborts any update of the row with n = 3, so setting cells over records 1 to 5
    // fails partway through.
    file->exec(QStringLiteral("create trigger f before update on t when old.n = 3 "
                              "begin select raise(abort, 'row 3 refused'); end;"));
    const struct {
        const char* Name;
        bool InTransaction;
    } cases[] = {{"outside a transaction", false}, {"inside a transaction", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Show(itTable, QStringLiteral("t"));
        if (c.InTransaction) {
            database->Execute(QStringLiteral("begin"));
            // Work done in the transaction before the command, which must outlive the command's
            // failure.
            database->Execute(QStringLiteral("update u set a = 'before'"));
        }
        SelectRecords(1, 5);
        // Five bookmarks, one for each selected record. The command gets them together with the
        // field list {"s"} and the null value.
        const std::vector<TBookmark> bookmarks = GetSelectedBookmarks(grid());
        ASSERT_EQ(bookmarks.size(), 5u);
        EXPECT_ANY_THROW(
            SetGridCellsToValue(grid(), {QStringLiteral("s")}, bookmarks, Variant::null()));
        // A failure leaves the transaction state as it found it: still open if one was open, none
        // started otherwise. No savepoint is left behind.
        EXPECT_EQ(database->GetInTransaction(), c.InTransaction);
        EXPECT_EQ(database->GetSavepointCount(), 0);
        if (c.InTransaction) {
            // While the transaction is open, `file`'s connection still sees the old values of u.
            EXPECT_EQ(file->scalar(QStringLiteral("select count(*) from u where a = 'before'")),
                      QStringLiteral("0"))
                << "other connections see nothing yet";
            database->Execute(QStringLiteral("commit"));
            // After the commit the earlier update of u is present, so the failure undid only the
            // command's own work.
            EXPECT_EQ(file->scalar(QStringLiteral("select a from u")), QStringLiteral("before"))
                << "the work before the savepoint stays";
        }
        // No row of t has a null s, so every row updated before the refused one was undone.
        EXPECT_EQ(file->scalar(QStringLiteral("select count(*) from t where s is null")),
                  QStringLiteral("0"));
        shown()->First();
        // The grid's data set shows the undone values, not the nulls it tried to write.
        EXPECT_FALSE(shown()->FieldByName(QStringLiteral("s"))->IsNull())
            << "the grid shows the rows as they are";
    }
}

TEST_F(ResultGrids, SetCellsInAnotherDatabasesGridUndoesOnThatGridsConnection) {
    // A second database file whose w has three rows and the same refusing trigger on n = 3.
    testsupport::SQLiteFile other(dir.file(QStringLiteral("other.db")));
    other.exec(QStringLiteral("create table w(n integer primary key, s text);"
                              "insert into w values (1, 'a'), (2, 'b'), (3, 'c');"
                              "create trigger f before update on w when old.n = 3 "
                              "begin select raise(abort, 'row 3 refused'); end;"));
    // Opened under the alias "o" alongside the current database.
    TQNSQLiteDatabase* second = databases.Open(other.fileName(), QStringLiteral("o"));
    // The page's database is the current one, inside a transaction of its own.
    Show(itTable, QStringLiteral("t"));
    // Keeps the current database in a transaction, so any leak of the command's savepoint onto it
    // would show.
    database->Execute(QStringLiteral("begin"));
    TQNTable table;
    table.SetDatabase(second);
    table.SetTableName(QStringLiteral("w"));
    table.Open();
    TDataSource source;
    source.SetDataSet(&table);
    TKestraneDBGrid sqlGrid;
    sqlGrid.SetDataSource(&source);
    // Selects all three rows, so the update reaches the refused row 3.
    sqlGrid.SelectAll();
    EXPECT_ANY_THROW(SetGridCellsToValue(&sqlGrid, {QStringLiteral("s")},
                                         GetSelectedBookmarks(&sqlGrid), Variant::null()));
    // No row of the other file was changed, and its connection is left without a transaction.
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from w where s is null")),
              QStringLiteral("0"));
    EXPECT_FALSE(second->GetInTransaction());
    EXPECT_TRUE(database->GetInTransaction()) << "the current database is not touched";
    EXPECT_EQ(database->GetSavepointCount(), 0);
    // Ends the test's own transaction on the current database.
    database->Execute(QStringLiteral("rollback"));
    // Unhooks the grid from the local data source before the locals are destroyed.
    sqlGrid.SetDataSource(nullptr);
}

TEST_F(ResultGrids, SetCellsToNullSetsTheSelectedDataCellsOnly) {
    // Shows the record-number column, which must not count as a selected data field.
    dm.FShowRecordNumbers = true;
    Show(itTable, QStringLiteral("t"));
    // In row selection the selected fields are every data column; the record-number column is left
    // out.
    commands().SetCellSelect(false);
    EXPECT_EQ(GetSelectedFieldNames(grid()), (QStringList{"n", "s", "m"}))
        << "the record number is no data";

    commands().SetCellSelect(true);
    // Cell select switches the view to selecting single items, so the selected fields come from
    // the current column only.
    EXPECT_EQ(grid()->View()->selectionBehavior(), QAbstractItemView::SelectItems);
    const int column = int(grid()->Model()->ColumnNames().indexOf(QStringLiteral("s")));
    grid()->View()->setCurrentIndex(grid()->Model()->index(0, column));
    // Records 2 and 3 with s current, so only those two cells change.
    SelectRecords(2, 3);
    EXPECT_EQ(GetSelectedFieldNames(grid()), (QStringList{"s"}));
    commands().SetSelectedCellsToValue(Variant::null());
    EXPECT_EQ(file->query(QStringLiteral("select n from t where s is null")),
              (QStringList{"2", "3"}));
    // The command's savepoint is released once it finishes.
    EXPECT_EQ(database->GetSavepointCount(), 0);

    // A typed value: the text is remembered for the next time.
    prompter.AnswerText(QStringLiteral("v"));
    commands().acSetCellsToValueExecute();
    EXPECT_EQ(file->query(QStringLiteral("select n from t where s = 'v'")),
              (QStringList{"2", "3"}));
    EXPECT_EQ(commands().FLastSetCellValue, QStringLiteral("v"));
}

TEST_F(ResultGrids, DeleteRecordsAsksAsTheSelectionCalls) {
    Show(itTable, QStringLiteral("t"));
    // Table t starts with 10 rows, as the "no" case shows. Answering yes for one record leaves 9,
    // and deleting records 2 to 4 leaves 6. The question is singular or plural by the number of
    // records selected.
    const struct {
        const char* Name;
        int First, Last;
        TModalResult Answer;
        const char* Question;
        const char* Left;
    } cases[] = {
        {"one record, no", 1, 1, mrNo, "Delete selected record?", "10"},
        {"one record, yes", 1, 1, mrYes, "Delete selected record?", "9"},
        {"several records", 2, 4, mrYes, "Delete selected records?", "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        shown()->First();
        SelectRecords(c.First, c.Last);
        // The prompt count is taken before the call, so only the question from this call is
        // counted.
        const int asked = int(prompter.Calls().size());
        prompter.AnswerMessage(c.Answer);
        commands().DeleteDataRecords(grid());
        ASSERT_EQ(prompter.Calls().size(), asked + 1);
        EXPECT_EQ(prompter.Calls().last().Text, QString::fromUtf8(c.Question));
        EXPECT_EQ(file->scalar(QStringLiteral("select count(*) from t")),
                  QString::fromUtf8(c.Left));
    }

    // An empty table asks nothing.
    Show(itTable, QStringLiteral("u"));
    file->exec(QStringLiteral("delete from u"));
    // The rows were deleted through `file`, so the page is refreshed to show u as empty before the
    // command runs.
    page().RefreshData();
    const int asked = int(prompter.Calls().size());
    commands().DeleteDataRecords(grid());
    // With no records there is nothing to confirm, so no question is asked.
    EXPECT_EQ(prompter.Calls().size(), asked);
}

TEST_F(ResultGrids, TheNavigatorsDeleteButtonUsesTheGridsConfirmationAndSavepoint) {
    Show(itTable, QStringLiteral("t"));
    shown()->First();
    // With nothing selected, the navigator's delete acts on the current record only: one question
    // and one row fewer, from 10 to 9.
    grid()->ClearSelection();
    prompter.AnswerMessage(mrYes);
    page().dbnData->Click(TDBNavigator::nbDelete);
    EXPECT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(file->scalar(QStringLiteral("select count(*) from t")), QStringLiteral("9"));
    // The deletion runs under a savepoint that is released afterwards.
    EXPECT_EQ(database->GetSavepointCount(), 0);
}

TEST_F(ResultGrids, ThePopupOffersWhatTheFieldUnderThePointerAllows) {
    Show(itTable, QStringLiteral("t"));
    // The grid is given a size and shown, so the cell has a real rectangle to point at.
    grid()->resize(600, 300);
    grid()->show();
    QTableView* view = grid()->View();
    const int column = int(grid()->Model()->ColumnNames().indexOf(QStringLiteral("m")));
    const QRect cell = view->visualRect(grid()->Model()->index(0, column));
    // A move with no button over the first cell of column m records m as the field under the
    // pointer, which the popup then uses.
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()),
                     QPointF(view->viewport()->mapToGlobal(cell.center())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);

    for (const bool cellSelect : {false, true}) {
        commands().SetCellSelect(cellSelect);
        // Prepares the menu for this grid. Setting cells to null is offered only with cell select,
        // while the other items follow m being a text memo.
        commands().pmDataPopup(grid());
        ASSERT_NE(commands().FSelectedField, nullptr);
        EXPECT_EQ(commands().FSelectedField->FieldName(), QStringLiteral("m"));
        EXPECT_EQ(commands().acSetCellsToNull->isEnabled(), cellSelect);
        EXPECT_TRUE(commands().miSetToNull->isEnabled());
        EXPECT_TRUE(commands().miTextEditor->isEnabled());
        EXPECT_FALSE(commands().miImageEditor->isEnabled()) << "a memo is text";
        // One current record gives the singular "record" in the delete item's text.
        EXPECT_EQ(commands().miDeleteRecord->text(), QStringLiteral("Delete selected record"));
    }
    shown()->First();
    // Sets the current record's m to null; the Post writes it, so exactly one row has a null m.
    commands().miSetToNullClick();
    shown()->Post();
    EXPECT_EQ(file->scalar(QStringLiteral("select count(*) from t where m is null")),
              QStringLiteral("1"));
}

TEST_F(ResultGrids, SwitchesReachTheSettingsAndThePage) {
    Show(itTable, QStringLiteral("u"));
    // Showing results as text stores the setting and replaces the grid with a memo; the memo's
    // text contains u's column x.
    commands().acResultsAsText->trigger();
    EXPECT_TRUE(window->SettingsArea().Values().ResultsAsText);
    EXPECT_TRUE(page().mmoTableResults->isVisibleTo(page().Page()));
    EXPECT_TRUE(page().mmoTableResults->toPlainText().contains(QStringLiteral("x")));
    // Turning the switch off again stores that and brings the grid back into view.
    commands().acResultsAsText->trigger();
    EXPECT_FALSE(window->SettingsArea().Values().ResultsAsText);
    EXPECT_TRUE(grid()->isVisibleTo(page().Page()));

    // The auto-height switch stores its checked state and turns the grid's word wrap on or off to
    // match.
    commands().acCellAutoHeight->trigger();
    EXPECT_EQ(window->SettingsArea().Values().CellAutoHeight,
              commands().acCellAutoHeight->isChecked());
    EXPECT_EQ(grid()->View()->wordWrap(), commands().acCellAutoHeight->isChecked());

    const QSize before = window->size();
    commands().acSetWindowSize->trigger();
    // The window is resized to 800 by 600 only when the program runs under a debugger; otherwise
    // its size stays as it was.
    EXPECT_EQ(window->size(), UnderDebugger() ? QSize(800, 600) : before);
}

TEST_F(ResultGrids, TheTextExportStartsFromAndRemembersTheLastFileAndDelimiter) {
    Show(itTable, QStringLiteral("t"));
    // Makes the Data page's data set the one the export asks for. The hook captures `this`, so it
    // is removed once the export is done.
    GlobalData().OnGetCurrentDataSet = [this](TGlobalData*, TDataSet*& dataSet) {
        dataSet = shown();
    };
    TAppSettings& settings = window->SettingsArea().Values();
    // The last folder, file and delimiter are seeded, so the dialog must start from them.
    settings.LastDirectories[LastTextFileIndex] = dir.path();
    settings.LastFiles[LastTextFileIndex] = QStringLiteral("old.csv");
    settings.LastDelimiter = QStringLiteral(";");
    // Replaces running the text export dialog with a call to Answer, which checks the dialog's
    // starting values and then fills in new ones.
    struct TTextExportAnswer final : TAnswers<ITextExportDialog> {
        using TAnswers::TAnswers;
        std::function<void(TfrmTextExport& dialog)> Answer;
        void ExecTextExport(TfrmTextExport& dialog) override { Answer(dialog); }
    } textExport(*window, commands().TextExportDialog());
    textExport.Answer = [&](TfrmTextExport& dialog) {
        EXPECT_EQ(dialog.TextDataPath(), dir.path());
        EXPECT_EQ(dialog.Delimiter(), QLatin1Char(';'));
        EXPECT_EQ(dialog.DataSetName(), QStringLiteral("t"));
        EXPECT_EQ(dialog.DataSet(), shown());
        // The new file name and the tab delimiter are what the settings must remember afterwards.
        dialog.SetTextFileName(QStringLiteral("new.tsv"));
        dialog.SetDelimiter(QLatin1Char('\t'));
    };
    window->Actions()[acExportToTextFile]->trigger();
    GlobalData().OnGetCurrentDataSet = nullptr;
    // The remembered file may carry a folder in front of it, so only its ending is compared.
    EXPECT_TRUE(settings.LastFiles[LastTextFileIndex].endsWith(QStringLiteral("new.tsv")));
    EXPECT_EQ(settings.LastDelimiter, QStringLiteral("\t"));
}

} // namespace

namespace {

TEST_F(ResultGrids, TheXmlExportWritesTheCurrentGridsRowsAndRemembersTheFile) {
    Show(itView, QStringLiteral("v"));
    // The current grid is the active page's.
    window->Frame().ShowPage(pgData, true);
    window->Frame().ActivatePage(pgData);
    ASSERT_EQ(window->Frame().ActivePage(), pgData);
    // Refreshes the actions' enabled state for the newly active page.
    window->UpdateControls();
    TAppSettings& settings = window->SettingsArea().Values();
    settings.LastDirectories[LastXMLFileIndex] = dir.path();
    const QString target = dir.file(QStringLiteral("rows.xml"));
    // The save-file prompt answers with the target path, so the export writes there and records
    // the prompt's caption and starting value.
    prompter.AnswerSaveFile(target);
    window->Actions()[acExportToXML]->trigger();
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_EQ(prompter.Calls().first().Caption, QStringLiteral("Export to XML"));
    EXPECT_EQ(prompter.Calls().first().Value, dir.path()) << "starts in the last folder";
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray xml = written.readAll();
    // Each value is checked as element text, with ">" before it and "<" after it, so a match
    // inside a tag or a name does not count.
    for (const char* value : {"i", "h", "g"})
        EXPECT_TRUE(xml.contains(QByteArray(">").append(value).append("<"))) << value;
    EXPECT_EQ(settings.LastFiles[LastXMLFileIndex], target);
}

} // namespace

namespace {

// The grids in use: the Data page's, and the SQL tabs' showing what a select run on the same
// file (opened as the current database) returned; each is driven with keys and the mouse.
class GridsInUse : public ResultGrids {
protected:
    void SetUp() override {
        ResultGrids::SetUp();
        // Opens the fixture's file as the current database; the SQL tabs run their queries on it.
        ASSERT_NE(window->DatabasesArea().OpenDatabase(file->fileName()), nullptr);
        ASSERT_NE(GlobalData().CurrentDatabase(), nullptr);
        // Shown as the program shows it, once its first refresh of the pages is over; the
        // tree's selection has settled, so the focus timer leaves the Data page as it is.
        const int refreshes = page().RefreshCount();
        window->show();
        ASSERT_EVENTUALLY(page().RefreshCount() > refreshes);
        // Remembers the focused node after that first refresh, so later focus handling leaves the
        // Data page as it is.
        window->RememberFocusedNode();
    }
    void TearDown() override {
        // Removes every open database by alias. Each removal shrinks the list, so index 0 is
        // always the next one until the list is empty.
        TMetaList& list = GlobalData().MetaList();
        while (list.GetMetadataCount() > 0)
            list.DeleteDatabase(list.GetDatabase(0)->AliasName());
        ResultGrids::TearDown();
    }
    TBatchArea& sql() { return window->BatchArea(); }
    TKestraneDBGrid* sqlGrid() { return sql().GetSQLFrame()->dbgSQL; }
    // Runs the text in the active SQL tab with the Execute command.
    void RunInSQLTab(const QString& text) {
        // The SQL page is brought to the front, because Execute is checked for being enabled only
        // after the controls are refreshed for it.
        window->pcMain()->setCurrentWidget(sql().pcSQL());
        sql().GetSQLFrame()->mmoSQL->setText(text);
        window->UpdateControls();
        QAction* execute = window->Actions()[acExecuteSQL];
        ASSERT_TRUE(execute->isEnabled());
        execute->trigger();
        // The tab's query must have opened; later cases rely on its grid holding rows.
        ASSERT_TRUE(sql().GetSQLFrame()->qrySQL.Active());
    }
    // Puts the widget's pages in front, shows and activates its window and gives it the focus.
    static void Focus(QWidget* widget) {
        // Every page stack above the widget is switched to the branch holding it, so the widget is
        // actually on screen.
        for (QWidget* w = widget; w->parentWidget(); w = w->parentWidget())
            if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget()))
                pages->setCurrentWidget(w);
        QWidget* top = widget->window();
        // The window is made at least 800 by 500, so the grid has room to show the cells the tests
        // click.
        top->resize(top->size().expandedTo(QSize(800, 500)));
        top->show();
        top->activateWindow();
        widget->setFocus();
        // Activation and focus arrive through the event loop, so the helper waits until the widget
        // really has the focus.
        ASSERT_EVENTUALLY(QApplication::focusWidget() == widget);
    }
    // Runs an action that may open modal windows. A record editor is shown to `seen`, then
    // closed with a click on its Cancel button; any other modal window with Escape. The class
    // names of the windows that opened.
    static QStringList ModalsOpenedBy(const std::function<void()>& action,
                                      const std::function<void(TfrmRecordEditor&)>& seen = {}) {
        QStringList opened;
        QTimer closer;
        // A modal window runs its own event loop inside action(). This timer, started before the
        // action, fires inside that loop and closes each modal window in turn.
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Fires between modal windows too; with no visible modal window it does nothing.
            if (!modal || !modal->isVisible())
                return;
            opened << QString::fromLatin1(modal->metaObject()->className());
            if (auto* editor = qobject_cast<TfrmRecordEditor*>(modal)) {
                if (seen)
                    seen(*editor);
                // Cancel closes the record editor without keeping any edit.
                QTest::mouseClick(editor->btnCancel, Qt::LeftButton);
            } else
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        closer.start();
        // Runs the action; the timer stops when `closer` goes out of scope on return.
        action();
        return opened;
    }
    // Double-clicks the first row's cell of column s; the modal windows that opened. A cell
    // editor opened instead is left with Escape.
    static QStringList DoubleClickCell(TKestraneDBGrid* grid) {
        Focus(grid->View());
        QWidget* viewport = grid->View()->viewport();
        const int column = int(grid->Model()->ColumnNames().indexOf(QStringLiteral("s")));
        EXPECT_GE(column, 0);
        const QPoint at = grid->View()->visualRect(grid->Model()->index(0, column)).center();
        // The single click makes the cell current before the double click lands on it.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        const QStringList opened =
            ModalsOpenedBy([&] { QTest::mouseDClick(viewport, Qt::LeftButton, {}, at); });
        // A double click that opened an inline editor instead leaves a line edit behind; Escape
        // closes it so the next grid starts clean.
        for (QLineEdit* cellEditor : viewport->findChildren<QLineEdit*>())
            if (cellEditor->isVisible())
                QTest::keyClick(cellEditor, Qt::Key_Escape);
        return opened;
    }
};

// The export without a grid of its own writes what the active page shows: the SQL tab's
// result on the SQL page, the Data page's rows there.
TEST_F(GridsInUse, TheXmlExportWritesTheActivePagesRows) {
    Show(itTable, QStringLiteral("t"));
    // The SQL tab's result has a single column, hundreds, that the Data page's t does not have, so
    // the written file shows which page's rows it took.
    RunInSQLTab(QStringLiteral("select n * 100 as hundreds from t where n = 7"));
    const struct {
        const char* Page;
        TMainPage Active;
        const char* Present;
        const char* Absent;
    } cases[] = {{"SQL", pgSQL, "name=\"hundreds\"", "name=\"s\""},
                 {"Data", pgData, "name=\"s\"", "name=\"hundreds\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        window->Frame().ActivatePage(c.Active);
        ASSERT_EQ(window->Frame().ActivePage(), c.Active);
        window->UpdateControls();
        ASSERT_TRUE(window->Actions()[acExportToXML]->isEnabled());
        const QString target = dir.file(QStringLiteral("%1.xml").arg(QLatin1String(c.Page)));
        prompter.AnswerSaveFile(target);
        window->Actions()[acExportToXML]->trigger();
        // Prompts accumulate across cases, so the latest one is checked.
        ASSERT_FALSE(prompter.Calls().isEmpty());
        EXPECT_EQ(prompter.Calls().last().Caption, QStringLiteral("Export to XML"));
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray xml = written.readAll();
        // On failure, prints the first 400 bytes of the file.
        EXPECT_TRUE(xml.contains(c.Present)) << xml.left(400).constData();
        EXPECT_FALSE(xml.contains(c.Absent)) << xml.left(400).constData();
    }
}

// The column picker offers the columns of what the active page shows.
TEST_F(GridsInUse, TheColumnPickerOffersTheActivePagesColumns) {
    Show(itTable, QStringLiteral("t"));
    // The result's one column is hundreds, while the Data page shows n, s and m.
    RunInSQLTab(QStringLiteral("select n * 100 as hundreds from t"));
    const struct {
        TMainPage Active;
        QStringList Offered;
    } cases[] = {{pgSQL, {"hundreds"}}, {pgData, {"n", "s", "m"}}};
    for (const auto& c : cases) {
        window->Frame().ActivatePage(c.Active);
        QStringList offered;
        // Reads every name the dialog lists, then returns false.
        answers->OnExecFieldsDialog = [&](TfrmFields& dialog) {
            for (int i = 0; i < dialog.lbFields->count(); ++i)
                offered << dialog.lbFields->item(i)->text();
            return false;
        };
        page().acSelectColumnsExecute();
        // The RecNo entry is dropped before comparing, so only data columns are compared.
        offered.removeAll(QStringLiteral("RecNo"));
        EXPECT_EQ(offered, c.Offered) << int(c.Active);
    }
}

TEST_F(GridsInUse, CtrlReturnOpensTheRecordEditorOnTheFocusedGridsCurrentRecord) {
    Show(itTable, QStringLiteral("t"));
    // Sorted by n in descending order, so the SQL tab's records differ from the Data page's at the
    // same position.
    RunInSQLTab(QStringLiteral("select * from t order by n desc"));
    const QStringList recordEditor{QStringLiteral("TfrmRecordEditor")};
    const struct {
        const char* Name;
        TKestraneDBGrid* Grid;
    } cases[] = {{"the Data page's grid", page().dbgData}, {"an SQL tab's grid", sqlGrid()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTableView* view = c.Grid->View();
        Focus(view);
        TDataSet* dataSet = c.Grid->DataSet();
        ASSERT_NE(dataSet, nullptr);
        // Ctrl+Home and then two Downs make the third record current, which the assertion checks
        // is not the first.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        const int recNo = dataSet->RecNo();
        ASSERT_GT(recNo, 1);
        const auto pressCtrlReturn = [view] {
            QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        };
        TDataSet* edited = nullptr;
        int editedRecNo = 0;
        EXPECT_EQ(ModalsOpenedBy(pressCtrlReturn,
                                 [&](TfrmRecordEditor& editor) {
                                     // The editor's data set and record are read while it is open,
                                     // before Cancel closes it.
                                     edited = editor.FDataSet;
                                     editedRecNo = editor.FDataSet->RecNo();
                                 }),
                  recordEditor);
        EXPECT_EQ(edited, dataSet);
        EXPECT_EQ(editedRecNo, recNo);

        // Two selected records have no one record to edit; the grid's menu offers none either,
        // and the key works again once one record is selected.
        Focus(view);
        // Shift+Down widens the selection to two records.
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(c.Grid->GetSelectedCount(), 2);
        const QPoint at = view->visualRect(view->currentIndex()).center();
        // A right-click at the current cell opens the grid's menu, where the record editor item
        // must be disabled.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at,
                                    view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        QMenu* menu = commands().pmData;
        ASSERT_EVENTUALLY(menu->isVisible());
        EXPECT_FALSE(commands().miRecordEditor->isEnabled());
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_EVENTUALLY(!menu->isVisible());
        Focus(view);
        // With two records selected, Ctrl+Return opens no window.
        EXPECT_EQ(ModalsOpenedBy(pressCtrlReturn), QStringList());
        // A plain Down leaves at most one record selected, and Ctrl+Return opens the editor again.
        QTest::keyClick(view, Qt::Key_Down);
        ASSERT_LE(c.Grid->GetSelectedCount(), 1);
        EXPECT_EQ(ModalsOpenedBy(pressCtrlReturn), recordEditor);
    }
}

// Ctrl+End on a long result shows its last row at once; the record panel says "at least" the
// rows known to exist, and once the rows have been counted in the background it shows the true
// position and count, the last row still current.
TEST_F(GridsInUse, CtrlEndOnALongResultShowsTheLastRowBeforeItIsCounted) {
    // 200,000 rows, far more than one window of rows, so reaching the end must not wait for
    // everything to be read.
    file->exec(QStringLiteral(
        "create table long(n integer primary key, s text);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200000)"
        " insert into long select i, 'r' || i from c;"));
    RunInSQLTab(QStringLiteral("select * from long"));
    TKestraneDBGrid* grid = sqlGrid();
    Focus(grid->View());
    // Ctrl+End makes the last row current at once, with n = 200000.
    QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
    auto* rows = dynamic_cast<TQNSQLDataSet*>(grid->DataSet());
    ASSERT_NE(rows, nullptr);
    const QModelIndex current = grid->View()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(grid->View()->model()->index(current.row(), 0).data().toString(),
              QStringLiteral("200000"));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("n"))->AsLargeInt(), 200000);
    // The total is not counted yet, so the panel shows the rows known so far as both the position
    // and the "at least" count.
    ASSERT_FALSE(rows->ValidRecordCount());
    EXPECT_EQ(window->StatusPanel(1)->text(),
              QStringLiteral("Record %1 of at least %1").arg(rows->RecordCount()));
    // Once the background count arrives, the panel shows the true numbers and the last row is
    // still current.
    ASSERT_EVENTUALLY_EQ(window->StatusPanel(1)->text(), QStringLiteral("Record 200000 of 200000"));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("n"))->AsLargeInt(), 200000);
    EXPECT_EQ(grid->View()->model()->index(grid->View()->currentIndex().row(), 0).data(),
              QStringLiteral("200000"));
}

// Ctrl+End on a long result without a key (a join) in a results grid: its last rows are read on
// a worker while the window goes on handling events and the record panel says "at least"; then
// the last row is current and the panel shows the true position and count.
TEST_F(GridsInUse, CtrlEndOnALongResultWithoutAKeyKeepsTheWindowHandlingEvents) {
    file->exec(QStringLiteral(
        "create table long(n integer primary key, s text);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200000)"
        " insert into long select i, 'r' || i from c;"
        "create table tag(n integer primary key, t text);"
        "insert into tag values (0, 'even'), (1, 'odd');"));
    // Each row of long matches exactly one row of tag (n % 2 is 0 or 1), so the join gives 200,000
    // rows with no key to window them by.
    RunInSQLTab(QStringLiteral("select long.n, tag.t from long join tag on tag.n = long.n % 2"));
    TKestraneDBGrid* grid = sqlGrid();
    auto* rows = dynamic_cast<TQNSQLDataSet*>(grid->DataSet());
    ASSERT_NE(rows, nullptr);
    // Without keyed windows, reaching the end means reading the last rows on a worker.
    ASSERT_FALSE(rows->KeyedWindows());
    Focus(grid->View());
    QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
    // Right after the key the last rows are still awaited, and the panel says "at least".
    ASSERT_TRUE(rows->LastRowsAwaited());
    EXPECT_TRUE(window->StatusPanel(1)->text().contains(QStringLiteral(" of at least ")))
        << window->StatusPanel(1)->text().toStdString();
    int ticksWhileAwaited = 0;
    QTimer tick;
    // A zero-interval timer ticks each time the event loop runs. Ticks counted while the rows are
    // awaited show the window kept handling events.
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (rows->LastRowsAwaited())
            ++ticksWhileAwaited;
    });
    tick.start();
    ASSERT_EVENTUALLY_EQ(window->StatusPanel(1)->text(), QStringLiteral("Record 200000 of 200000"));
    tick.stop();
    EXPECT_GT(ticksWhileAwaited, 0);
    // The join's 200,000th row as read through `file`; the test expects both connections to return
    // the same order.
    const QString last =
        file->scalar(QStringLiteral("select long.n from long join tag on tag.n = long.n % 2 "
                                    "limit 1 offset 199999"));
    EXPECT_EQ(QString::number(rows->FieldByName(QStringLiteral("n"))->AsLargeInt()), last);
    EXPECT_EQ(grid->View()->model()->index(grid->View()->currentIndex().row(), 0).data().toString(),
              last);
}

// With record counts on, the Data page shows a view over a join (rows without a key) at once
// and counts them on a worker connection; once the count arrives, the record panel shows it.
TEST_F(GridsInUse, AViewWithoutAKeyGetsItsCountFromTheBackground) {
    file->exec(QStringLiteral(
        "create table long(n integer primary key, s text);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 20000)"
        " insert into long select i, 'r' || i from c;"
        "create table tag(n integer primary key, t text);"
        "insert into tag values (0, 'even'), (1, 'odd');"
        "create view tagged as select long.n, tag.t from long join tag on tag.n = long.n % 2;"));
    // Record counts must be on for the Data page to count the view's rows.
    window->Options().SetShowRecordCounts(true);
    Show(itView, QStringLiteral("tagged"));
    Focus(page().dbgData->View());
    auto* rows = dynamic_cast<TQNSQLDataSet*>(shown());
    ASSERT_NE(rows, nullptr);
    ASSERT_FALSE(rows->KeyedWindows());
    // The count of 20,000 comes from the worker; after that the count is valid, no longer awaited,
    // and the first row is still current.
    ASSERT_EVENTUALLY_EQ(window->StatusPanel(1)->text(), QStringLiteral("Record 1 of 20000"));
    EXPECT_TRUE(rows->ValidRecordCount());
    EXPECT_FALSE(rows->BackgroundCountAwaited());
    EXPECT_EQ(rows->FieldByName(QStringLiteral("n"))->AsLargeInt(), 1);
}

TEST_F(GridsInUse, TheRecordPanelShowsThePositionInTheGridTheUserWorksIn) {
    file->exec(QStringLiteral(
        "create table w(n integer primary key, s text);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 5000)"
        " insert into w select i, 'r' || i from c;"));
    Show(itTable, QStringLiteral("w"));
    RunInSQLTab(QStringLiteral("select * from w"));
    TKestraneDBGrid* grid = sqlGrid();
    Focus(grid->View());
    // Ctrl+End in the focused SQL grid puts the panel at its last row, 5000 of 5000, while the
    // Data page's grid stays on record 1.
    QTest::keyClick(grid->View(), Qt::Key_End, Qt::ControlModifier);
    const QString rows = file->scalar(QStringLiteral("select count(*) from w"));
    EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("Record %1 of %1").arg(rows));
    EXPECT_EQ(shown()->RecNo(), 1) << "the Data page stays where it was";

    // Which grid that is: a result grid holding the focus, else the active page's.
    TDataSet* sqlRows = grid->DataSet();
    QWidget* editor = sql().GetSQLFrame()->mmoSQL;
    const struct {
        const char* Name;
        QWidget* Focus;
        std::optional<TMainPage> Page; // none: no page is known
        TDataSet* Shown;
    } cases[] = {
        {"the SQL tab's grid focused on the Data page", grid->View(), pgData, sqlRows},
        {"the Data page's grid focused on the SQL page", page().dbgData->View(), pgSQL, shown()},
        {"the editor focused on the SQL page", editor, pgSQL, sqlRows},
        {"the editor focused on the Data page", editor, pgData, shown()},
        {"the editor focused, no page known", editor, std::nullopt, shown()},
        {"the editor focused on a page without records", editor, pgLog, nullptr},
    };
    TPagesStandIn tabs(*window, window->Links().Pages);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Captures the case's page by value, so the answer does not depend on the loop variable.
        tabs.OnActivePage = [page = c.Page] { return page; };
        Focus(c.Focus);
        EXPECT_EQ(window->Links().DataPage->RecordCountDataSet(), c.Shown);
    }
}

// The status line's record position on the Data page follows the current record through
// clicks, arrow keys, Page Down and Ctrl+End, for a table and for a view; before the end is
// read it counts the rows fetched so far.
TEST_F(GridsInUse, TheRecordPanelFollowsEveryMoveOnTheDataPage) {
    // 3,503 rows, more than the first read takes in, so the panel shows "at least" until the end
    // is read.
    file->exec(QStringLiteral(
        "create table w(n integer primary key, s text);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3503)"
        " insert into w select i, 'r' || i from c;"
        "create view vw as select * from w;"));
    const struct {
        const char* Name;
        int Kind;
    } objects[] = {{"w", itTable}, {"vw", itView}};
    for (const auto& o : objects) {
        SCOPED_TRACE(o.Name);
        Show(o.Kind, QString::fromLatin1(o.Name));
        TKestraneDBGrid* grid = page().dbgData;
        QTableView* view = grid->View();
        Focus(view);
        ASSERT_EVENTUALLY(view->model()->rowCount() > 3);
        TDataSet* rows = shown();
        QLabel* panel = window->StatusPanel(1);
        const auto position = [&] {
            // The position is the second word of the text: "Record 3 of at least 120" gives 3.
            QString text = panel->text();
            return text.section(QLatin1Char(' '), 1, 1).toInt();
        };
        // Clicks the third row's cell in the second column, making record 3 current.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(2, 1)).center());
        ASSERT_EQ(rows->RecNo(), 3);
        EXPECT_EQ(position(), 3) << panel->text().toStdString();
        EXPECT_TRUE(panel->text().startsWith(QStringLiteral("Record 3 of at least ")))
            << panel->text().toStdString();
        // The last word is the count so far, which is below 3503 before the end has been read.
        EXPECT_LT(panel->text().section(QLatin1Char(' '), -1).toInt(), 3503)
            << "only the rows read so far are known";
        QTest::keyClick(view, Qt::Key_Down);
        EXPECT_EQ(position(), 4);
        QTest::keyClick(view, Qt::Key_PageDown);
        ASSERT_GT(rows->RecNo(), 4);
        EXPECT_EQ(position(), rows->RecNo());
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Reading up to the last row may take several event-loop turns, so the test waits for
        // record 3503.
        ASSERT_EVENTUALLY(rows->RecNo() == 3503);
        EXPECT_EQ(panel->text(), QStringLiteral("Record 3503 of 3503"));
        // Moving up after the end keeps the full count: "Record 3502 of 3503".
        QTest::keyClick(view, Qt::Key_Up);
        EXPECT_EQ(panel->text(), QStringLiteral("Record 3502 of 3503"));
    }
}

// A word typed into the Data page's filter row after a header click: the rows that contain
// it, still in the clicked order, and the header's arrow shows that order.
TEST_F(GridsInUse, AFilterTypedAfterASortKeepsTheRowsInTheOrderTheArrowShows) {
    file->exec(QStringLiteral(
        "create table w(n integer primary key, s text);"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 3503)"
        " insert into w select i, 'Row ' || i from c;"));
    Show(itTable, QStringLiteral("w"));
    TKestraneDBGrid* grid = page().dbgData;
    Focus(grid->View());
    const int column = int(grid->Model()->ColumnNames().indexOf(QStringLiteral("s")));
    ASSERT_GE(column, 0);
    QHeaderView* header = grid->View()->horizontalHeader();
    // The point is 4 pixels into the section and halfway down the caption, so the click lands on
    // the caption and not on the filter row below it.
    const QPoint caption(header->sectionViewportPosition(column) + 4,
                         grid->Header()->CaptionHeight() / 2);
    // The first click sorts on s and the second reverses it, so the arrow shows descending order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
    ASSERT_TRUE(header->isSortIndicatorShown());
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    QLineEdit* cell = grid->Header()->FilterEditor(column);
    ASSERT_NE(cell, nullptr);
    cell->setFocus();
    // "Row 35" matches Row 35, Row 350 to Row 359 and Row 3500 to Row 3503, which makes 15 rows,
    // listed in descending text order of s.
    QTest::keyClicks(cell, QStringLiteral("Row 35"));
    TDataSet* rows = shown();
    QStringList seen;
    for (rows->First(); !rows->Eof(); rows->Next())
        seen << rows->FieldByName(QStringLiteral("n"))->AsString();
    EXPECT_EQ(seen, file->query(
                        QStringLiteral("select n from w where s like '%Row 35%' order by s desc")));
    // The arrow stays on s, descending, after the filter is applied.
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), column);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(GridsInUse, DoubleClickOpensTheRecordEditorAsTheSettingSaysInEveryGrid) {
    Show(itTable, QStringLiteral("t"));
    RunInSQLTab(QStringLiteral("select * from t"));
    const QStringList recordEditor{QStringLiteral("TfrmRecordEditor")};
    const struct {
        const char* Name;
        // With no setting given, the grids keep the value loaded at start-up, which the test
        // expects to be on.
        std::optional<bool> Set; // none: as loaded at start-up
        bool Opens;
    } cases[] = {{"as loaded", std::nullopt, true},
                 {"switched off", false, false},
                 {"switched on", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Set)
            commands().SetRecordEditorOnDblClick(*c.Set);
        EXPECT_EQ(window->SettingsArea().Values().RecordEditorOnDblClick, c.Opens);
        // A tab made now takes the setting too.
        sql().NewSQLTab();
        RunInSQLTab(QStringLiteral("select * from t"));
        // Every grid is checked: the Data page's grid and each SQL tab's grid made so far.
        QList<TKestraneDBGrid*> grids{page().dbgData};
        for (int i = 0; i < sql().SQLTabCount(); ++i)
            grids << sql().SQLFrame(i)->dbgSQL;
        for (int i = 0; i < grids.size(); ++i)
            EXPECT_EQ(DoubleClickCell(grids[i]), c.Opens ? recordEditor : QStringList())
                << "grid " << i;
    }
}

// The stored grid settings reach every result grid, and the menu's switches show them, at
// start-up.
TEST_F(MainWindowTest, TheStoredGridSettingsReachEveryResultGridAtStartUp) {
    // Each case names the stored key, a getter for a grid's flag, and the menu action that shows
    // it. Cases with no such action check only the grids.
    const struct {
        const char* Section;
        const char* Key;
        std::function<bool(const TKestraneDBGrid&)> Grid;
        std::function<QAction*(TResultGridCommands&)> Switch;
    } cases[] = {
        {SectionPersistent, "RecordEditorOnDblClick",
         [](const TKestraneDBGrid& g) { return g.RecordEditorOnDblClick(); }, nullptr},
        {SectionSettings, "ShowCellHints",
         [](const TKestraneDBGrid& g) { return g.ShowCellHints(); },
         [](TResultGridCommands& c) { return c.acShowCellHints; }},
        {SectionSettings, "CellAutoHeight",
         [](const TKestraneDBGrid& g) { return g.CellAutoHeight(); },
         [](TResultGridCommands& c) { return c.acCellAutoHeight; }},
        {SectionSettings, "CellSelect", [](const TKestraneDBGrid& g) { return g.CellSelect(); },
         nullptr},
    };
    for (const auto& c : cases)
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Key << " " << stored);
            // Writes the stored value before the window is created, so the grids get it at
            // start-up.
            store.WriteBool(QLatin1String(c.Section), QLatin1String(c.Key), stored);
            Create();
            QList<TKestraneDBGrid*> grids{window->DataPage().dbgData};
            for (int i = 0; i < window->BatchArea().SQLTabCount(); ++i)
                grids << window->BatchArea().SQLFrame(i)->dbgSQL;
            for (int i = 0; i < grids.size(); ++i)
                EXPECT_EQ(c.Grid(*grids[i]), stored) << "grid " << i;
            if (c.Switch)
                EXPECT_EQ(c.Switch(window->ResultGrids())->isChecked(), stored);
            // The window is torn down after each stored value, so the next case starts from a
            // window created fresh from the store.
            window->FormDestroy();
            DestroyForm(window);
        }
}

} // namespace
