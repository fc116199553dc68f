#pragma once

// The first paint of a process's main window, measured from the process's launch: the
// measurement the start-up benchmarks put into every process they compare, ours and the
// baseline alike (bench/startup/first_paint_probe.cpp loads it into any Qt program).
//
// The launch time is the CLOCK_REALTIME nanoseconds the launcher puts into $BENCH_LAUNCH_NS
// just before it starts the process (bash: ${EPOCHREALTIME/[.,]/}000), so loading the program
// and its libraries counts; without it, the process's start time in /proc/self/stat (in clock
// ticks, 10 ms steps) is used. The main window is the first top-level QMainWindow to get a
// paint event; at that event the time since launch goes to bench/run.sh (ReportElapsed) and
// the peak memory so far is printed and appended, in KiB, to the file named by
// $BENCH_PEAK_FILE. With $BENCH_EXPECT_TREE_ROWS set, the window's first tree view must show
// that many top-level rows then, or the process fails. The process ends right there: what
// follows the first paint is not start-up.

#include "../BenchSupport.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QObject>
#include <QTreeView>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// CLOCK_REALTIME now, in nanoseconds (the clock of bash's $EPOCHREALTIME).
inline qint64 RealtimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The process's launch in CLOCK_REALTIME nanoseconds: $BENCH_LAUNCH_NS, else the start time
// in /proc/self/stat (clock ticks since boot) carried over to the real-time clock.
inline qint64 LaunchNanoseconds() {
    bool ok = false;
    const qint64 launch = qEnvironmentVariable("BENCH_LAUNCH_NS").toLongLong(&ok);
    if (ok && launch > 0)
        return launch;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return RealtimeNanoseconds();
    const QByteArray line = stat.readAll();
    // The fields after the command name, which ends at the last ')': state is field 3,
    // starttime field 22.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(22 - 3).toLongLong();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const qint64 sinceBoot = qint64(boot.tv_sec) * 1000000000 + boot.tv_nsec;
    const qint64 startSinceBoot = ticks * (1000000000 / sysconf(_SC_CLK_TCK));
    return RealtimeNanoseconds() - (sinceBoot - startSinceBoot);
}

class TFirstPaintProbe : public QObject {
public:
    explicit TFirstPaintProbe(QObject* parent) : QObject(parent), FLaunch(LaunchNanoseconds()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* window = qobject_cast<QMainWindow*>(watched);
        if (!window || !window->isWindow())
            return false;
        Report(*window, RealtimeNanoseconds() - FLaunch);
        return false; // not reached
    }

private:
    [[noreturn]] static void Report(QMainWindow& window, qint64 elapsed) {
        const long peak = PeakRSSKiB();
        int status = 0;
        bool ok = false;
        const int expectedRows = qEnvironmentVariable("BENCH_EXPECT_TREE_ROWS").toInt(&ok);
        if (ok) {
            const auto* tree = window.findChild<QTreeView*>();
            const int rows = tree && tree->model() ? tree->model()->rowCount() : -1;
            if (rows != expectedRows) {
                std::fprintf(stderr, "first paint: the tree shows %d rows, not %d\n", rows,
                             expectedRows);
                status = 1;
            }
        }
        if (status == 0) {
            ReportElapsed(elapsed);
            std::fprintf(stderr, "peak memory at the first paint: %.1f MB\n", double(peak) / 1024);
            QFile peaks(qEnvironmentVariable("BENCH_PEAK_FILE"));
            if (!peaks.fileName().isEmpty() &&
                peaks.open(QIODevice::WriteOnly | QIODevice::Append)) {
                peaks.write(QByteArray::number(qlonglong(peak)) + '\n');
                peaks.close();
            }
        }
        std::fflush(nullptr);
        // Nothing of the program runs after its first paint: no shut-down, no stored settings.
        std::_Exit(status);
    }

    qint64 FLaunch;
};

// Puts the probe on the application object (call once the application object exists). A
// process that never paints a main window (a modal message at start-up) ends after five minutes.
inline void InstallFirstPaintProbe() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new TFirstPaintProbe(app));
    alarm(300);
}

} // namespace bench
