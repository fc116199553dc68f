// The data grid offscreen over a real 10,000-row SQLite table: the model holds only the rows
// shown, the scroll bar spans the records and moves the dataset, the focused row is the
// current record, and the selection (record-number ranges) survives scrolling.

#include "workbench/widgets/GridOverFileFixture.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"
#include "workbench/ScriptedPrompter.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>

#include <gtest/gtest.h>

namespace {

// --- column widths ---

TEST(ColumnWidths, StoresByNameIgnoringCaseAndOnlyGrowsOnUpdate) {
    // Each step applies one operation and then states what the list must hold afterwards; the op
    // "get" matches no branch below, so that step only checks the starting state.
    struct Step {
        const char* op; // "get", "set", "update" or "clear"
        const char* name;
        int value;
        int expectA; // GetWidth("a") afterwards
        int expectB; // GetWidth("B") afterwards
        int count;
        bool updated;
    };
    // The steps run in order on one list, each starting from what the previous step left. For
    // example, after "set A 100", looking up "a" gives 100. Then "update a 80" keeps 100 and
    // leaves Updated false, while "update a 120" takes the wider width and sets it.
    const Step steps[] = {
        {"get", "", 0, 0, 0, 0, false},         // absent names give 0
        {"set", "A", 100, 100, 0, 1, true},     // stored under any case
        {"update", "a", 80, 100, 0, 1, false},  // narrower: kept, nothing to apply
        {"update", "a", 100, 100, 0, 1, false}, // equal: kept
        {"update", "a", 120, 120, 0, 1, true},  // wider: taken
        {"set", "a", 70, 70, 0, 1, true},       // set replaces, even narrower
        {"update", "b", 64, 70, 64, 2, true},   // a new name is added
        {"clear", "", 0, 0, 0, 0, true},
    };
    TColumnWidths widths;
    // A freshly made list reports Updated before anything is stored in it.
    EXPECT_TRUE(widths.Updated()); // a new list counts as updated
    for (const Step& step : steps) {
        const QString op = QString::fromLatin1(step.op);
        // Clearing the flag before each step makes the expected value say whether that step alone
        // changed the list.
        widths.SetUpdated(false);
        if (op == QLatin1String("set"))
            widths.SetWidth(QString::fromLatin1(step.name), step.value);
        else if (op == QLatin1String("update"))
            widths.UpdateWidth(QString::fromLatin1(step.name), step.value);
        else if (op == QLatin1String("clear"))
            widths.Clear();
        // "a" and "B" are looked up in the opposite case from how "A" and "b" were stored, so
        // every check also exercises the case-insensitive lookup.
        EXPECT_EQ(widths.GetWidth(QStringLiteral("a")), step.expectA) << step.op << step.value;
        EXPECT_EQ(widths.GetWidth(QStringLiteral("B")), step.expectB) << step.op << step.value;
        EXPECT_EQ(widths.Count(), step.count) << step.op << step.value;
        EXPECT_EQ(widths.Updated(), step.updated) << step.op << step.value;
    }
}

// --- hint wrapping ---

TEST(FixHintText, WrapsAtTheLastSpaceBeforeTheLimit) {
    // Each case wraps text at the given character count; expected is the exact output, with every
    // break written as "\r\n" in place of a space.
    struct Case {
        const char* name;
        QString text;
        int count;
        QString expected;
    };
    // Traced at limit 5: "abc d" has five characters and fits unchanged. "abc de" has six, so the
    // space before "de" becomes a break. A 90-letter word has no space to break at and is kept
    // whole. In "abcd\nab cd" the existing line feed starts a new count, and "ab cd" is exactly
    // five.
    const Case cases[] = {
        {"long word stays whole", QString(90, QLatin1Char('x')), 80, QString(90, QLatin1Char('x'))},
        {"fifth letter passes the limit", QStringLiteral("abc def"), 5,
         QStringLiteral("abc\r\ndef")},
        {"one letter after the space fits", QStringLiteral("abc d"), 5, QStringLiteral("abc d")},
        {"two letters after the space break", QStringLiteral("abc de"), 5,
         QStringLiteral("abc\r\nde")},
        {"line feeds restart the count", QStringLiteral("abcd\nab cd"), 5,
         QStringLiteral("abcd\nab cd")},
        {"several breaks", QStringLiteral("aa bb cc dd ee"), 5,
         QStringLiteral("aa bb\r\ncc dd\r\nee")},
        {"empty", QString(), 80, QString()},
    };
    // The case name is streamed into each failure so the failing row of the table can be
    // identified.
    for (const Case& c : cases)
        EXPECT_EQ(FixHintText(c.text, c.count), c.expected) << c.name;
    // A long text of short words: every line stays within the limit (and the pass is linear).
    QString words;
    // 200,000 repetitions of "word " make a 1,000,000-character input. The wrap must finish in
    // reasonable time on it, which a pass that rescans the text at each break would not.
    for (int i = 0; i < 200000; ++i)
        words += QStringLiteral("word ");
    // At 80 characters each line holds about sixteen words before a space is turned into a break.
    const QString wrapped = FixHintText(words, 80);
    // Spaces are removed before measuring, so a trailing space left on a line does not count
    // against the limit.
    for (const QString& line : wrapped.split(QStringLiteral("\r\n")))
        EXPECT_LE(QString(line).remove(QLatin1Char(' ')).size(), 80);
    // Undoing the wrap, by dropping each line feed and turning each carriage return back into a
    // space, must give the input exactly. This proves the wrap only replaces spaces and neither
    // adds nor loses text.
    EXPECT_EQ(
        QString(wrapped).remove(QLatin1Char('\n')).replace(QLatin1Char('\r'), QLatin1Char(' ')),
        words);
}

// --- record-number ranges ---

TEST(RecordSelection, RangesMergeSplitAndCount) {
    // Each case selects its ranges in order and then optionally deselects one range. It expects
    // the stored ranges sorted and merged, plus the selected count when the result holds 100
    // records.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> select;
        std::pair<int, int> deselect; // {0, 0}: none
        std::vector<std::pair<int, int>> expected;
        qint64 countIn100;
    };
    // Traces: {5,7} then {1,2} are stored sorted with a count of 3+2=5. {1,2} and {3,4} touch and
    // merge into {1,4}. Reversed bounds {9,3} store as {3,9}, a count of 7. Punching {4,6} out of
    // {1,10} leaves {1,3} and {7,10}, a count of 3+4=7. {1,INT_MAX} counts only the 100 records
    // that exist, and 99 without the first.
    const Case cases[] = {
        {"disjoint", {{5, 7}, {1, 2}}, {0, 0}, {{1, 2}, {5, 7}}, 5},
        {"touching merge", {{1, 2}, {3, 4}}, {0, 0}, {{1, 4}}, 4},
        {"overlap merges", {{1, 5}, {4, 9}, {20, 30}, {8, 21}}, {0, 0}, {{1, 30}}, 30},
        {"reversed bounds", {{9, 3}}, {0, 0}, {{3, 9}}, 7},
        {"hole punched", {{1, 10}}, {4, 6}, {{1, 3}, {7, 10}}, 7},
        {"all, cut at count", {{1, INT_MAX}}, {0, 0}, {{1, INT_MAX}}, 100},
        {"all minus first", {{1, INT_MAX}}, {1, 1}, {{2, INT_MAX}}, 99},
    };
    for (const Case& c : cases) {
        TRecordSelection selection;
        for (auto [first, last] : c.select)
            selection.Select(first, last);
        // Record numbers start at 1, so a deselect range beginning at 0 marks a case with no
        // deselect.
        if (c.deselect.first != 0)
            selection.Deselect(c.deselect.first, c.deselect.second);
        EXPECT_EQ(selection.Ranges(), c.expected) << c.name;
        EXPECT_EQ(selection.Count(100), c.countIn100) << c.name;
        // Both ends of every expected range must be selected and the record just before each range
        // must not be. For a range starting at record 1 that probes record 0.
        for (auto [first, last] : c.expected) {
            EXPECT_TRUE(selection.Contains(first)) << c.name;
            EXPECT_TRUE(selection.Contains(last)) << c.name;
            EXPECT_FALSE(selection.Contains(first - 1)) << c.name;
        }
    }
    // Toggle adds a record that is absent and removes one that is present. Here 4 and then 5 go in
    // (stored together as 4–5), then 4 comes out, leaving the single range {5,5}.
    TRecordSelection toggled;
    toggled.Toggle(4);
    toggled.Toggle(5);
    toggled.Toggle(4);
    EXPECT_EQ(toggled.Ranges(), (std::vector<std::pair<int, int>>{{5, 5}}));
}

// --- the grid over a real file ---

constexpr int Rows = 10000;

// Each DBGrid test starts from a fresh file holding table t; the query text is set in SetUp, and
// the test calls OpenGrid to open it with the counting it needs.
class DBGrid : public GridOverFileFixture {
protected:
    // The recursive CTE generates ids 1 to Rows, with name 'name'||id and n = id*2. The log table
    // gets one row per update of t through the trigger, so tests can prove that nothing was
    // written.
    void SetUp() override {
        // Every seventh name is NULL.
        MakeFile(QStringLiteral("grid.db"),
                 QStringLiteral("create table t(id integer primary key, name text, n integer);"
                                "with recursive s(i) as (select 1 union all select i + 1 from s "
                                "where i < %1) insert into t select i, case when i % 7 = 0 then "
                                "null else 'name' || i end, i * 2 from s;"
                                "create table log(id); create trigger tu after update on t "
                                "begin insert into log values (new.id); end;")
                     .arg(Rows),
                 400, 300);
        // Only the text is set here; OpenGrid decides whether records are counted before the grid
        // is shown.
        query.SQL().SetText(QStringLiteral("select * from t"));
    }
    // With counting off the record count stays an estimate. The estimated-end and delete tests
    // rely on that to work with a scroll range that covers only the rows read so far.
    void OpenGrid(bool counting = true) {
        query.SetRecordCounting(counting);
        ShowGrid();
        // The rows are counted on a worker connection: the count arrives as an event.
        if (counting)
            ASSERT_EVENTUALLY(query.ValidRecordCount());
    }
    // This reads the model directly rather than through the view, so it reports exactly the text
    // the model holds for that row.
    QString Cell(int row, int column) const {
        return grid.Model()->data(grid.Model()->index(row, column), Qt::DisplayRole).toString();
    }
    // The id shown in a row.
    int IdAt(int row) const { return Cell(row, 0).toInt(); }
    // Moves the bar as a user would and waits for the dataset to follow.
    void DragThumb(int value) {
        // Setting the slider position alone is not a user move; triggering SliderMove applies the
        // position and emits actionTriggered as a drag does. The dataset follows later, so callers
        // wait with ASSERT_EVENTUALLY.
        grid.VerticalScrollBar()->setSliderPosition(value);
        grid.VerticalScrollBar()->triggerAction(QAbstractSlider::SliderMove);
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Clicks land on the name column (column 1), in the middle of the row's cell.
        const QRect rect = View()->visualRect(grid.Model()->index(row, 1));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    bool RowShownSelected(int row) const {
        // Passing an empty parent asks whether every column of that row is selected in the view's
        // own selection model, which is what the user sees.
        return View()->selectionModel()->isRowSelected(row, {});
    }

    // The open cell editor.
    QLineEdit* Editor() const {
        // Returns the first visible line edit under the viewport, or null when no cell editor is
        // open.
        for (QLineEdit* editor : View()->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }
    // Focuses a cell of the first rows and opens its editor.
    QLineEdit* EditCell(int row, int column) {
        // The click makes the cell current, then F2 asks the view to open its editor; null comes
        // back when none opens, as on a read-only grid.
        const QRect rect = View()->visualRect(grid.Model()->index(row, column));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::keyClick(View(), Qt::Key_F2);
        return Editor();
    }
};

TEST_F(DBGrid, ModelHoldsOnlyTheRowsShownAndReadingMovesNoCursor) {
    OpenGrid();
    // The model's row count is the window of records shown, not the 10,000 in the table.
    const int rows = grid.Model()->rowCount();
    EXPECT_GT(rows, 3);
    EXPECT_LE(rows, grid.VisibleRowCount());
    EXPECT_EQ(grid.Model()->columnCount(), 3);
    EXPECT_EQ(grid.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("name"));
    // Opening leaves the first record current.
    EXPECT_EQ(query.RecNo(), 1);
    for (int row = 0; row < rows; ++row) {
        EXPECT_EQ(IdAt(row), row + 1);
        // Every seventh id has a NULL name, which the model displays as "<null>"; for example row
        // 6 shows id 7 and "<null>".
        const QString expected =
            (row + 1) % 7 == 0 ? QStringLiteral("<null>") : QStringLiteral("name%1").arg(row + 1);
        EXPECT_EQ(Cell(row, 1), expected) << "row " << row;
    }
    // Reading every shown row through the model moved neither the dataset's current record nor the
    // view's focused row.
    EXPECT_EQ(query.RecNo(), 1); // reading every row left the current record alone
    EXPECT_EQ(View()->currentIndex().row(), 0);
    // A taller grid shows (and holds) more rows.
    grid.resize(400, 600);
    ASSERT_EVENTUALLY(grid.Model()->rowCount() > rows);
    // The top record is still 1, so the last row's id equals the new row count.
    EXPECT_EQ(IdAt(grid.Model()->rowCount() - 1), grid.Model()->rowCount());
}

TEST_F(DBGrid, ScrollBarSpansTheRecordsAndMovesTheDataSet) {
    OpenGrid();
    QScrollBar* bar = grid.VerticalScrollBar();
    // The bar has one step per record: value v stands for record v+1, so its maximum is Rows-1.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), Rows - 1);
    struct Case {
        int thumb;
        int recNo;
    };
    // Thumb 5000 lands on record 5001 and thumb Rows-1 on the last record. Small and zero values
    // check the start of the range after a far jump.
    const Case cases[] = {{5000, 5001}, {Rows - 1, Rows}, {17, 18}, {0, 1}};
    for (const Case& c : cases) {
        DragThumb(c.thumb);
        ASSERT_EVENTUALLY_EQ(query.RecNo(), c.recNo);
        // The view's focused row is always the dataset's current record, wherever the window sits.
        const int focused = View()->currentIndex().row();
        EXPECT_EQ(IdAt(focused), c.recNo) << "thumb " << c.thumb;
        // TopRecNo is the record shown in row 0, and the window never holds more rows than fit.
        EXPECT_EQ(grid.TopRecNo(), IdAt(0));
        EXPECT_LE(grid.Model()->rowCount(), grid.VisibleRowCount());
    }
    // A burst of moves within one pass of the event loop lands on the last one.
    for (int value : {100, 2000, 3000, 4321})
        DragThumb(value);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 4322);
}

TEST_F(DBGrid, KeysMoveTheCurrentRecordBeyondTheRowsShown) {
    OpenGrid();
    View()->setFocus();
    const int shown = grid.Model()->rowCount();
    // Starting on record 1, shown+5 presses go past the bottom of the first window and land on
    // record shown+6, with the bar value one less.
    for (int i = 0; i < shown + 5; ++i)
        QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(query.RecNo(), shown + 6);
    EXPECT_EQ(IdAt(View()->currentIndex().row()), shown + 6);
    EXPECT_EQ(grid.VerticalScrollBar()->value(), shown + 5);
    // Ctrl+End jumps to the last record and the window follows it.
    QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(query.RecNo(), Rows);
    EXPECT_EQ(IdAt(View()->currentIndex().row()), Rows);
    // The page size is not fixed here, so the test checks only that PageUp moved back from the
    // last record and that the focused row followed.
    QTest::keyClick(View(), Qt::Key_PageUp);
    const int afterPage = query.RecNo();
    EXPECT_LT(afterPage, Rows);
    EXPECT_EQ(IdAt(View()->currentIndex().row()), afterPage);
    // Ctrl+Home returns to record 1 with the window back at the top.
    QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(grid.TopRecNo(), 1);
}

// Ctrl+End on a long result without a key (a join: no key to read backward from): its last rows
// are read on a worker while the window goes on handling events, then the grid shows the
// result's last row as the current one, the count exact.
TEST_F(DBGrid, CtrlEndOnAResultWithoutAKeyKeepsTheWindowHandlingEvents) {
    // k holds 1 to 20, and joining every t row to all of k gives 20 × Rows = 200,000 rows in the
    // result.
    db.Execute(QStringLiteral("create table k(x integer primary key); "
                              "with recursive s(i) as (select 1 union all select i + 1 from s "
                              "where i < 20) insert into k select i from s;"));
    // The probe limit is lowered to 1000 for this test and put back at the end, so the join's
    // 200,000 rows are far beyond it.
    const int savedProbe = TAIL_PROBE_ROWS;
    TAIL_PROBE_ROWS = 1000;
    // This makes a jump to the end of an unkeyed result read its last rows on a worker instead of
    // in the key handler.
    query.SetLastRowsInBackground(true);
    query.SQL().SetText(
        QStringLiteral("select t.id, t.name, k.x from t join k on k.x <= 20 order by t.id, k.x"));
    // Read straight from the file in reverse order; this is the t.id that must appear in the
    // result's last row.
    const QString lastId = FileValue(QStringLiteral(
        "select t.id from t join k on k.x <= 20 order by t.id desc, k.x desc limit 1"));
    // Counting is off, so nothing knows the record count before Ctrl+End.
    OpenGrid(false);
    // The join gives no key to read windows by, which forces the tail to be read forward.
    ASSERT_FALSE(query.KeyedWindows());
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
    // Right after the key press the tail is still awaited and the count still unknown, so the key
    // handler returned without waiting for the rows.
    EXPECT_TRUE(query.LastRowsAwaited());
    EXPECT_FALSE(query.ValidRecordCount());
    // A zero-interval timer fires once per pass of the event loop; any tick seen while the tail is
    // awaited proves the window kept handling events during the read.
    int ticksWhileAwaited = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (query.LastRowsAwaited())
            ++ticksWhileAwaited;
    });
    tick.start();
    ASSERT_EVENTUALLY(!query.LastRowsAwaited());
    tick.stop();
    EXPECT_GT(ticksWhileAwaited, 0);
    EXPECT_TRUE(query.ValidRecordCount());
    // Once the tail arrives, the count is exact and the last of the 200,000 rows is current.
    EXPECT_EQ(query.RecordCount(), 20 * Rows);
    EXPECT_EQ(query.RecNo(), 20 * Rows);
    // The last row pairs the highest t.id with k.x = 20, so its third column reads "20".
    ASSERT_EVENTUALLY_EQ(Cell(View()->currentIndex().row(), 0), lastId);
    EXPECT_EQ(Cell(View()->currentIndex().row(), 2), QStringLiteral("20"));
    TAIL_PROBE_ROWS = savedProbe;
}

TEST_F(DBGrid, ClickingARowMakesItTheCurrentRecord) {
    OpenGrid();
    // Thumb 999 makes record 1000 current, so the click below lands in a window far from the
    // start.
    DragThumb(999);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 1000);
    const int top = grid.TopRecNo();
    ClickRow(2);
    // Row 2 of the window is two records below the top one, and clicking it makes that record
    // current.
    EXPECT_EQ(query.RecNo(), top + 2);
    // The dataset's fields show the clicked record, not just its record number.
    EXPECT_EQ(query.FieldByName(QStringLiteral("id"))->AsInteger(), top + 2);
}

TEST_F(DBGrid, SelectionIsRecordRangesThatSurviveScrolling) {
    OpenGrid();
    // With record 1 at the top, row 1 is record 2 and the Ctrl-click on row 3 adds record 4.
    ClickRow(1);
    ClickRow(3, Qt::ControlModifier);
    EXPECT_EQ(grid.GetSelectedCount(), 2);
    EXPECT_TRUE(grid.IsRecordSelected(2));
    EXPECT_TRUE(grid.IsRecordSelected(4));
    // Far away and back: the same records are still selected and shown selected.
    DragThumb(8000);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 8001);
    for (int row = 0; row < grid.Model()->rowCount(); ++row)
        EXPECT_FALSE(RowShownSelected(row)) << "row " << row;
    EXPECT_EQ(grid.GetSelectedCount(), 2);
    grid.View()->setFocus();
    // A move without modifiers replaces the selection with the new current record, here record 1.
    QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier); // plain move: selects record 1
    EXPECT_EQ(grid.GetSelectedCount(), 1);
    // Record 2 becomes the anchor for the Shift-click below.
    ClickRow(1);
    // Shift-click after scrolling selects the whole range between the two records.
    DragThumb(5999);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 6000);
    const int row = View()->currentIndex().row();
    ClickRow(row, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedCount(), 6000 - 2 + 1);
    // The record in row 0 lies inside 2–6000, so it shows selected even though it was never
    // clicked.
    EXPECT_TRUE(RowShownSelected(0));
    // Select all is one range over every record, shown on every row wherever the grid is.
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.Selection().Ranges().size(), 1u);
    EXPECT_EQ(grid.GetSelectedCount(), Rows);
    // At the end of the table every shown row is inside the one range.
    DragThumb(Rows - 1);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), Rows);
    for (int r = 0; r < grid.Model()->rowCount(); ++r)
        EXPECT_TRUE(RowShownSelected(r)) << "row " << r;
    // Clearing empties the ranges and unmarks the shown rows.
    grid.ClearSelection();
    EXPECT_EQ(grid.GetSelectedCount(), 0);
    EXPECT_FALSE(RowShownSelected(0));
}

// Dragging the mouse over the cells or the row indicators selects the records passed, from the
// record where the drag began, as Shift with the arrow keys does; Shift and Ctrl clicks on the
// row indicators select as they do on the cells.
TEST_F(DBGrid, DraggingAndIndicatorClicksSelectSeveralRecords) {
    OpenGrid();
    const int top = grid.TopRecNo();
    // This gives the centre of a row's name cell, in viewport coordinates.
    const auto cellAt = [this](int row) {
        return View()->visualRect(grid.Model()->index(row, 1)).center();
    };
    QHeaderView* indicators = View()->verticalHeader();
    ASSERT_TRUE(indicators->isVisible());
    // The row indicators are the vertical header; this gives the middle of a row's section in the
    // header's viewport coordinates.
    const auto indicatorAt = [indicators](int row) {
        return QPoint(indicators->width() / 2,
                      indicators->sectionViewportPosition(row) + indicators->sectionSize(row) / 2);
    };
    // Flattens the stored ranges into record numbers in ascending order so they can be compared as
    // a list.
    const auto selected = [this] {
        std::vector<int> records;
        for (const auto& [first, last] : grid.Selection().Ranges())
            for (int recNo = first; recNo <= last; ++recNo)
                records.push_back(recNo);
        return records;
    };
    // Turns row offsets into record numbers, relative to the record at the top of the window.
    const auto records = [top](std::initializer_list<int> rows) {
        std::vector<int> list;
        for (int row : rows)
            list.push_back(top + row);
        return list;
    };

    // Over the cells: down four rows, then back up one before letting go.
    QWidget* cells = View()->viewport();
    // The press sets the anchor at row 1; each move with the button held extends the selection
    // from the anchor to the row under the mouse.
    QTest::mousePress(cells, Qt::LeftButton, {}, cellAt(1));
    for (int row : {2, 3, 4})
        QTest::mouseMove(cells, cellAt(row));
    EXPECT_EQ(selected(), records({1, 2, 3, 4}));
    // Moving back up shrinks the selection to 1–3, and the release leaves the record under the
    // mouse current.
    QTest::mouseMove(cells, cellAt(3));
    QTest::mouseRelease(cells, Qt::LeftButton, {}, cellAt(3));
    EXPECT_EQ(selected(), records({1, 2, 3}));
    EXPECT_EQ(query.RecNo(), top + 3);
    // Moving the mouse with no button held selects nothing more.
    QTest::mouseMove(cells, cellAt(6));
    EXPECT_EQ(selected(), records({1, 2, 3}));

    // The same records as Shift with the arrow keys from the first one.
    ClickRow(1);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), records({1, 2, 3}));

    // The row indicators: a click, a Shift click, Ctrl clicks adding and removing one.
    QWidget* strip = indicators->viewport();
    // A plain click on an indicator selects only that record and makes it current.
    QTest::mouseClick(strip, Qt::LeftButton, {}, indicatorAt(2));
    EXPECT_EQ(selected(), records({2}));
    EXPECT_EQ(query.RecNo(), top + 2);
    // Shift extends from the current record 2 to 5.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, indicatorAt(5));
    EXPECT_EQ(selected(), records({2, 3, 4, 5}));
    // Ctrl toggles one record: 7 goes in, then 3 comes out, leaving {2, 4, 5, 7}.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, indicatorAt(7));
    EXPECT_EQ(selected(), records({2, 3, 4, 5, 7}));
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ControlModifier, indicatorAt(3));
    EXPECT_EQ(selected(), records({2, 4, 5, 7}));
    // A click on the current record's indicator makes it the only one again.
    QTest::mouseClick(strip, Qt::LeftButton, {}, indicatorAt(3));
    EXPECT_EQ(selected(), records({3}));

    // Dragging over the indicators, upwards.
    QTest::mousePress(strip, Qt::LeftButton, {}, indicatorAt(6));
    for (int row : {5, 4})
        QTest::mouseMove(strip, indicatorAt(row));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, indicatorAt(4));
    EXPECT_EQ(selected(), records({4, 5, 6}));
    EXPECT_EQ(query.RecNo(), top + 4);
    // The view marks row 5, inside 4–6, but not row 3.
    EXPECT_TRUE(RowShownSelected(5));
    EXPECT_FALSE(RowShownSelected(3));
}

// The drag's position moves when the column or the record's id changes; ids of several key
// values compare value by value.
TEST(PullFocusing, PositionMovesOnAnotherColumnOrRecordId) {
    // Begin records a position as a record id and a column; each Moved call compares against the
    // stored position.
    const Variant oneTwo(VariantArray{Variant(1), Variant(2)});
    const struct {
        const char* Name;
        Variant Id;
        int Column;
        bool Moved;
    } cases[] = {
        {"the same ids and column", Variant(VariantArray{Variant(1), Variant(2)}), 0, false},
        {"another column", oneTwo, 1, true},
        {"another key value", Variant(VariantArray{Variant(1), Variant(3)}), 0, true},
        {"one value against a key of two", Variant(1), 0, true},
        {"the same number as text", Variant(VariantArray{Variant("1"), Variant(2)}), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPullFocusing pull;
        EXPECT_FALSE(pull.Active());
        pull.Begin(oneTwo, 0);
        EXPECT_TRUE(pull.Active());
        // A moved position replaces the stored one, so asking again with the same id and column
        // reports no move.
        EXPECT_EQ(pull.Moved(c.Id, c.Column), c.Moved);
        // A moved position is the one compared with next.
        EXPECT_FALSE(pull.Moved(c.Id, c.Column));
        // End makes the pull inactive again, and the next case starts from a new object.
        pull.End();
        EXPECT_FALSE(pull.Active());
    }
}

// In cell-select mode the selected cells are the focused column's in the selected records: they
// are shown so and move with the focused column; row mode shows whole records again.
TEST_F(DBGrid, CellSelectShowsTheFocusedColumnOfTheSelectedRecords) {
    OpenGrid();
    // Checks a single cell, not a whole row, because in cell-select mode only one column of each
    // record is marked.
    const auto shownSelected = [&](int row, int column) {
        return View()->selectionModel()->isSelected(grid.Model()->index(row, column));
    };
    const int columns = grid.Model()->columnCount();
    ASSERT_GE(columns, 3);
    // The clicks below fall on column 1; with record 1 at the top, rows 1 to 3 are records 2 to 4.
    grid.SetCellSelect(true);
    ClickRow(1); // a cell of column 1
    ClickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedCount(), 3);
    EXPECT_EQ(grid.SelectedColumns(), QList<int>{1});
    // Within the first five rows, exactly rows 1–3 must be marked, and only in the given column.
    const auto expectShown = [&](int selectedColumn) {
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < columns; ++column)
                EXPECT_EQ(shownSelected(row, column),
                          row >= 1 && row <= 3 && column == selectedColumn)
                    << "row " << row << ", column " << column;
    };
    expectShown(1);
    // Shift keeps the records; the selected cells follow the focused column.
    QTest::keyClick(View(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid.GetSelectedCount(), 3);
    EXPECT_EQ(grid.SelectedColumns(), QList<int>{2});
    expectShown(2);

    // Back in row mode every column counts as selected and whole rows are marked.
    grid.SetCellSelect(false);
    EXPECT_EQ(grid.SelectedColumns().size(), columns);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(RowShownSelected(row), row >= 1 && row <= 3) << "row " << row;
}

TEST_F(DBGrid, DeleteSelectedDeletesExactlyTheSelectedRecords) {
    // Each case refills t with 1000 rows before opening it.
    constexpr int Small = 1000; // still well past the rows an estimated count has read
    struct Case {
        const char* name;
        bool selectAll;
        bool confirm;
        TModalResult answer;
        const char* question; // asked once; none without confirm
        int remaining;
    };
    // "current record only" clicks row 2, which is record 3, and expects one row fewer. The two
    // select-all cases delete all 1000 rows unless the answer is No, and without confirm no
    // question is asked.
    const Case cases[] = {
        {"select all, confirmed", true, true, mrYes, "Delete all selected records?", 0},
        {"select all, declined", true, true, mrNo, "Delete all selected records?", Small},
        {"select all, no question", true, false, mrNone, nullptr, 0},
        {"current record only", false, true, mrYes, "Delete record?", Small - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is refilled with 1000 rows before each case, with a non-null name on every row
        // and n equal to id.
        testsupport::createDatabase(file, QStringLiteral("delete from t; with recursive s(i) as "
                                                         "(select 1 union all select i + 1 from s "
                                                         "where i < %1) insert into t select i, "
                                                         "'name' || i, i from s;")
                                              .arg(Small));
        // The scripted prompter records every message the grid asks and gives back the queued
        // answers.
        TScriptedPrompter prompter;
        grid.SetPrompter(&prompter);
        OpenGrid(false); // an estimated count: select all still reaches the last record
        // No answer is queued for the case that must ask nothing.
        if (c.answer != mrNone)
            prompter.AnswerMessage(c.answer);
        if (c.selectAll)
            grid.SelectAll();
        else
            ClickRow(2);
        // Every case, including a declined one, must return without raising.
        EXPECT_NO_THROW(grid.DeleteSelected(c.confirm));
        // Exactly one question when confirming, none otherwise, always offered with Yes and No
        // buttons.
        ASSERT_EQ(prompter.Calls().size(), c.question != nullptr ? 1 : 0);
        if (c.question != nullptr) {
            EXPECT_EQ(prompter.Calls().front().Text, QString::fromLatin1(c.question));
            EXPECT_EQ(prompter.Calls().front().Buttons, mbYes | mbNo);
        }
        EXPECT_EQ(FileValue(QStringLiteral("select count(*) from t")).toInt(), c.remaining);
        // The single delete must have removed record 3, the one clicked.
        if (!c.selectAll && c.remaining < Small) {
            EXPECT_EQ(FileValue(QStringLiteral("select count(*) from t where id = 3")), "0");
        }
        // No override cursor is left set once the delete returns.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // The grid is detached and the query closed so the next case opens over freshly written
        // rows.
        grid.SetPrompter(nullptr);
        grid.SetDataSource(nullptr);
        query.Close();
    }
}

TEST_F(DBGrid, DeleteSelectedAcrossScrolledWindowsDeletesOnlyThoseRecords) {
    OpenGrid();
    // Record 1 is at the top, so rows 1 and 4 are records 2 and 5.
    ClickRow(1);                      // record 2
    ClickRow(4, Qt::ControlModifier); // record 5
    DragThumb(6999);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 7000);
    // After the jump the focused row is record 7000, and a Ctrl-click on it adds that record.
    int row = View()->currentIndex().row();
    ClickRow(row, Qt::ControlModifier); // record 7000
    DragThumb(Rows - 1);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), Rows);
    row = View()->currentIndex().row();
    ClickRow(row, Qt::ControlModifier); // the last record
    ASSERT_EQ(grid.GetSelectedCount(), 4);
    // The four selected records lie in three different windows, none of them still shown except
    // the last.
    grid.DeleteSelected(false);
    // The query lists which of the four ids are gone from t; getting all four back in order proves
    // each was deleted.
    EXPECT_EQ(FileValue(QStringLiteral("select group_concat(i) from (select 1 i union all "
                                       "select 2 union all select 5 union all select 7000 union "
                                       "all select %1) where i not in (select id from t)")
                            .arg(Rows)),
              QStringLiteral("2,5,7000,%1").arg(Rows));
    // Exactly four rows went, and afterwards both the selection and the query's own count reflect
    // the delete.
    EXPECT_EQ(FileValue(QStringLiteral("select count(*) from t")).toInt(), Rows - 4);
    EXPECT_EQ(grid.GetSelectedCount(), 0);
    EXPECT_EQ(query.RecordCount(), Rows - 4);
}

// A delete the engine refuses reaches the caller; the grid's controls come back and the rows
// stay in the file.
TEST_F(DBGrid, ARefusedDeleteIsRaisedAndTheControlsComeBack) {
    {
        // The raw connection is released when this block ends, before the grid opens the file.
        testsupport::SQLiteFile raw(file);
        // The trigger aborts any delete of id 3 with an error, so deleting records 2 to 3 must
        // fail.
        raw.exec(QStringLiteral("create trigger td before delete on t when old.id = 3 "
                                "begin select raise(abort, 'kept'); end;"));
    }
    OpenGrid();
    ClickRow(1);                    // record 2
    ClickRow(2, Qt::ShiftModifier); // records 2 to 3
    ASSERT_EQ(grid.GetSelectedCount(), 2);
    // The engine's refusal comes out of DeleteSelected as an exception.
    EXPECT_ANY_THROW(grid.DeleteSelected(false));
    // After the failure the query's controls are enabled again, id 3 is still in the file and no
    // override cursor is left.
    EXPECT_FALSE(query.ControlsDisabled());
    EXPECT_EQ(FileValue(QStringLiteral("select count(*) from t where id = 3")),
              QStringLiteral("1"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DBGrid, SelectedFieldFollowsTheLastMousePositionOverTheCells) {
    OpenGrid();
    // Nothing is under the mouse yet, so there is no selected field.
    EXPECT_EQ(grid.SelectedField(), nullptr);
    struct Case {
        int column;
        const char* field;
    };
    // Hovering over row 1 of columns 1, 2 and 0 must name the fields name, n and id in turn.
    for (const Case& c : {Case{1, "name"}, Case{2, "n"}, Case{0, "id"}}) {
        const QRect rect = View()->visualRect(grid.Model()->index(1, c.column));
        QTest::mouseMove(View()->viewport(), rect.center());
        ASSERT_EVENTUALLY(grid.SelectedField() != nullptr &&
                          grid.SelectedField()->FieldName() == QLatin1String(c.field));
    }
    // Pressing sets it too; leaving the cells clears it.
    ClickRow(3);
    ASSERT_NE(grid.SelectedField(), nullptr);
    EXPECT_EQ(grid.SelectedField()->FieldName(), QStringLiteral("name"));
    // A Leave event on the viewport clears it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View()->viewport(), &leave);
    EXPECT_EQ(grid.SelectedField(), nullptr);
}

TEST_F(DBGrid, ThumbPastAnEstimatedEndShrinksTheRangeWithoutError) {
    OpenGrid(false);
    QScrollBar* bar = grid.VerticalScrollBar();
    // With counting off, the bar covers only the estimate of records read so far.
    const int estimate = bar->maximum() + 1;
    ASSERT_LT(estimate, Rows); // only part of the result has been read
    // Moving to the end of the estimate reads further and makes a later record current.
    DragThumb(bar->maximum());
    ASSERT_EVENTUALLY(query.RecNo() > 1);
    // Keep going to the end of each new estimate until it is exact.
    for (int i = 0; i < 20 && bar->maximum() != Rows - 1; ++i) {
        const int before = query.RecNo();
        DragThumb(bar->maximum());
        ASSERT_EVENTUALLY(query.RecNo() != before || bar->maximum() == Rows - 1);
    }
    EXPECT_EQ(bar->maximum(), Rows - 1);
    // Once the range is exact, its end lands on the last record, and the focused row shows it.
    DragThumb(bar->maximum());
    ASSERT_EVENTUALLY_EQ(query.RecNo(), Rows);
    EXPECT_EQ(IdAt(View()->currentIndex().row()), Rows);
}

TEST_F(DBGrid, ClosingAndReopeningRebindsColumnsByName) {
    OpenGrid();
    // Closing empties the model and resets the bar to zero.
    query.Close();
    EXPECT_EQ(grid.Model()->rowCount(), 0);
    EXPECT_EQ(grid.Model()->columnCount(), 0);
    EXPECT_EQ(grid.VerticalScrollBar()->maximum(), 0);
    // The new text returns ids 9991 to 10000, with n first, so the columns are bound by the names
    // of the new result.
    query.SQL().SetText(QStringLiteral("select n, id from t where id > 9990"));
    query.Open();
    EXPECT_EQ(grid.Model()->ColumnNames(),
              (QStringList{QStringLiteral("n"), QStringLiteral("id")}));
    // Row 0 is id 9991, whose n is 2 × 9991 = 19982; ten rows give a bar maximum of 9.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("19982"));
    EXPECT_EQ(grid.VerticalScrollBar()->maximum(), 9);
}

// --- column widths ---

// Delivers the queued calls already posted (no waiting: only what is pending runs).
void FlushPosted() {
    // Posted events are delivered first, then whatever they made pending; nothing waits for new
    // events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(DBGrid, WidthRulesClampAndMeasureTheFirstLine) {
    OpenGrid();
    TField* name = query.FieldByName(QStringLiteral("name"));
    const QFontMetrics metrics = grid.fontMetrics();
    struct Case {
        const char* name;
        QString text;
        int expected;
    };
    // The wide text must measure above the 64 minimum, so twelve W's are used, or thirty when
    // twelve are too narrow in this font.
    const QString wide = metrics.horizontalAdvance(QStringLiteral("WWWWWWWWWWWW")) + 8 > 64
                             ? QStringLiteral("WWWWWWWWWWWW")
                             : QString(30, QLatin1Char('W'));
    // A width is the text's advance plus 8, kept between 64 and 400. A single "i" gives 64, the
    // wide text its measure, and a text with a line break is measured only up to the break. A
    // 3,000,000-character line gives 400.
    const Case cases[] = {
        {"one character", QStringLiteral("i"), 64},
        {"wide enough", wide, metrics.horizontalAdvance(wide) + 8},
        {"first line only", wide + QStringLiteral("\n") + QString(500, QLatin1Char('W')),
         metrics.horizontalAdvance(wide + QStringLiteral("\n")) + 8},
        {"multi-megabyte line", QString(3'000'000, QLatin1Char('W')), 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.TextColumnWidth(name, c.text), std::min(c.expected, 400)) << c.name;
    // Waits until the columns have been adjusted at least once before measuring a header.
    ASSERT_EVENTUALLY(grid.AdjustColumnsCount() > 0);
    const QString longHeader(80, QLatin1Char('H'));
    // An 80-character label gives a header width of 150.
    name->SetDisplayLabel(longHeader);
    EXPECT_EQ(grid.HeaderColumnWidth(name), 150);
}

TEST_F(DBGrid, ABurstOfOpensAndClosesAdjustsColumnsOnce) {
    OpenGrid();
    // The adjustment after opening is queued; flushing runs it before the count is taken.
    FlushPosted();
    const int before = grid.AdjustColumnsCount();
    EXPECT_GE(before, 1);
    // Five closes and opens without delivering events queue a single adjustment, so the count
    // rises by one.
    for (int i = 0; i < 5; ++i) {
        query.Close();
        query.Open();
    }
    FlushPosted();
    EXPECT_EQ(grid.AdjustColumnsCount(), before + 1);
}

TEST_F(DBGrid, ColumnsKeepUserWidthsForTheSameResultAndOnlyGrow) {
    {
        testsupport::SQLiteFile raw(file);
        // Record 5000's name becomes forty W's, wider than any other name in the table.
        raw.exec(QStringLiteral("update t set name = printf('%.*c', 40, 'W') where id = 5000"));
    }
    OpenGrid();
    FlushPosted();
    QTableView* view = View();
    // The first window is measured when the grid opens, and the result stays within the 64 to 400
    // limits.
    const int measured = view->columnWidth(1);
    EXPECT_GE(measured, 64);
    EXPECT_LE(measured, 400);
    // A wider value scrolled into view grows its column; narrower ones never shrink it.
    DragThumb(4999);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 5000);
    // Repainting the window that holds record 5000 grows the name column to fit its wide value.
    view->viewport()->repaint();
    ASSERT_EVENTUALLY(view->columnWidth(1) > measured);
    const int grown = view->columnWidth(1);
    DragThumb(100);
    ASSERT_EVENTUALLY_EQ(query.RecNo(), 101);
    // Back among short names the repaint must not shrink the column.
    view->viewport()->repaint();
    FlushPosted();
    EXPECT_EQ(view->columnWidth(1), grown);
    // The user's width survives reopening the same result...
    view->setColumnWidth(1, 345);
    query.Close();
    query.Open();
    FlushPosted();
    EXPECT_EQ(view->columnWidth(1), 345);
    // ...and a locked refresh that is processed at once.
    view->setColumnWidth(2, 222);
    const int adjusted = grid.AdjustColumnsCount();
    // While columns are locked, a close and open processed at once triggers no adjustment, and
    // both hand-set widths stay.
    grid.SetLockedColumns(true);
    query.Close();
    query.Open();
    grid.ProcessMessageLoop();
    grid.SetLockedColumns(false);
    FlushPosted();
    EXPECT_EQ(grid.AdjustColumnsCount(), adjusted);
    EXPECT_EQ(view->columnWidth(1), 345);
    EXPECT_EQ(view->columnWidth(2), 222);
    // Another result starts from measured widths.
    query.Close();
    query.SQL().SetText(QStringLiteral("select name as other from t"));
    query.Open();
    FlushPosted();
    EXPECT_LT(view->columnWidth(0), 345);
}

// --- editing ---

TEST_F(DBGrid, LeavingAnEditedRowPostsWhatWasTypedUncut) {
    OpenGrid();
    struct Case {
        const char* name;
        QString typed;
    };
    // The 40,000-character case is longer than a line edit's default limit, so it checks that
    // typed text is posted uncut.
    const Case cases[] = {
        {"short text", QStringLiteral("edited")},
        {"longer than a line edit's default limit", QString(40000, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        // Each case starts from record 1, so row 2 of the window is record 3.
        query.First();
        QLineEdit* editor = EditCell(2, 1);
        ASSERT_NE(editor, nullptr) << c.name;
        editor->selectAll();
        editor->insert(c.typed);
        // Moving to another row posts the edit: record 4 becomes current and the dataset is back
        // in browse state.
        QTest::keyClick(editor, Qt::Key_Down); // leaves the row: the record is posted
        EXPECT_EQ(query.RecNo(), 4) << c.name;
        EXPECT_EQ(query.State(), dsBrowse) << c.name;
        // The file holds the full typed text, while the cell shows at most MaxCellText characters
        // of it.
        EXPECT_EQ(FileValue(QStringLiteral("select name from t where id = 3")), c.typed) << c.name;
        EXPECT_EQ(Cell(2, 1), c.typed.left(TKestraneGridModel::MaxCellText)) << c.name;
    }
}

TEST_F(DBGrid, UntouchedCellWritesNothingAndEscapeCancelsTheRecord) {
    {
        testsupport::SQLiteFile raw(file);
        // Record 2 gets a 40,000-character name, and the log is emptied so any update later made
        // through the grid would show in it.
        raw.exec(QStringLiteral("update t set name = printf('%.*c', 40000, 'y') where id = 2;"
                                "delete from log;"));
    }
    OpenGrid();
    // A 40,000-character cell opened and closed without a change.
    QLineEdit* editor = EditCell(1, 1);
    ASSERT_NE(editor, nullptr);
    // The editor holds the whole value, not a display cut of it.
    EXPECT_EQ(editor->text().size(), 40000);
    // Return on an unchanged value closes the editor without putting the dataset into edit state.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EVENTUALLY(Editor() == nullptr);
    EXPECT_EQ(query.State(), dsBrowse);
    // This moves to record 3, so the EditCell below (row 4) edits record 5.
    QTest::keyClick(View(), Qt::Key_Down);
    // A change committed to the record, then Escape: the record is left as it was.
    editor = EditCell(4, 1);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insert(QStringLiteral("dropped"));
    QTest::keyClick(editor, Qt::Key_Return); // the delegate commits on the next pass
    // Once the commit runs, the record is in edit state and the cell shows the new text.
    ASSERT_EVENTUALLY_EQ(query.State(), dsEdit);
    EXPECT_EQ(Cell(4, 1), QStringLiteral("dropped"));
    // Escape cancels the unposted record, and its name is back to "name5".
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_EQ(query.State(), dsBrowse);
    EXPECT_EQ(Cell(4, 1), QStringLiteral("name5"));
    QTest::keyClick(View(), Qt::Key_Down);
    // The update trigger logged nothing, so neither editor wrote to the file, and id 5 keeps its
    // name.
    EXPECT_EQ(FileValue(QStringLiteral("select count(*) from log")), QStringLiteral("0"));
    EXPECT_EQ(FileValue(QStringLiteral("select name from t where id = 5")),
              QStringLiteral("name5"));
}

TEST_F(DBGrid, ReadOnlyGridOpensNoEditor) {
    OpenGrid();
    // With editing off the grid reports read-only and F2 opens no editor; turning editing on opens
    // one again.
    grid.EnableEditing(false);
    EXPECT_TRUE(grid.IsReadOnly());
    EXPECT_EQ(EditCell(1, 1), nullptr);
    grid.EnableEditing(true);
    EXPECT_NE(EditCell(1, 1), nullptr);
}

// --- sorting ---

// Names that end a bracket early: each must sort only by itself.
class SortGrid : public GridOverFileFixture {
protected:
    // The column names contain a bracket, a bracket followed by " DESC, [a", and both kinds of
    // quote, so a name quoted in brackets would end early. Four rows with distinct values show
    // which order a clause gives.
    void SetUp() override {
        MakeFile(QStringLiteral("sort.db"),
                 QStringLiteral("create table s(id integer primary key, a, \"b] DESC, [a\", "
                                "\"x]\", \"q\"\"]\");"
                                "insert into s values (1, 2, 30, 'c', 9), (2, 1, 10, 'a', 7),"
                                " (3, 3, 20, 'b', 8), (4, 1, 40, 'd', 6);"),
                 400, 300);
        ShowGrid(QStringLiteral("select * from s"));
    }
    // The ids in the order the clause gives on the file itself.
    QString IdsIn(const QString& clause) {
        // Running the clause on the file through its own connection lets SQLite itself give the
        // expected order.
        testsupport::SQLiteFile raw(file);
        return raw.query(QStringLiteral("select id from s ") + clause).join(QLatin1Char(','));
    }
};

TEST_F(SortGrid, OrderClauseQuotesEveryNameSafely) {
    using Sort = std::vector<std::pair<QString, Qt::SortOrder>>;
    struct Case {
        const char* name;
        Sort sort;
        QString clause;
        QString ids;
    };
    // Plain names go in brackets, and names holding a bracket go in double quotes with each inner
    // quote doubled. Trace for "plain names": a is 1 for ids 2 and 4, taken id descending as 4,2,
    // then id 1 (a=2) and id 3 (a=3), giving "4,2,1,3".
    const Case cases[] = {
        {"none", {}, QString(), QStringLiteral("1,2,3,4")},
        {"plain names",
         {{QStringLiteral("a"), Qt::AscendingOrder}, {QStringLiteral("id"), Qt::DescendingOrder}},
         QStringLiteral("order by [a], [id] DESC"),
         QStringLiteral("4,2,1,3")},
        {"a name holding a sort of its own",
         {{QStringLiteral("b] DESC, [a"), Qt::AscendingOrder}},
         QStringLiteral("order by \"b] DESC, [a\""),
         QStringLiteral("2,3,1,4")},
        {"a name ending in a bracket",
         {{QStringLiteral("x]"), Qt::DescendingOrder}},
         QStringLiteral("order by \"x]\" DESC"),
         QStringLiteral("4,1,3,2")},
        {"a name holding both quotes",
         {{QStringLiteral("q\"]"), Qt::AscendingOrder}},
         QStringLiteral("order by \"q\"\"]\""),
         QStringLiteral("4,2,3,1")},
    };
    for (const Case& c : cases) {
        grid.Model()->SetSortColumns(c.sort);
        EXPECT_EQ(grid.OrderClause(), c.clause) << c.name;
        // The clause must also run on the file and sort as expected, not just match the text.
        EXPECT_EQ(IdsIn(grid.OrderClause()), c.ids) << c.name;
    }
}

TEST_F(SortGrid, HeaderClicksCycleTheSortAndTellTheOwner) {
    int told = 0;
    // The owner is told once for each change of the sort, and the sender passed is the grid.
    grid.OnSortChanged = [&](TKestraneDBGrid* sender) {
        EXPECT_EQ(sender, &grid);
        ++told;
    };
    QHeaderView* header = grid.View()->horizontalHeader();
    // Clicks the middle of a column's section in the horizontal header.
    const auto clickHeader = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // Three clicks on one column go ascending, then descending, then no sort.
    const QString cycle[] = {QStringLiteral("order by [a]"), QStringLiteral("order by [a] DESC"),
                             QString()};
    for (const QString& expected : cycle) {
        clickHeader(1);
        EXPECT_EQ(grid.OrderClause(), expected);
    }
    EXPECT_EQ(told, 3);
    // Adding keeps the other columns; a plain click replaces them.
    grid.Model()->CycleSort(1, false);
    grid.Model()->CycleSort(0, true);
    grid.Model()->CycleSort(0, true);
    EXPECT_EQ(grid.OrderClause(), QStringLiteral("order by [a], [id] DESC"));
    // The header's indicator shows on column 1, the first of the sort columns.
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    // A plain click replaces the sort with that column alone, cycling a from ascending to
    // descending.
    clickHeader(1);
    EXPECT_EQ(grid.OrderClause(), QStringLiteral("order by [a] DESC"));
    // A result without the sorted column drops it.
    query.Close();
    query.SQL().SetText(QStringLiteral("select a from s"));
    query.Open();
    EXPECT_EQ(grid.OrderClause(), QString());
}

// --- BLOB cells and the cell editors ---

QByteArray LargePng() {
    // A 64 × 64 image with a different colour in each pixel, saved as PNG bytes.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class BlobCells : public GridOverFileFixture {
protected:
    void SetUp() override {
        // The PNG's bytes are inserted as a hex BLOB literal in row 2. Row 3 holds a TIFF
        // signature followed by 300 zero bytes, and row 4 a zero byte followed by 300 random
        // bytes.
        png = LargePng();
        ASSERT_GT(png.size(), 128); // left out of its row when BLOBs are not cached
        MakeFile(QStringLiteral("blobs.db"),
                 QStringLiteral("create table b(id integer primary key, data blob, note memo);"
                                "insert into b values (1, null, 'a note');"
                                "insert into b values (2, x'%1', null);"
                                // a TIFF signature: recognised, never shown
                                "insert into b values (3, x'49492a00' || zeroblob(300), null);"
                                "insert into b values (4, x'00' || randomblob(300), null);")
                     .arg(QString::fromLatin1(png.toHex())),
                 400, 300);
        // Messages the grid asks go to the scripted prompter instead of a real dialog.
        grid.SetPrompter(&prompter);
        ShowGrid(QStringLiteral("select * from b"));
    }
    QVariant Data(int row, int column, int role) const {
        return grid.Model()->data(grid.Model()->index(row, column), role);
    }
    // This is the field of the BLOB column named data.
    TField* Data() const { return query.FieldByName(QStringLiteral("data")); }
    // Runs an action that may open a modal window; the window is closed as soon as it shows
    // and its class name returned (empty when none opened).
    static QString ModalOpenedBy(const std::function<void()>& action) {
        // A modal window runs its own event loop, so the 5 ms timer still fires while the action
        // is inside it. It records the modal's class name and closes it, which lets the action
        // return.
        QString opened;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        closer.start();
        action();
        return opened;
    }

    QByteArray png;
    TScriptedPrompter prompter;
};

TEST_F(BlobCells, PaintersFollowTheValueTheCacheAndShowImages) {
    // BLOBs are not cached by default.
    EXPECT_FALSE(query.CacheBlobs()); // the grid reads BLOBs only for pictures it paints
    struct Case {
        const char* name;
        bool cacheBlobs;
        bool showImages;
        int row;
        const char* text; // nullptr: a picture
    };
    // Without the cache, a BLOB cell shows "(BLOB)" even when its value is NULL; with the cache, a
    // NULL shows "(null)". A PNG is shown as a 64 × 64 picture only when images are on, cached or
    // not. The TIFF and the random bytes stay text either way.
    const Case cases[] = {
        {"null, not cached", false, false, 0, "(BLOB)"},
        {"null, cached", true, false, 0, "(null)"},
        {"png, images off", false, false, 1, "(BLOB)"},
        {"png, images on", false, true, 1, nullptr},
        {"png, cached, images on", true, true, 1, nullptr},
        {"tiff, images on", false, true, 2, "(BLOB)"},
        {"bytes, images on", false, true, 3, "(BLOB)"},
    };
    for (const Case& c : cases) {
        // The cache setting applies when the query opens, so each case closes, sets it and
        // reopens.
        query.Close();
        query.SetCacheBlobs(c.cacheBlobs);
        query.Open();
        grid.SetShowImages(c.showImages);
        ASSERT_EQ(grid.Model()->rowCount(), 4) << c.name;
        const QVariant picture = Data(c.row, 1, Qt::DecorationRole);
        if (c.text == nullptr) {
            ASSERT_TRUE(picture.canConvert<QImage>()) << c.name;
            EXPECT_EQ(picture.value<QImage>().size(), QSize(64, 64)) << c.name;
        } else {
            EXPECT_EQ(Data(c.row, 1, Qt::DisplayRole).toString(), QString::fromLatin1(c.text))
                << c.name;
            // A text case has no picture in the decoration role.
            EXPECT_FALSE(picture.isValid()) << c.name;
        }
    }
    // A NULL in the text column shows "<null>", unlike the BLOB column's "(null)".
    EXPECT_EQ(Data(1, 2, Qt::DisplayRole).toString(), QStringLiteral("<null>"));
}

TEST_F(BlobCells, OnlyPaintedPicturesAreReadWhole) {
    // Each case reads every cell the grid shows, then looks at the current record's value.
    struct Case {
        const char* name;
        bool showImages;
        int recNo;
        bool readWhole;
    };
    const Case cases[] = {
        {"picture, images off", false, 2, false},
        {"picture, images on", true, 2, true},
        {"bytes, images on", true, 4, false},
        {"tiff, images on", true, 3, false},
    };
    for (const Case& c : cases) {
        query.Close();
        query.Open();
        // The current record is set before the cells are read, and reading them must not move it.
        query.SetRecNo(c.recNo);
        grid.SetShowImages(c.showImages);
        for (int row = 0; row < grid.Model()->rowCount(); ++row)
            for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole)})
                Data(row, 1, role);
        ASSERT_EQ(query.RecNo(), c.recNo) << c.name;
        // Only a PNG painted with images on leaves the current record's BLOB read in full.
        EXPECT_EQ(query.HasFullData(Data()), c.readWhole) << c.name;
    }
    // The last case leaves record 3 current, and asking for its data still returns every byte of
    // the TIFF value.
    EXPECT_EQ(query.GetBlobFieldData(Data()), QByteArray::fromHex("49492a00") + QByteArray(300, 0));
}

TEST_F(BlobCells, CellEditorsOpenByTheValue) {
    grid.SetEditBlobs(true);
    struct Case {
        const char* name;
        int recNo;
        const char* field;
        const char* window;
    };
    // The editor depends on the value, not only the column. The note column opens the memo view,
    // the PNG (too large to come with its row) the image view, and the TIFF and random bytes the
    // BLOB view.
    const Case cases[] = {
        {"text column", 1, "note", "TfrmMemoView"},
        {"picture left out of its row", 2, "data", "TfrmImageView"},
        {"tiff", 3, "data", "TfrmBlobView"},
        {"bytes", 4, "data", "TfrmBlobView"},
    };
    for (const Case& c : cases) {
        query.SetRecNo(c.recNo);
        TField* field = query.FieldByName(QString::fromLatin1(c.field));
        ASSERT_TRUE(field->IsBlob()) << c.name;
        EXPECT_EQ(ModalOpenedBy([&] { grid.EditBlobField(field); }), QString::fromLatin1(c.window))
            << c.name;
    }
    // EditRecord opens the record editor.
    EXPECT_EQ(ModalOpenedBy([&] { grid.EditRecord(); }), QStringLiteral("TfrmRecordEditor"));
    // With BLOB editing off, asking to edit a BLOB opens nothing.
    grid.SetEditBlobs(false);
    EXPECT_EQ(ModalOpenedBy([&] { grid.EditBlobField(Data()); }), QString());
    // Nothing was written by opening and closing the editors.
    testsupport::SQLiteFile raw(file);
    EXPECT_EQ(raw.scalar(QStringLiteral("select hex(data) from b where id = 2")),
              QString::fromLatin1(png.toHex().toUpper()));
}

TEST_F(BlobCells, DoubleClickOpensTheRecordEditorOnlyWhenAskedFor) {
    const auto CellEditorShown = [this]() -> QLineEdit* {
        for (QLineEdit* editor : grid.View()->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    };
    struct Case {
        bool editBlobs;
        bool recordEditor;
        const char* window; // else the cell's own editor opens
    };
    // The record editor opens only when BLOB editing and record-editor-on-double-click are both
    // on; in the other two cases the cell's own editor opens.
    const Case cases[] = {
        {true, false, nullptr},
        {false, true, nullptr},
        {true, true, "TfrmRecordEditor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.editBlobs << c.recordEditor);
        grid.SetEditBlobs(c.editBlobs);
        grid.SetRecordEditorOnDblClick(c.recordEditor);
        grid.View()->setFocus();
        // Column 2 is the note column of the top record, and the first click makes that cell
        // current before the double-click.
        const QRect rect = grid.View()->visualRect(grid.Model()->index(0, 2));
        QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, {}, rect.center());
        const QString opened = ModalOpenedBy([&] {
            QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, {}, rect.center());
        });
        EXPECT_EQ(opened, c.window != nullptr ? QString::fromLatin1(c.window) : QString());
        QLineEdit* cellEditor = CellEditorShown();
        EXPECT_EQ(cellEditor != nullptr, c.window == nullptr);
        // Escape closes any cell editor so the next case starts with none open.
        if (cellEditor != nullptr)
            QTest::keyClick(cellEditor, Qt::Key_Escape);
        ASSERT_EVENTUALLY(!CellEditorShown());
    }
}

TEST_F(BlobCells, EllipsisButtonOnTheCurrentRecordsBlobCellsOpensTheirEditor) {
    struct Case {
        const char* name;
        bool editBlobs;
        bool readOnly;
        int recNo;          // the current record
        int clickedRecNo;   // the record whose BLOB cell's button place is clicked
        const char* window; // none: no button there
    };
    // A button shows only in the BLOB cell of the current record, with BLOB editing on and the
    // grid editable; each of the other cases lacks one of these.
    const Case cases[] = {
        {"picture", true, false, 2, 2, "TfrmImageView"},
        {"bytes", true, false, 4, 4, "TfrmBlobView"},
        {"not the current record", true, false, 2, 4, nullptr},
        {"cell editors off", false, false, 2, 2, nullptr},
        {"read-only grid", true, true, 2, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetEditBlobs(c.editBlobs);
        grid.EnableEditing(!c.readOnly);
        query.SetRecNo(c.recNo);
        // The clicked row is found from the focused row plus the distance between the two records.
        const int row = grid.View()->currentIndex().row() + (c.clickedRecNo - c.recNo);
        const QModelIndex cell = grid.Model()->index(row, 1);
        EXPECT_EQ(grid.HasBlobButton(cell), c.window != nullptr);
        // BlobButtonRect maps the cell's rectangle to where the button sits; the click lands there
        // whether or not a button is shown.
        const QPoint place =
            TKestraneDBGrid::BlobButtonRect(grid.View()->visualRect(cell)).center();
        const QString opened = ModalOpenedBy(
            [&] { QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, {}, place); });
        EXPECT_EQ(opened, c.window != nullptr ? QString::fromLatin1(c.window) : QString());
    }
    // The text column has no button.
    grid.SetEditBlobs(true);
    grid.EnableEditing(true);
    // The note column has no button, although its field counts as a BLOB in the cell-editor test.
    EXPECT_FALSE(grid.HasBlobButton(grid.Model()->index(grid.View()->currentIndex().row(), 2)));
}

} // namespace
