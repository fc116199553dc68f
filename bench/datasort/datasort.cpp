// A header click on the Data page's grid over a table, offscreen, for bench/run.sh. The table
// dataset is set up as the Data page sets it up (no row counting) and the click sorts through
// SortGrid as every result grid does.
//   click FILE COLUMN
//                the header of COLUMN clicked on the painted grid: the time until the first
//                window of the sorted rows is painted; fails when peak memory grows by more
//                than 64 MB over the first paint before the click
//   window FILE COLUMN first|ROW
//                after the click, the statement handles reset as the unlock timer resets them
//                between windows; "first" times the click itself (as click does), ROW times
//                the move to that row (1-based) and its paint, after the last row was shown
//                (the row count known, as a move far into the rows needs)
// The timed part's nanoseconds go to $BENCH_ELAPSED_FILE.

#include "../BenchSupport.h"
#include "app/areas/DataPageArea.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <sys/resource.h>

#include <cstdio>

namespace {

using bench::PeakRSSKiB;
using bench::ReportElapsed;

struct SortSession {
    TQNSQLiteDatabase db;
    TQNTable table;
    TDataSource source;
    TKestraneDBGrid grid;
    QImage canvas;

    explicit SortSession(const QString& file) {
        grid.resize(900, 600);
        canvas = QImage(grid.size(), QImage::Format_RGB32);
        grid.OnSortChanged = [](TKestraneDBGrid* sorted) { SortGrid(sorted); };
        db.SetFileName(file);
        db.Open();
        table.SetDatabase(&db);
        table.SetTableName(QStringLiteral("t"));
        source.SetDataSet(&table);
        table.Open();
        grid.SetDataSource(&source);
        Paint();
    }
    ~SortSession() {
        grid.SetDataSource(nullptr);
        table.Close();
        db.Close();
    }
    void Paint() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        grid.render(&canvas);
    }
    // The header section that shows the field, as the user sees it.
    int Section(const QString& fieldName) const {
        const int count = grid.View()->model()->columnCount();
        for (int i = 0; i < count; ++i)
            if (grid.View()->model()->headerData(i, Qt::Horizontal).toString() == fieldName)
                return i;
        return -1;
    }
    // Clicks the header and paints what it shows; the time taken, or -1 when the click did
    // not sort.
    qint64 Click(const QString& fieldName) {
        const int section = Section(fieldName);
        if (section < 0)
            return -1;
        QElapsedTimer timer;
        timer.start();
        Q_EMIT grid.View()->horizontalHeader()->sectionClicked(section);
        Paint();
        const qint64 ns = timer.nsecsElapsed();
        return table.OrderClause().isEmpty() ? -1 : ns;
    }
};

// Paints a first text once, so font loading is not counted as the grid's work.
void WarmUp() {
    QImage image(200, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawText(10, 20, QStringLiteral("warm up 0123456789"));
}

int Click(const QString& file, const QString& column) {
    SortSession s(file);
    const long before = PeakRSSKiB();
    const qint64 ns = s.Click(column);
    if (ns < 0)
        return 1;
    const long growth = PeakRSSKiB() - before;
    std::fprintf(stderr,
                 "memory: peak RSS %ld KiB before the click, %+ld KiB after the first sorted "
                 "window (limit 65536)\n",
                 before, growth);
    std::printf("%s\n", qPrintable(s.table.Fields()[0]->AsString()));
    ReportElapsed(ns);
    return growth > 64 * 1024 ? 1 : 0;
}

int Window(const QString& file, const QString& column, const QString& where) {
    SortSession s(file);
    const qint64 first = s.Click(column);
    if (first < 0)
        return 1;
    if (where == QLatin1String("first")) {
        ReportElapsed(first);
        return 0;
    }
    bool ok = false;
    const int row = where.toInt(&ok);
    if (!ok || row < 1)
        return 2;
    // The end of the rows seen first (Ctrl+End), as the user learns how far the rows go;
    // then what the unlock timer does once the rows shown are a second old.
    s.table.Last();
    s.Paint();
    s.db.ResetHandles();
    QElapsedTimer timer;
    timer.start();
    s.table.SetRecNo(row);
    s.Paint();
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%d %s\n", s.table.RecNo(), qPrintable(s.table.Fields()[0]->AsString()));
    ReportElapsed(ns);
    return s.table.RecNo() == row ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr, "usage: bench_datasort click FILE COLUMN | window FILE COLUMN "
                             "first|ROW\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString column = QString::fromLocal8Bit(argv[3]);
    WarmUp();
    if (mode == QLatin1String("click"))
        return Click(file, column);
    if (mode == QLatin1String("window") && argc > 4)
        return Window(file, column, QString::fromLocal8Bit(argv[4]));
    return 2;
}
