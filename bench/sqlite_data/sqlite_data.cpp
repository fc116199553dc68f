// The SQLite driver's row loading and write-back through the SQL query dataset, for
// bench/run.sh:
//   open FILE    opens "select * from t" (analysis, key, first window) as showing a table does
//   read FILE    moves through every row of the query (every value is loaded into its record)
//   readtimed FILE
//                as read, timing the work itself: from opening the file to closing it
//   values FILE  the same, and takes every value as text (what a grid shows)
//   walk FILE    as read, checking that peak memory stays within 64 MB of the first window's
//   edit FILE N  edits column a of the first N rows in one transaction, each row posted
//   window FILE first|last|middle|beforelast
//                opens the table dataset of t with its rows counted (and the anchors gathered
//                in the background), then times one move:
//                to the first row from the middle, to the last row, to the middle, or to the
//                window before the last
//   scroll FILE back|forward N
//                times N moves back from the last row, or forward from the first
//   last FILE SQL
//                opens a query and moves to its last row, timing the work itself (as readtimed);
//                the last rows of a long result without a key are read in the background, and
//                the clock runs until they are shown
//   lastcounted FILE SQL
//                opens a query with record counting on (its rows counted as it opens, in
//                the background, awaited), then times the move to its last row alone (until
//                the last rows read in the background are shown); the checksum of the last
//                512 rows shown, as the C loop computes it for "tail 512", goes to stderr
//   held FILE    the heap bytes a window holds per row of "select * from t" (the heap in use
//                with a window of 2,048 rows less that with one of 1,024, over 1,024) beside
//                the bytes of the row's values; fails above twice the values plus 64 bytes.
//                The engine's own heap (its page cache, which grows with the pages a longer
//                window reads and is bounded by the connection's cache size) is not the
//                window's and is left out; the figure with it is printed beside
//   blobs FILE [NULLFILE]
//                opens the table dataset of t with blobs left out of its rows (as a grid that
//                shows no pictures does) on a connection that has read its schema (as the tree
//                has in the program), times the first window and reads what its cells show
//                (every row's blob size and first bytes); with NULLFILE, the same table with
//                its blobs NULL is opened first in the process and the benchmark fails when
//                peak memory grows by more than 16 MB on FILE
// Modes that time a part of their work write its nanoseconds to $BENCH_ELAPSED_FILE.
#include "../BenchSupport.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

using bench::PeakRSSKiB;

struct Session {
    TQNSQLiteDatabase db;
    TQNQuery q;

    Session(const QString& file, const QString& sql, bool counting = false) {
        db.SetFileName(file);
        db.Open();
        q.SetDatabase(&db);
        q.SQL().SetText(sql);
        q.SetRecordCounting(counting);
        // As the results grid's query: Ctrl+End does not hold its window.
        q.SetLastRowsInBackground(true);
        q.Open();
    }
    ~Session() {
        q.Close();
        db.Close();
    }
};

// Moves through every row; returns a checksum so nothing is optimised away.
qint64 ReadAll(Session& s, long* firstWindowKiB, bool values) {
    qint64 sum = 0;
    if (firstWindowKiB != nullptr)
        *firstWindowKiB = PeakRSSKiB();
    for (s.q.First(); !s.q.Eof(); s.q.Next()) {
        if (values)
            for (const auto& field : s.q.Fields())
                sum += field->AsString().size();
        else
            sum += 1;
    }
    return sum;
}

// Hands the time of the measured part to bench/run.sh.
void ReportElapsed(qint64 ns) {
    QFile file(qEnvironmentVariable("BENCH_ELAPSED_FILE"));
    if (!file.fileName().isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(ns));
    std::fprintf(stderr, "%.3f ms\n", double(ns) / 1e6);
}

// Runs the event loop until the last rows read in the background are shown.
void AwaitLastRows(TQNSQLDataSet& ds) {
    while (ds.LastRowsAwaited())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The rows the C loop reads at the end of a result ("tail 512").
constexpr int LastRowsChecked = 512;

// Runs the event loop until the count taken in the background has arrived (bounded). The
// loop sleeps until an event comes (the count's, or the bound's timer): processing events for
// a span returns at once when none is pending, and would spin a core while the count runs.
void AwaitCount(TQNSQLDataSet& ds) {
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(600000); // long enough for a run under valgrind on a busy machine
    while (!ds.ValidRecordCount() && ds.BackgroundCountAwaited() && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The checksum the C loop prints for the last rows of a result, over the rows up to the
// cursor (rows rows back from it): each value by its type (the columns of the benchmark's
// tables hold values of their declared type), so both sides can be seen to show the same rows.
unsigned long long LastRowsChecksum(TQNSQLDataSet& ds, int rows) {
    unsigned long long sum = 0;
    for (int i = 0; i < rows; ++i) {
        // Moved only between them: the row before the first lies outside the window shown.
        if (i > 0) {
            ds.Prior();
            if (ds.Bof())
                break;
        }
        for (const auto& field : ds.Fields()) {
            if (field->IsNull())
                continue;
            switch (field->DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
            case ftLargeint:
                sum += static_cast<unsigned long long>(field->AsLargeInt());
                break;
            case ftFloat:
                sum += static_cast<unsigned long long>(static_cast<long long>(field->AsFloat()));
                break;
            case ftBlob:
            case ftBytes:
            case ftVarBytes: {
                const QByteArray bytes = field->AsBytes();
                sum += static_cast<unsigned long long>(bytes.size()) +
                       (bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes[0]));
                break;
            }
            default: {
                const QByteArray text = field->AsString().toUtf8();
                sum += static_cast<unsigned long long>(static_cast<unsigned char>(text[0])) +
                       static_cast<unsigned long long>(text.size());
            }
            }
        }
    }
    return sum;
}

struct TableSession {
    TQNSQLiteDatabase db;
    TQNTable table;

    explicit TableSession(const QString& file) {
        db.SetFileName(file);
        db.Open();
        table.SetDatabase(&db);
        table.SetTableName(QStringLiteral("t"));
        table.SetRecordCounting(true);
        table.Open();
        AwaitCount(table);
    }
    ~TableSession() {
        table.Close();
        db.Close();
    }
};

int Window(const QString& file, const QString& where) {
    TableSession s(file);
    const int count = s.table.RecordCount();
    // The anchors a counted result gathers in the background arrive before the move.
    QElapsedTimer wait;
    wait.start();
    while (s.table.KeyedWindows() && !s.table.AnchorsSampled() &&
           count > 4 * DataTuning().DataBufferSize && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (where == QLatin1String("first"))
        s.table.SetRecNo(count / 2);
    QElapsedTimer timer;
    timer.start();
    if (where == QLatin1String("first"))
        s.table.First();
    else if (where == QLatin1String("last"))
        s.table.Last();
    else if (where == QLatin1String("middle"))
        s.table.SetRecNo(count / 2);
    else if (where == QLatin1String("beforelast"))
        s.table.SetRecNo(count - DataTuning().DataBufferSize);
    else
        return 2;
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%lld\n", s.table.FieldByName(QStringLiteral("id"))->AsLargeInt());
    ReportElapsed(ns);
    return 0;
}

int Scroll(const QString& file, bool back, int moves) {
    TableSession s(file);
    if (back)
        s.table.Last();
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < moves; ++i) {
        if (back)
            s.table.Prior();
        else
            s.table.Next();
        sum += s.table.FieldByName(QStringLiteral("id"))->AsLargeInt();
    }
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%lld\n", sum);
    ReportElapsed(ns);
    return 0;
}

// Opens t with blobs left out, walks the first window as a grid paints it; returns a checksum.
qint64 FirstBlobWindow(const QString& file, qint64* ns) {
    TQNSQLiteDatabase db;
    db.SetFileName(file);
    db.Open();
    // In the program the tree has listed the file's objects before a table is opened: the
    // connection holds its schema snapshots (the tree's marks of main and temp) by then.
    db.SchemaMark(QString());
    db.SchemaMark(QStringLiteral("temp"));
    TQNTable table;
    table.SetDatabase(&db);
    table.SetTableName(QStringLiteral("t"));
    table.SetCacheBlobs(false);
    QElapsedTimer timer;
    timer.start();
    table.Open();
    qint64 sum = 0;
    TField* blob = table.FieldByName(QStringLiteral("b"));
    // The window's rows and no further: a move past its last row would read the next window.
    for (int row = 0; !table.Eof();) {
        sum += table.GetBlobSize(blob) + table.GetBlobPreview(blob).size();
        if (++row == DataTuning().DataBufferSize)
            break;
        table.Next();
    }
    *ns = timer.nsecsElapsed();
    table.Close();
    db.Close();
    return sum;
}

int Blobs(const QString& file, const QString& nullFile) {
    qint64 ns = 0;
    long before = 0;
    if (!nullFile.isEmpty()) {
        FirstBlobWindow(nullFile, &ns);
        before = PeakRSSKiB();
    }
    std::printf("%lld\n", FirstBlobWindow(file, &ns));
    ReportElapsed(ns);
    if (nullFile.isEmpty())
        return 0;
    const long growth = PeakRSSKiB() - before;
    std::fprintf(stderr, "blobs: peak RSS %ld KiB with the blobs NULL, %+ld KiB with them\n",
                 before, growth);
    return growth > 16 * 1024 ? 1 : 0;
}

struct THeapUse {
    qint64 total = 0;  // every heap byte in use
    qint64 engine = 0; // of them, the engine's own
};

// Heap bytes in use after opening "select * from t" with a window of the given rows; the
// values' bytes of those rows into *valueBytes.
THeapUse HeapWithWindow(const QString& file, int rows, qint64* valueBytes) {
    SetDataBufferSize(rows);
    Session s(file, QStringLiteral("select * from t"));
    const THeapUse heap{qint64(mallinfo2().uordblks), qint64(sqlite3_memory_used())};
    *valueBytes = 0;
    for (int row = 0; row < rows && !s.q.Eof(); ++row, s.q.Next())
        for (const auto& field : s.q.Fields()) {
            QByteArray raw;
            if (s.q.GetRawFieldData(field.get(), raw))
                *valueBytes += raw.size();
        }
    return heap;
}

int Held(const QString& file) {
    qint64 smallValues = 0, largeValues = 0;
    HeapWithWindow(file, 1024, &smallValues); // the first open's one-time allocations
    const THeapUse small = HeapWithWindow(file, 1024, &smallValues);
    const THeapUse large = HeapWithWindow(file, 2048, &largeValues);
    const double withEngine = double(large.total - small.total) / 1024.0;
    const double perRow = withEngine - double(large.engine - small.engine) / 1024.0;
    const double values = double(largeValues - smallValues) / 1024.0;
    std::printf("held: %.0f bytes per row (%.0f with the engine's page cache), values %.0f "
                "bytes, target %.0f\n",
                perRow, withEngine, values, 2 * values + 64);
    return perRow <= 2 * values + 64 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(
            stderr,
            "usage: bench_sqlite_data "
            "open|read|values|walk|edit|window|scroll|last|lastcounted|held|blobs FILE [...]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString all = QStringLiteral("select * from t");
    if (mode == QLatin1String("open")) {
        Session s(file, all);
        std::printf("%d %d\n", s.q.RecordCount(), int(s.q.CanModify()));
    } else if (mode == QLatin1String("read") || mode == QLatin1String("values")) {
        Session s(file, all);
        std::printf("%lld\n", ReadAll(s, nullptr, mode == QLatin1String("values")));
    } else if (mode == QLatin1String("readtimed")) {
        QElapsedTimer timer;
        timer.start();
        qint64 rows = 0;
        {
            Session s(file, all);
            rows = ReadAll(s, nullptr, false);
        }
        const qint64 ns = timer.nsecsElapsed();
        std::printf("%lld\n", rows);
        ReportElapsed(ns);
    } else if (mode == QLatin1String("walk")) {
        Session s(file, all);
        long first = 0;
        ReadAll(s, &first, false);
        const long growth = PeakRSSKiB() - first;
        std::fprintf(stderr, "walk: peak RSS %ld MiB after the first window, %+ld MiB at the end\n",
                     first / 1024, growth / 1024);
        if (growth > 64 * 1024)
            return 1;
    } else if (mode == QLatin1String("edit")) {
        const int rows = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 10000;
        Session s(file, QStringLiteral("select * from t where id <= %1").arg(rows));
        s.db.BeginTransaction();
        int edited = 0;
        for (s.q.First(); !s.q.Eof(); s.q.Next()) {
            s.q.Edit();
            TField* a = s.q.FieldByName(QStringLiteral("a"));
            a->SetAsLargeInt(a->AsLargeInt() + 1);
            s.q.Post();
            ++edited;
        }
        s.db.Commit();
        std::printf("%d\n", edited);
    } else if (mode == QLatin1String("window") && argc > 3) {
        return Window(file, QString::fromLocal8Bit(argv[3]));
    } else if (mode == QLatin1String("scroll") && argc > 4) {
        return Scroll(file, QString::fromLocal8Bit(argv[3]) == QLatin1String("back"),
                      QString::fromLocal8Bit(argv[4]).toInt());
    } else if (mode == QLatin1String("held")) {
        return Held(file);
    } else if (mode == QLatin1String("blobs")) {
        return Blobs(file, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    } else if (mode == QLatin1String("last") && argc > 3) {
        QElapsedTimer timer;
        timer.start();
        int recNo = 0;
        {
            Session s(file, QString::fromLocal8Bit(argv[3]));
            s.q.Last();
            AwaitLastRows(s.q);
            recNo = s.q.RecNo();
        }
        const qint64 ns = timer.nsecsElapsed();
        std::printf("%d\n", recNo);
        ReportElapsed(ns);
    } else if (mode == QLatin1String("lastcounted") && argc > 3) {
        Session s(file, QString::fromLocal8Bit(argv[3]), true);
        // The rows are counted on a worker connection: the count arrives as an event, before
        // the clock starts.
        AwaitCount(s.q);
        if (!s.q.ValidRecordCount())
            return 1;
        QElapsedTimer timer;
        timer.start();
        s.q.Last();
        AwaitLastRows(s.q);
        const qint64 ns = timer.nsecsElapsed();
        std::printf("%d of %d\n", s.q.RecNo(), s.q.RecordCount());
        ReportElapsed(ns);
        std::fprintf(stderr, "checksum of the last %d rows %llu\n", LastRowsChecked,
                     LastRowsChecksum(s.q, LastRowsChecked));
    } else {
        return 2;
    }
    return 0;
}
