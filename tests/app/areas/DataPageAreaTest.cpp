/*
 * Tests of the Data page built on the DataPage fixture: Show focuses an object and the page opens
 * it, a table in dm.tblData and a view in dm.qryData as a select over the bracketed name. The
 * tests then work through the grid, the settings and the window's links, and check the shown
 * dataset, the database file and the page's refresh count. Several refreshes are queued, so the
 * tests Drain or waitFor before reading the count.
 */
#include "DataPageFixture.h"

#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/SelectionArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/widgets/DBControls.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "workbench/widgets/FPickFields.h"
#include "workbench/widgets/GridOrder.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QListWidget>
#include <QPlainTextEdit>

namespace {

using namespace maintest;

TEST_F(DataPage, TablesAndViewsOpenInTheirOwnDatasetsAndOtherItemsOpenNothing) {
    Show(itTable, QStringLiteral("t"));
    EXPECT_EQ(shown(), dm.tblData);
    EXPECT_EQ(shown()->RecordCount(), 10);
    EXPECT_EQ(page().dbgData->DataSource(), dm.dsData);
    Show(itView, QStringLiteral("v"));
    EXPECT_EQ(shown(), dm.qryData);
    EXPECT_EQ(dm.qryData->SQL().Text(), QStringLiteral("select * from [v]"));
    EXPECT_EQ(shown()->RecordCount(), 3);
    Show(itDatabase, QString());
    // The view's dataset stays shown after a database item.
    EXPECT_EQ(shown(), dm.qryData) << "a database item leaves the page as it was";
}

TEST_F(DataPage, AMissingTableIsReportedAndThePageStaysBound) {
    // The OK answer closes the message, whose text names the missing table, and the grid keeps its
    // data source.
    prompter.AnswerMessage(mrOk);
    Show(itTable, QStringLiteral("gone"));
    ASSERT_EQ(prompter.Calls().size(), 1);
    EXPECT_TRUE(prompter.Calls().first().Text.contains(QStringLiteral("gone")));
    EXPECT_EQ(page().dbgData->DataSource(), dm.dsData);
}

TEST_F(DataPage, AHeaderClickSortsThroughSqlAndTheSortEndsWithItsTable) {
    Show(itTable, QStringLiteral("t"));
    TKestraneDBGrid* grid = page().dbgData;
    const int column = int(grid->Model()->ColumnNames().indexOf(QStringLiteral("s")));
    ASSERT_GE(column, 0);
    // Values of s fall as n rises, so sorting s ascending puts n = 10 first; SortGrid passes the
    // grid's order clause to the dataset.
    grid->Model()->CycleSort(column, false); // ascending
    SortGrid(grid);
    EXPECT_EQ(dm.tblData->OrderClause(), grid->OrderClause());
    EXPECT_EQ(firstValue(QStringLiteral("n")), QStringLiteral("10")) << "s runs backwards from n";

    // A refresh of the same table keeps the order and the filter.
    grid->SetColumnFilter(int(grid->Model()->ColumnNames().indexOf(QStringLiteral("n"))),
                          QStringLiteral(">5"));
    // Showing the same table again keeps both the sort and the ">5" filter, which leaves n 6..10,
    // with 10 first.
    Show(itTable, QStringLiteral("t"));
    EXPECT_EQ(shown()->RecordCount(), 5);
    EXPECT_EQ(firstValue(QStringLiteral("n")), QStringLiteral("10"));

    // Another table: neither the filter nor the sort of t applies to it.
    Show(itTable, QStringLiteral("u"));
    EXPECT_TRUE(dm.tblData->Filter().isEmpty());
    EXPECT_TRUE(dm.tblData->OrderClause().isEmpty());
    EXPECT_TRUE(grid->Model()->SortColumns().empty());
    Show(itTable, QStringLiteral("t"));
    EXPECT_EQ(shown()->RecordCount(), 10);
    EXPECT_EQ(firstValue(QStringLiteral("n")), QStringLiteral("1"));
}

TEST_F(DataPage, TheFilterRowFiltersInTheStatement) {
    Show(itTable, QStringLiteral("t"));
    TKestraneDBGrid* grid = page().dbgData;
    const int column = int(grid->Model()->ColumnNames().indexOf(QStringLiteral("n")));
    ASSERT_GE(column, 0);
    grid->SetColumnFilter(column, QStringLiteral("<=4"));
    // ServerFilter being true shows the filter row is applied in the statement; clearing the
    // filter brings back all ten rows.
    EXPECT_TRUE(dm.tblData->ServerFilter());
    EXPECT_EQ(shown()->RecordCount(), 4);
    grid->SetColumnFilter(column, QString());
    EXPECT_EQ(shown()->RecordCount(), 10);
}

TEST_F(DataPage, MemoTextIsTrimmedForDisplayOnlyAndAnEditKeepsItsBlanks) {
    Show(itTable, QStringLiteral("t"));
    TField* memo = shown()->FieldByName(QStringLiteral("m"));
    ASSERT_TRUE(memo->DataType() == ftMemo || memo->DataType() == ftWideMemo);
    shown()->First();
    // DisplayText trims the blanks, Text keeps them, and the edit writes " edited " to the file
    // with its blanks.
    EXPECT_EQ(memo->DisplayText(), QStringLiteral("m1"));
    EXPECT_EQ(memo->Text(), QStringLiteral("  m1  "));
    shown()->Edit();
    memo->SetText(QStringLiteral(" edited "));
    shown()->Post();
    EXPECT_EQ(file->scalar(QStringLiteral("select m from t where n = 1")),
              QStringLiteral(" edited "));
}

// An SQL tab's results number their rows, trim memo text for display and move the record
// position as the Data page does.
TEST_F(DataPage, AnSQLTabsResultsAreShownAsTheDataPagesAre) {
    dm.FShowRecordNumbers = true;
    TfrmSQL* frame = window->BatchArea().GetSQLFrame();
    TQNQuery& query = frame->qrySQL;
    query.SetDatabase(database);
    query.SQL().SetText(QStringLiteral("select n, m from t order by n"));
    // With record numbers on, SetStaticFields gives the query a RecNo field; MoveBy(4) from the
    // first record reaches record 5, where n is 5.
    dm.SetStaticFields(&query);
    ASSERT_TRUE(query.Active());
    TField* recNo = query.FindField(RecNoFieldName);
    ASSERT_TRUE(recNo);
    query.First();
    EXPECT_EQ(recNo->AsLargeInt(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("m"))->DisplayText(), QStringLiteral("m1"));
    query.MoveBy(4);
    EXPECT_EQ(recNo->AsLargeInt(), 5);
    EXPECT_EQ(query.FieldByName(QStringLiteral("n"))->AsInteger(), 5);
    query.Close();
}

TEST_F(DataPage, ResultsAsTextFollowTheDatasetOncePerBurst) {
    window->SettingsArea().Values().ResultsAsText = true;
    page().ShowResultsAsText();
    // Closing and reopening the dataset for the new table must rebuild the text view once, not
    // once for each event.
    const int before = page().TextLink()->RebuildCount();
    Show(itTable, QStringLiteral("u"));
    Drain();
    EXPECT_EQ(page().TextLink()->RebuildCount(), before + 1) << "closing and opening is one burst";
    const QStringList lines = page().mmoTableResults->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("a"));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("x"));
}

TEST_F(DataPage, AutomaticRefreshesCollapseAndWaitForTheBatch) {
    window->SettingsArea().Values().AutoRefreshData = true;
    object = TDataObject{database, QStringLiteral("d"), itTable, QStringLiteral("t")};
    const int before = page().RefreshCount();
    // While the Stop command is allowed, both requests wait; once it is withdrawn they run as one
    // refresh, and with the setting off no refresh happens at all.
    window->SetCanAbort(true);
    page().DoAutoRefreshData();
    page().DoAutoRefreshData();
    Drain();
    EXPECT_EQ(page().RefreshCount(), before) << "no refresh while the batch runs";
    window->SetCanAbort(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return page().RefreshCount() > before; }));
    Drain();
    EXPECT_EQ(page().RefreshCount(), before + 1);
    EXPECT_EQ(shown(), dm.tblData);

    window->SettingsArea().Values().AutoRefreshData = false;
    page().DoAutoRefreshData();
    Drain();
    EXPECT_EQ(page().RefreshCount(), before + 1);
}

// Refreshing the pages for a newly focused object closes the Data page's dataset; the page
// opens the object again by itself, and only when the setting says so.
TEST_F(DataPage, RefreshingThePagesReopensTheFocusedObjectWhenAutomatic) {
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic" : "manual");
        window->SettingsArea().Values().AutoRefreshData = automatic;
        Show(itTable, QStringLiteral("u"));
        object = TDataObject{database, QStringLiteral("d"), itTable, QStringLiteral("t")};
        const int before = page().RefreshCount();
        window->SelectionArea().RefreshAll();
        // Right after RefreshAll the dataset is closed. With the setting on, the page reopens t by
        // itself; with it off, draining shows no refresh.
        EXPECT_FALSE(dm.tblData->Active()) << "the refresh is queued";
        if (automatic) {
            ASSERT_TRUE(testsupport::waitFor([&] { return page().RefreshCount() > before; }));
            ASSERT_TRUE(dm.tblData->Active());
            EXPECT_EQ(dm.tblData->TableName(), QStringLiteral("t"));
            EXPECT_EQ(shown()->RecordCount(), 10);
        } else {
            Drain();
            EXPECT_EQ(page().RefreshCount(), before);
            EXPECT_FALSE(dm.tblData->Active());
        }
    }
}

TEST_F(DataPage, TheColumnPickerShowsTheChosenColumnsAndRemembersThemPerTable) {
    dm.FShowRecordNumbers = true;
    Show(itTable, QStringLiteral("t"));
    window->Frame().ActivatePage(pgData);
    QStringList offered;
    answers->OnExecFieldsDialog = [&](TfrmFields& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Columns to display"));
        for (int i = 0; i < dialog.lbFields->count(); ++i)
            offered << dialog.lbFields->item(i)->text();
        // Item 2 is s, after RecNo and n; unchecking it hides s, and the choice is cached under
        // the database "d" and the table "t".
        dialog.lbFields->item(2)->setCheckState(Qt::Unchecked); // s
        return true;
    };
    page().acSelectColumnsExecute();
    EXPECT_EQ(offered, (QStringList{"RecNo", "n", "s", "m"}));
    EXPECT_FALSE(shown()->FieldByName(QStringLiteral("s"))->Visible());
    TColumnsCacheItem* item = ColumnsCache().Find(QStringLiteral("d"), QStringLiteral("t"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Columns, (QStringList{RecNoFieldName, "n", "m"}));

    // The page opens t with those columns again; choosing all of them lifts the restriction.
    Show(itTable, QStringLiteral("u"));
    Show(itTable, QStringLiteral("t"));
    EXPECT_FALSE(shown()->FieldByName(QStringLiteral("s"))->Visible());
    answers->OnExecFieldsDialog = [](TfrmFields& dialog) {
        // Choosing every column shows s again and removes the cache entry.
        dialog.btnSelectAllClick();
        return true;
    };
    page().acSelectColumnsExecute();
    EXPECT_TRUE(shown()->FieldByName(QStringLiteral("s"))->Visible());
    EXPECT_EQ(ColumnsCache().Find(QStringLiteral("d"), QStringLiteral("t")), nullptr);
}

TEST_F(DataPage, TheSeamsReachThePage) {
    TPagesStandIn tabs(*window, window->Links().Pages);
    tabs.OnActivePage = [] { return pgData; };
    Show(itTable, QStringLiteral("t"));
    EXPECT_EQ(window->Links().DataPage->RecordCountDataSet(), dm.tblData);
    page().dbgData->SetColumnFilter(
        int(page().dbgData->Model()->ColumnNames().indexOf(QStringLiteral("n"))),
        QStringLiteral(">5"));
    ASSERT_TRUE(dm.tblData->Filtered());
    window->Links().DataPage->RemoveDataFilter();
    EXPECT_FALSE(dm.tblData->Active());
    EXPECT_TRUE(dm.tblData->Filter().isEmpty());
}

} // namespace
