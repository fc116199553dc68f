// The data grid's view settings over real SQLite files: date cells edit in date editors and
// write only what the user changed, odd and even records keep their colours while scrolling,
// the default settings follow every new data source, pictures are shown as cached thumbnails
// in rows tall enough for them, a locked refresh keeps the layout, and rows the user sizes by
// dragging an edge in the row indicator all take that height.

#include "workbench/widgets/GridOverFileFixture.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UKestraneDBGridFilter.h"

#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray PngOfSize(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class GridView : public GridOverFileFixture {
protected:
    void SetUp() override {
        MakeFile(
            QStringLiteral("view.db"),
            QStringLiteral(
                "create table e(id integer primary key, d date, dt datetime, pic blob, t text);"
                "insert into e values (1, '2024-01-05', '2024-01-05 10:20:30', x'%1', 'a');"
                "insert into e values (2, null, null, null, 'b');"
                "insert into e values (3, '1600-01-01', '1600-01-01 00:00:00', null, 'c');"
                "with recursive s(i) as (select 4 union all select i + 1 from s where i < 60)"
                " insert into e select i, '2024-02-01', null, null, 'r' || i from s;"
                "create table log(id); create trigger eu after update on e "
                "begin insert into log values (new.id); end;")
                .arg(QString::fromLatin1(PngOfSize(200, 150).toHex())),
            600, 300);
        ShowGrid(QStringLiteral("select * from e"));
    }
    int Column(const char* name) const {
        return int(grid.Model()->ColumnNames().indexOf(QString::fromLatin1(name)));
    }
    // Focuses a cell of the rows shown and opens its editor.
    QWidget* EditCell(int row, const char* column) {
        const QRect rect = View()->visualRect(grid.Model()->index(row, Column(column)));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::keyClick(View(), Qt::Key_F2);
        for (QWidget* editor : View()->viewport()->findChildren<QWidget*>())
            if (editor->isVisible() &&
                (qobject_cast<QDateTimeEdit*>(editor) || qobject_cast<QLineEdit*>(editor)))
                return editor;
        return nullptr;
    }
    QVariant Data(int row, const char* column, int role) const {
        return grid.Model()->data(grid.Model()->index(row, Column(column)), role);
    }
};

TEST_F(GridView, DateCellsEditInDateEditorsAndWriteOnlyChanges) {
    ASSERT_EQ(query.FieldByName(QStringLiteral("d"))->DataType(), ftDate);
    ASSERT_EQ(query.FieldByName(QStringLiteral("dt"))->DataType(), ftDateTime);
    struct Case {
        int row;
        const char* column;
        const char* format; // nullptr: a text editor
    };
    const Case cases[] = {
        {0, "d", "yyyy-MM-dd"},
        {0, "dt", "yyyy-MM-dd HH:mm:ss"},
        {1, "d", nullptr}, // NULL
        {2, "d", nullptr}, // before the calendar's range
    };
    for (const Case& c : cases) {
        QWidget* editor = EditCell(c.row, c.column);
        ASSERT_NE(editor, nullptr) << c.row << c.column;
        auto* date = qobject_cast<QDateTimeEdit*>(editor);
        if (c.format == nullptr) {
            EXPECT_EQ(date, nullptr) << c.row << c.column;
        } else {
            ASSERT_NE(date, nullptr) << c.row << c.column;
            EXPECT_EQ(date->displayFormat(), QString::fromLatin1(c.format));
            EXPECT_EQ(date->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      FileValue(QStringLiteral("select strftime('%Y-%m-%d %H:%M:%S', %1) from e "
                                               "where id = 1")
                                    .arg(QString::fromLatin1(c.column))));
        }
        // Closed untouched: the record is not even put into edit state.
        const QPointer<QWidget> open(editor); // the view deletes a closed editor later
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_EVENTUALLY(!open || !open->isVisible());
        EXPECT_EQ(query.State(), dsBrowse) << c.row << c.column;
    }
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(FileValue(QStringLiteral("select count(*) from log")), QStringLiteral("0"));
    // A changed date is written, without a time part.
    query.First();
    auto* date = qobject_cast<QDateTimeEdit*>(EditCell(0, "d"));
    ASSERT_NE(date, nullptr);
    date->setDate(QDate(2024, 2, 3));
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EVENTUALLY_EQ(query.State(), dsEdit);
    QTest::keyClick(View(), Qt::Key_Down);
    EXPECT_EQ(query.State(), dsBrowse);
    EXPECT_EQ(FileValue(QStringLiteral("select date(d) from e where id = 1")),
              QStringLiteral("2024-02-03"));
    EXPECT_EQ(FileValue(QStringLiteral("select count(*) from log")), QStringLiteral("1"));
}

TEST_F(GridView, OddAndEvenRecordsKeepTheirColoursWhileScrolling) {
    const QColor odd = grid.palette().color(QPalette::Button);
    const QColor even = grid.palette().color(QPalette::Base);
    EXPECT_TRUE(grid.AlternateRowColor());
    EXPECT_EQ(grid.OddRowColor(), odd);
    EXPECT_EQ(grid.EvenRowColor(), even);
    const auto colourOfRecord = [&](int recNo) {
        const int row = recNo - grid.TopRecNo();
        return Data(row, "t", Qt::BackgroundRole).value<QColor>();
    };
    for (int step = 0; step < 3; ++step) {
        const int top = grid.TopRecNo();
        EXPECT_EQ(colourOfRecord(top), top % 2 != 0 ? odd : even) << step;
        EXPECT_EQ(colourOfRecord(top + 1), top % 2 != 0 ? even : odd) << step;
        QTest::keyClick(View(), Qt::Key_PageDown);
        QTest::keyClick(View(), Qt::Key_Down);
    }
    grid.SetOddRowColor(Qt::red);
    EXPECT_EQ(colourOfRecord(grid.TopRecNo() | 1), QColor(Qt::red));
    grid.SetAlternateRowColor(false);
    EXPECT_FALSE(Data(0, "t", Qt::BackgroundRole).isValid());
    EXPECT_FALSE(Data(1, "t", Qt::BackgroundRole).isValid());
}

TEST_F(GridView, DefaultSettingsFollowEveryDataSource) {
    grid.SetAdjustColumnByText(false);
    grid.SetDataSource(nullptr);
    grid.SetDataSource(&source);
    EXPECT_EQ(View()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(View()->editTriggers(), QAbstractItemView::DoubleClicked |
                                          QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed);
    grid.SetAdjustColumnByText(true);
    grid.SetDataSource(nullptr);
    grid.SetDataSource(&source);
    EXPECT_EQ(View()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // No incremental search: letters typed into a read-only grid leave the record alone.
    grid.EnableEditing(false);
    query.First();
    View()->setFocus();
    QTest::keyClicks(View(), QStringLiteral("r5"));
    EXPECT_EQ(query.RecNo(), 1);
    // The ellipsis buttons: only in an editable grid.
    grid.SetEditBlobs(true);
    const QModelIndex pic = grid.Model()->index(0, Column("pic"));
    EXPECT_FALSE(grid.HasBlobButton(pic));
    grid.EnableEditing(true);
    EXPECT_TRUE(grid.HasBlobButton(pic));
}

TEST_F(GridView, PicturesShowAsCachedThumbnailsInRowsTallEnough) {
    const int textHeight = grid.RowHeight();
    grid.SetShowImages(true);
    const QImage first = Data(0, "pic", Qt::DecorationRole).value<QImage>();
    ASSERT_FALSE(first.isNull());
    EXPECT_LE(std::max(first.width(), first.height()), TKestraneGridModel::ThumbnailSize);
    EXPECT_EQ(first.width() * 150, first.height() * 200); // the picture's proportions
    // Decoded once: painting again gives the same picture.
    EXPECT_EQ(Data(0, "pic", Qt::DecorationRole).value<QImage>().cacheKey(), first.cacheKey());
    ASSERT_EVENTUALLY(grid.RowHeight() >= first.height());
    EXPECT_GT(grid.RowHeight(), textHeight);
    // Fewer, taller rows are held.
    EXPECT_EQ(grid.Model()->rowCount(), grid.VisibleRowCount());
    grid.SetShowImages(false);
    EXPECT_EQ(grid.RowHeight(), textHeight);
}

TEST_F(GridView, ALockedRefreshKeepsWidthsAndReadsOnlyLiveFields) {
    QCoreApplication::processEvents();
    const int t = Column("t");
    View()->setColumnWidth(t, 333);
    const int adjusted = grid.AdjustColumnsCount();
    query.SetRecNo(5);
    grid.SetLockedColumns(true);
    query.Refresh();
    grid.ProcessMessageLoop();
    grid.SetLockedColumns(false);
    // Painting reads every cell through the fields as they are now.
    const QImage painted = grid.grab().toImage();
    EXPECT_FALSE(painted.isNull());
    EXPECT_EQ(View()->columnWidth(t), 333);
    EXPECT_EQ(grid.AdjustColumnsCount(), adjusted);
    EXPECT_EQ(query.RecNo(), 5);
    const int row = 5 - grid.TopRecNo();
    EXPECT_EQ(Data(row, "t", Qt::DisplayRole).toString(), QStringLiteral("r5"));
    // Closing and reopening remakes the fields; the columns find the new ones by name.
    grid.SetLockedColumns(true);
    query.Close();
    query.Open();
    grid.ProcessMessageLoop();
    grid.SetLockedColumns(false);
    grid.grab();
    EXPECT_EQ(View()->columnWidth(t), 333);
    EXPECT_EQ(grid.Model()->ColumnField(t), query.FieldByName(QStringLiteral("t")));
    EXPECT_EQ(Data(0, "t", Qt::DisplayRole).toString(), QStringLiteral("a"));
    // Wider values shown after the locked refreshes still widen the column.
    TField* field = query.FieldByName(QStringLiteral("t"));
    const QString wide(60, QLatin1Char('W'));
    ASSERT_GT(grid.TextColumnWidth(field, wide), 333);
    grid.UpdateColumnWidth(field, wide);
    ASSERT_EVENTUALLY_EQ(View()->columnWidth(t), grid.TextColumnWidth(field, wide));
}

TEST_F(GridView, TheFocusedCellHasASolidBlackFrame) {
    grid.SetAlternateRowColor(false);
    const QModelIndex focused = grid.Model()->index(1, Column("t"));
    View()->setFocus();
    View()->scrollTo(focused);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(focused).center());
    ASSERT_EQ(View()->currentIndex(), focused);
    const QImage shown = View()->viewport()->grab().toImage();
    const QRect rect = View()->visualRect(focused);
    ASSERT_TRUE(View()->viewport()->rect().contains(rect)); // the whole frame is shown
    const QPoint corners[] = {rect.topLeft(), rect.topRight(), rect.bottomLeft(),
                              rect.bottomRight(), QPoint(rect.center().x(), rect.top())};
    for (const QPoint& corner : corners)
        EXPECT_EQ(QColor(shown.pixel(corner)), QColor(Qt::black))
            << corner.x() << "," << corner.y();
    // Another cell of the row has none.
    const QRect other = View()->visualRect(grid.Model()->index(1, Column("id")));
    EXPECT_NE(QColor(shown.pixel(QPoint(other.center().x(), other.top()))), QColor(Qt::black));
}

TEST_F(GridView, ColumnsGrowWhileTheUserTypes) {
    struct Case {
        const char* name;
        std::function<QLineEdit*()> open;
    };
    const Case cases[] = {
        {"a cell editor", [&] { return qobject_cast<QLineEdit*>(EditCell(3, "t")); }},
        {"a filter cell", [&] { return grid.Header()->FilterEditor(Column("t")); }},
    };
    for (const Case& c : cases) {
        View()->setColumnWidth(Column("t"), 70);
        // A fresh start, applied: nothing is left waiting to be applied.
        grid.ColWidths().Clear();
        grid.ApplyColumnWidths();
        QLineEdit* editor = c.open();
        ASSERT_NE(editor, nullptr) << c.name;
        editor->setFocus();
        const QString typed(30, QLatin1Char('W'));
        QTest::keyClicks(editor, typed);
        const int expected = grid.TextColumnWidth(query.FieldByName(QStringLiteral("t")),
                                                  typed + QStringLiteral("1H"));
        ASSERT_GT(expected, 70) << c.name;
        ASSERT_EVENTUALLY_EQ(View()->columnWidth(Column("t")), expected);
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

// --- rows sized by the user ---

class RowSizing : public GridOverFileFixture {
protected:
    void SetUp() override {
        MakeFile(QStringLiteral("rows.db"),
                 QStringLiteral("create table r(id integer primary key, pic blob, t text);"
                                "insert into r values (1, x'%1', 'picture');"
                                "insert into r values (2, null, 'three' || char(10) || 'short' "
                                "|| char(10) || 'lines');"
                                "with recursive s(i) as (select 3 union all select i + 1 from s "
                                "where i < 80) insert into r select i, null, 'r' || i from s;")
                     .arg(QString::fromLatin1(PngOfSize(100, 60).toHex())),
                 500, 300);
        ShowGrid(QStringLiteral("select * from r"));
        textHeight = grid.RowHeight();
    }
    QHeaderView* Indicator() const { return View()->verticalHeader(); }
    // A row's lower edge in the row indicator.
    QPoint EdgeOf(int row) const {
        return QPoint(Indicator()->width() / 2, Indicator()->sectionViewportPosition(row) +
                                                    Indicator()->sectionSize(row) - 1);
    }
    void SendMouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                   Qt::MouseButtons held) {
        QWidget* target = Indicator()->viewport();
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Drags a row's lower edge down by `distance` pixels (up when negative), as the mouse does.
    void DragEdge(int row, int distance) {
        const QPoint from = EdgeOf(row);
        const QPoint to = from + QPoint(0, distance);
        SendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        SendMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void DoubleClickEdge(int row) {
        QTest::mouseDClick(Indicator()->viewport(), Qt::LeftButton, {}, EdgeOf(row));
    }
    // Every row held has this height.
    bool AllRowsAre(int height) const {
        for (int row = 0; row < grid.Model()->rowCount(); ++row)
            if (View()->rowHeight(row) != height)
                return false;
        return grid.Model()->rowCount() > 0;
    }

    int textHeight = 0;
};

TEST_F(RowSizing, DraggingAnEdgeGivesEveryRowThatHeightOverAutomaticHeights) {
    struct Case {
        const char* name;
        bool cellAutoHeight;
        bool showImages;
    };
    const Case cases[] = {
        {"text rows", false, false},
        {"rows grown to their content", true, false},
        {"rows grown to a picture", false, true},
    };
    // Record 1 holds the picture, record 2 three lines; the rest one short line.
    const auto automaticHeightsShown = [&](const Case& c) {
        if (c.showImages)
            return View()->rowHeight(2) > textHeight && AllRowsAre(View()->rowHeight(2));
        if (c.cellAutoHeight)
            return View()->rowHeight(1) > textHeight && View()->rowHeight(2) == textHeight &&
                   View()->rowHeight(0) == textHeight;
        return AllRowsAre(textHeight);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        query.First();
        grid.SetDataRowHeight(0);
        grid.SetShowImages(c.showImages);
        grid.SetCellAutoHeight(c.cellAutoHeight);
        grid.grab(); // painting shows the pictures
        ASSERT_EVENTUALLY(automaticHeightsShown(c));
        ASSERT_EQ(Indicator()->sectionResizeMode(2), QHeaderView::Interactive);

        const int target = textHeight + 11;
        DragEdge(2, target - View()->rowHeight(2));
        ASSERT_EVENTUALLY_EQ(grid.DataRowHeight(), target);
        ASSERT_EVENTUALLY(AllRowsAre(target));
        EXPECT_EQ(grid.RowHeight(), target);
        EXPECT_EQ(grid.Model()->rowCount(), grid.VisibleRowCount());
        // Pictures painted and rows scrolled into view keep the user's height.
        grid.grab();
        query.SetRecNo(50);
        grid.grab();
        ASSERT_EVENTUALLY(query.RecNo() == 50 && AllRowsAre(target));

        // A double click on an edge: automatic heights again.
        query.First();
        DoubleClickEdge(2);
        EXPECT_EQ(grid.DataRowHeight(), 0);
        grid.grab();
        ASSERT_EVENTUALLY(automaticHeightsShown(c));
    }
}

TEST_F(RowSizing, OffTheRowsKeepTheirHeightUntilANewDataSourceTurnsItOn) {
    const int fixed = textHeight + 7;
    grid.SetDataRowHeight(fixed);
    ASSERT_TRUE(AllRowsAre(fixed));
    grid.SetDataRowSizing(false);
    EXPECT_EQ(Indicator()->sectionResizeMode(2), QHeaderView::Fixed);
    DragEdge(2, 25);
    DoubleClickEdge(2);
    QCoreApplication::processEvents(); // what the drag would have posted
    EXPECT_EQ(grid.DataRowHeight(), fixed);
    EXPECT_TRUE(AllRowsAre(fixed));
    // Every data source starts with rows the user may size, at automatic height.
    grid.SetDataSource(nullptr);
    grid.SetDataSource(&source);
    EXPECT_TRUE(grid.DataRowSizing());
    EXPECT_EQ(grid.DataRowHeight(), 0);
    ASSERT_EVENTUALLY(AllRowsAre(textHeight));
    DragEdge(2, 9);
    ASSERT_EVENTUALLY_EQ(grid.DataRowHeight(), textHeight + 9);
    ASSERT_EVENTUALLY(AllRowsAre(textHeight + 9));
}

} // namespace
