// The data grid over a table dataset of t, offscreen, for bench/run.sh:
//   bind FILE count|nocount
//                opens the table (rows counted or not), binds the grid and paints its first
//                page; the time of all three, and with counting until the count (taken in the
//                background) has arrived and is painted
//   countextra FILE
//                what counting the rows adds to bind: bind with counting less bind without
//   pagedown FILE first|last
//                from the first rows or from the last rows, ten PageDown keys, each followed by
//                a paint (at the end the last page is painted again)
//   thumbend FILE, thumbmiddle FILE
//                rows counted: the scroll bar's thumb dragged to the end (or the middle), the
//                move applied and the rows there painted
//   pageup FILE  from the last rows, ten PageUp keys, each followed by a paint
//   ctrlend FILE rows not counted: Ctrl+End from the first rows and the last rows painted;
//                then the event loop runs until the count has arrived from the background.
//                Prints the longest stretch of the thread without an event (the key and its
//                paint included) and fails when it reaches 100 ms, or when the last row shown
//                is not the table's last
//   memory FILE [still]
//                1,000 scroll-bar steps from the top to the bottom, each applied and painted;
//                fails when peak memory grows by more than 64 MB after the first paint. With
//                "still", the same 1,000 paints of the first rows without a move
//   images FILE on|off
//                a table of 200 pictures (made when FILE is missing) shown with ShowImages on
//                or off; after one paint, twenty repaints of the same page
// The timed part's nanoseconds go to $BENCH_ELAPSED_FILE.

#include "../BenchSupport.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

using bench::PeakRSSKiB;
using bench::ReportElapsed;

// Runs what the grid queued (a scroll-bar move, widths) without waiting for anything else.
void RunQueued() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

struct GridSession {
    TQNSQLiteDatabase db;
    TQNTable table;
    TDataSource source;
    TKestraneDBGrid grid;
    QImage canvas;

    GridSession(const QString& file, bool counting, bool showImages = false) {
        grid.resize(900, 600);
        canvas = QImage(grid.size(), QImage::Format_RGB32);
        grid.SetShowImages(showImages);
        db.SetFileName(file);
        db.Open();
        table.SetDatabase(&db);
        table.SetTableName(QStringLiteral("t"));
        table.SetRecordCounting(counting);
        source.SetDataSet(&table);
    }
    ~GridSession() {
        grid.SetDataSource(nullptr);
        table.Close();
        db.Close();
    }
    void Bind() {
        table.Open();
        grid.SetDataSource(&source);
        Paint();
        if (!table.RecordCounting())
            return;
        // The rows are counted in the background: the count arrives as an event.
        QElapsedTimer wait;
        wait.start();
        while (!table.ValidRecordCount() && table.BackgroundCountAwaited() &&
               wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        Paint();
    }
    void Paint() {
        RunQueued();
        grid.render(&canvas);
    }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid.View(), &press);
        Paint();
    }
    // Waits (bounded) for the anchors a counted table gathers in the background.
    void WaitForAnchors() {
        QElapsedTimer wait;
        wait.start();
        while (table.KeyedWindows() && !table.AnchorsSampled() && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Paints a first text once, so font loading is not counted as the grid's work.
void WarmUp() {
    QImage image(200, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.drawText(10, 20, QStringLiteral("warm up 0123456789"));
}

qint64 TimeBind(const QString& file, bool counting) {
    GridSession s(file, counting);
    QElapsedTimer timer;
    timer.start();
    s.Bind();
    if (counting && s.table.RecordCount() <= 0)
        return -1;
    return timer.nsecsElapsed();
}

int PageMoves(const QString& file, bool fromEnd, int key) {
    GridSession s(file, true);
    s.Bind();
    s.WaitForAnchors();
    if (fromEnd) {
        s.table.Last();
        const int page = s.grid.VisibleRowCount();
        // Far enough from the end for ten full pages down.
        if (key == Qt::Key_PageDown)
            s.table.SetRecNo(std::max(1, s.table.RecordCount() - 11 * page));
    }
    s.Paint();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 10; ++i)
        s.Key(key);
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%d\n", s.table.RecNo());
    ReportElapsed(ns);
    return 0;
}

int ThumbTo(const QString& file, bool toEnd) {
    GridSession s(file, true);
    s.Bind();
    s.WaitForAnchors();
    QScrollBar* bar = s.grid.VerticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    const int target = toEnd ? bar->maximum() : bar->maximum() / 2;
    bar->setSliderPosition(target);
    bar->triggerAction(QAbstractSlider::SliderMove);
    s.Paint();
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%d of %d\n", s.table.RecNo(), s.table.RecordCount());
    ReportElapsed(ns);
    return s.table.RecNo() == target + 1 ? 0 : 1;
}

int CtrlEnd(const QString& file) {
    GridSession s(file, false);
    s.Bind();
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(s.grid.View(), &press);
    s.Paint();
    const qint64 ns = timer.nsecsElapsed();
    const qint64 lastId = s.table.FieldByName(QStringLiteral("id"))->AsLargeInt();
    const bool atLeast = !s.table.ValidRecordCount();
    // Every turn of the event loop notes how long the thread went without one.
    qint64 longest = ns / 1000000, previous = timer.elapsed();
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = timer.elapsed();
        longest = std::max(longest, now - previous);
        previous = now;
    });
    tick.start();
    while (!s.table.ValidRecordCount() && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    tick.stop();
    longest = std::max(longest, timer.elapsed() - previous);
    const qint64 counted = timer.elapsed();
    s.Paint();
    sqlite3* raw = nullptr;
    qint64 maxId = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, "select max(id) from t", -1, &stmt, nullptr);
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            maxId = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(raw);
    std::fprintf(stderr,
                 "ctrlend: last rows painted in %.3f ms (count %s), count arrived after %lld ms; "
                 "longest stretch without an event %lld ms (limit 100)\n",
                 double(ns) / 1e6, atLeast ? "pending" : "known", static_cast<long long>(counted),
                 static_cast<long long>(longest));
    std::printf("%d of %d\n", s.table.RecNo(), s.table.RecordCount());
    ReportElapsed(ns);
    return lastId == maxId && s.table.ValidRecordCount() &&
                   s.table.RecNo() == s.table.RecordCount() && longest < 100
               ? 0
               : 1;
}

int Memory(const QString& file, bool still) {
    GridSession s(file, true);
    s.Bind();
    s.WaitForAnchors();
    const long first = PeakRSSKiB();
    QScrollBar* bar = s.grid.VerticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    for (int step = 1; step <= 1000; ++step) {
        if (still) {
            s.grid.View()->viewport()->update();
        } else {
            bar->setSliderPosition(int(qint64(bar->maximum()) * step / 1000));
            bar->triggerAction(QAbstractSlider::SliderMove);
        }
        s.Paint();
    }
    const qint64 ns = timer.nsecsElapsed();
    const long growth = PeakRSSKiB() - first;
    std::fprintf(stderr,
                 "memory: peak RSS %ld KiB after the first paint, %+ld KiB after 1,000 "
                 "steps (limit 65536)\n",
                 first, growth);
    std::printf("%d\n", s.table.RecNo());
    ReportElapsed(ns);
    return growth > 64 * 1024 ? 1 : 0;
}

bool MakePictures(const QString& file) {
    if (QFile::exists(file))
        return true;
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "create table t(id integer primary key, name text, p blob); begin;", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= 200; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(qRgb(i, 255 - i, (i * 7) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QByteArray name = "picture " + QByteArray::number(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

int Images(const QString& file, bool showImages) {
    if (!MakePictures(file))
        return 2;
    GridSession s(file, true, showImages);
    s.Bind();
    s.Paint(); // rows grown to the pictures
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i) {
        s.grid.View()->viewport()->update();
        s.Paint();
    }
    const qint64 ns = timer.nsecsElapsed();
    ReportElapsed(ns);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr,
                     "usage: bench_datagrid bind|countextra|pagedown|thumbend|thumbmiddle|pageup|"
                     "ctrlend|memory|images FILE [ARG]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString arg = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    WarmUp();
    if (mode == QLatin1String("bind")) {
        const qint64 ns = TimeBind(file, arg == QLatin1String("count"));
        if (ns < 0)
            return 1;
        ReportElapsed(ns);
        return 0;
    }
    if (mode == QLatin1String("countextra")) {
        TimeBind(file, false); // the file's pages read once, for both sides alike
        const qint64 without = TimeBind(file, false);
        const qint64 with = TimeBind(file, true);
        std::fprintf(stderr, "bind %.3f ms without counting, %.3f ms with\n", double(without) / 1e6,
                     double(with) / 1e6);
        ReportElapsed(std::max<qint64>(1, with - without));
        return 0;
    }
    if (mode == QLatin1String("pagedown"))
        return PageMoves(file, arg == QLatin1String("last"), Qt::Key_PageDown);
    if (mode == QLatin1String("pageup"))
        return PageMoves(file, true, Qt::Key_PageUp);
    if (mode == QLatin1String("thumbend") || mode == QLatin1String("thumbmiddle"))
        return ThumbTo(file, mode == QLatin1String("thumbend"));
    if (mode == QLatin1String("memory"))
        return Memory(file, arg == QLatin1String("still"));
    if (mode == QLatin1String("ctrlend"))
        return CtrlEnd(file);
    if (mode == QLatin1String("images"))
        return Images(file, arg == QLatin1String("on"));
    return 2;
}
