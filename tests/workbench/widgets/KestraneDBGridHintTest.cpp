// The grid's delayed cell hints: the timing logic driven step by step (the timer's time-outs
// are called directly), and the grid hinting a cell that does not show its text whole.

#include "workbench/widgets/GridOverFileFixture.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridHint.h"

#include "platform/db/DataSource.h"
#include "platform/widgets/HintWindow.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const TGridHintCell CellA{1, 0};
const TGridHintCell CellB{2, 0};

// Asks as the grid does, then runs what the time-out queued.
struct HintDriver {
    TGridCellHint hint;
    int askedAgain = 0;
    HintDriver() {
        hint.OnAskAgain = [this] { ++askedAgain; };
    }
    void TimeOut() {
        const int before = askedAgain;
        hint.HintTimerTimer();
        EXPECT_TRUE(testsupport::waitFor([&] { return askedAgain == before + 1; }));
    }
};

TEST(CellHint, ShowsAfterThePauseForItsTimeThenStaysHiddenOnThatCell) {
    HintDriver d;
    const QString text = QStringLiteral("a value too wide for its cell");
    // Resting on a cell: suppressed, the pause starts.
    EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), QString());
    EXPECT_TRUE(d.hint.Timer().isActive());
    EXPECT_EQ(d.hint.Timer().interval(), TGridCellHint::HintPause());
    // Moving within the cell before the pause is over starts it again.
    EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), QString());
    EXPECT_EQ(d.hint.Timer().interval(), TGridCellHint::HintPause());
    d.TimeOut();
    EXPECT_TRUE(d.hint.IsHintDataReady());
    // Asked again: shown, for a time by its length.
    EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), text);
    EXPECT_EQ(d.hint.Timer().interval(),
              std::max<int>(int(text.size()) * 100, TGridCellHint::HintHidePause));
    d.TimeOut();
    // The same cell stays quiet, and nothing is pending.
    EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), QString());
    EXPECT_FALSE(d.hint.Timer().isActive());
    // Another cell goes through the pause again.
    const QString other = QStringLiteral("another value");
    EXPECT_EQ(d.hint.InternalGetCellHint(CellB, other), QString());
    EXPECT_EQ(d.hint.Timer().interval(), TGridCellHint::HintPause());
    d.TimeOut();
    EXPECT_EQ(d.hint.InternalGetCellHint(CellB, other), other);
    // Leaving the cells forgets it all: the first cell hints again.
    d.hint.Cancel();
    EXPECT_FALSE(d.hint.Timer().isActive());
    EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), QString());
    d.TimeOut();
    EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), text);
}

TEST(CellHint, ShowingTimeGrowsWithTheTextWithinBounds) {
    const struct {
        int length;
        int interval;
    } cases[] = {
        {1, TGridCellHint::HintHidePause},
        {25, TGridCellHint::HintHidePause},
        {40, 4000},
        {250, 25000},
        {3000, 10 * TGridCellHint::HintHidePause},
    };
    for (const auto& c : cases) {
        HintDriver d;
        // Long words: no line breaks are added, so the length is the text's.
        const QString text(c.length, QLatin1Char('w'));
        d.hint.InternalGetCellHint(CellA, text);
        d.TimeOut();
        EXPECT_EQ(d.hint.InternalGetCellHint(CellA, text), text) << c.length;
        EXPECT_EQ(d.hint.Timer().interval(), c.interval) << c.length;
    }
}

TEST(CellHint, TheWrappedTextIsShown) {
    HintDriver d;
    const QString words = QString(QStringLiteral("word ")).repeated(40).trimmed();
    d.hint.InternalGetCellHint(CellA, words);
    d.TimeOut();
    const QString shown = d.hint.InternalGetCellHint(CellA, words);
    EXPECT_EQ(shown, FixHintText(words, TGridCellHint::WrapCount));
    // Spaces take no room in the count.
    for (const QString& line : shown.split(QStringLiteral("\r\n")))
        EXPECT_LE(line.size() - line.count(QLatin1Char(' ')), TGridCellHint::WrapCount);
    EXPECT_GT(shown.count(QStringLiteral("\r\n")), 1);
}

class GridHint : public GridOverFileFixture {
protected:
    void SetUp() override {
        // A short value, a long sentence and a megabyte on one line.
        MakeFile(QStringLiteral("hint.db"),
                 QStringLiteral("create table h(id integer primary key, v text);"
                                "insert into h values (1, 'ok');"
                                "insert into h values (2, trim(replace(printf('%.*c', 60, 'x'),"
                                " 'x', 'many words ')));"
                                "insert into h values (3, printf('%.*c', 1000000, 'm'));"),
                 300, 200);
        grid.SetAdjustColumnByText(false);
        ShowGrid(QStringLiteral("select * from h"));
    }
    QPoint CellCenter(int row, int column) const {
        return grid.View()->visualRect(grid.Model()->index(row, column)).center();
    }
    // The pointer rests on a cell; the pause's time-out is run directly.
    void RestOn(int row, int column) {
        QTest::mouseMove(grid.View()->viewport(), CellCenter(row, column));
        ASSERT_TRUE(grid.CellHint().Timer().isActive());
        grid.CellHint().HintTimerTimer();
    }
};

TEST_F(GridHint, ACellNotShownWholeHintsItsWrappedTextAfterThePause) {
    const QModelIndex shortCell = grid.Model()->index(0, 1);
    EXPECT_EQ(grid.CellHintText(shortCell), QString()); // shown whole: no hint
    RestOn(1, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return grid.HintWindow()->isVisible(); }));
    testsupport::SQLiteFile raw(file);
    const QString value = raw.scalar(QStringLiteral("select v from h where id = 2"));
    ASSERT_GT(value.size(), 600);
    EXPECT_EQ(grid.HintWindow()->Text(), FixHintText(value, TGridCellHint::WrapCount));
    // Its time over, the hint goes and stays away on that cell.
    grid.CellHint().HintTimerTimer();
    ASSERT_TRUE(testsupport::waitFor([&] { return !grid.HintWindow()->isVisible(); }));
    QTest::mouseMove(grid.View()->viewport(), CellCenter(1, 1) + QPoint(1, 0));
    EXPECT_FALSE(grid.HintWindow()->isVisible());
    EXPECT_FALSE(grid.CellHint().Timer().isActive());
}

TEST_F(GridHint, AMegabyteLineHintsAtMostWhatACellShows) {
    RestOn(2, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return grid.HintWindow()->isVisible(); }));
    EXPECT_EQ(grid.HintWindow()->Text(),
              QString(TKestraneGridModel::MaxCellText, QLatin1Char('m')));
    EXPECT_LE(grid.HintWindow()->sizeHint().width(),
              grid.fontMetrics().horizontalAdvance(grid.HintWindow()->Text()) + 16);
}

TEST_F(GridHint, SwitchedOffNoHintShowsAndAShowingHintGoes) {
    RestOn(1, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return grid.HintWindow()->isVisible(); }));
    grid.SetShowCellHints(false);
    EXPECT_FALSE(grid.HintWindow()->isVisible());
    QTest::mouseMove(grid.View()->viewport(), CellCenter(2, 1));
    EXPECT_FALSE(grid.CellHint().Timer().isActive());
    EXPECT_FALSE(grid.HintWindow()->isVisible());
    // On again, the pause starts on the next move.
    grid.SetShowCellHints(true);
    RestOn(1, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return grid.HintWindow()->isVisible(); }));
}

} // namespace
