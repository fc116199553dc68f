// The SQLite driver's row loading and write-back through a dataset, for bench/run.sh:
//   open FILE   prepares "select * from t", describes it, analyses its key and loads the
//               first window (what showing a table costs)
//   read FILE   moves through every row of the dataset, window by window (every value is
//               loaded into its record)
//   values FILE the same, and takes every value as text (what a grid shows)
//   walk FILE   the same, checking that peak memory stays within 64 MB of the first window's
//   edit FILE N edits column a of the first N rows in one transaction, each row written back
//               by its key
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>

namespace {

// A dataset over the driver's windows, as a result grid reads them.
class ResultDataSet : public TQNMemDataSet {
public:
    TQNRecDataClass RecDataClass() override { return &MakeRecData<TQNSQLiteRecData>; }
    void StoreEofReached() override { eof = true; }
    bool eof = false;
};

long PeakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Session {
    TQNSQLiteDatabase db;
    std::unique_ptr<TSQLHandle> handle;
    ResultDataSet ds;
    QString table, key;

    Session(const QString& file, const QString& sql) {
        db.SetFileName(file);
        db.Open();
        handle = db.CreateSQLHandle(sql);
        db.Prepare(handle.get());
        db.InitializeFieldDefs(handle.get(), &ds);
        ds.Open();
        db.GetKeyInfo(sql, table, key, &ds);
        ds.SetKeyFieldNames(key);
        ds.SetOriginKeyFieldNames(key);
    }
    ~Session() {
        ds.Close();
        handle.reset();
        db.Close();
    }
    // Loads the window at offset; false when it holds no row.
    bool window(int offset) {
        db.LoadRecords(&ds, handle.get(), offset, DATA_BUFFER_SIZE);
        ds.First();
        return !ds.Eof();
    }
};

// Reads every value of every row; returns a checksum so nothing is optimised away.
qint64 ReadAll(Session& s, long* firstWindowKiB, bool values) {
    qint64 sum = 0;
    int offset = 0;
    while (s.window(offset)) {
        for (; !s.ds.Eof(); s.ds.Next()) {
            if (values)
                for (const auto& field : s.ds.Fields())
                    sum += field->AsString().size();
            else
                sum += 1;
            ++offset;
        }
        if (firstWindowKiB != nullptr && *firstWindowKiB == 0)
            *firstWindowKiB = PeakRSSKiB();
        if (s.ds.eof)
            break;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr, "usage: bench_sqlite_data open|read|walk|edit FILE [N]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("open")) {
        Session s(file, QStringLiteral("select * from t"));
        s.window(0);
        std::printf("%d %s\n", s.ds.RecordCount(), qPrintable(s.key));
    } else if (mode == QLatin1String("read")) {
        Session s(file, QStringLiteral("select * from t"));
        std::printf("%lld\n", ReadAll(s, nullptr, false));
    } else if (mode == QLatin1String("values")) {
        Session s(file, QStringLiteral("select * from t"));
        std::printf("%lld\n", ReadAll(s, nullptr, true));
    } else if (mode == QLatin1String("walk")) {
        Session s(file, QStringLiteral("select * from t"));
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
        for (int offset = 0; s.window(offset); offset += DATA_BUFFER_SIZE) {
            for (; !s.ds.Eof(); s.ds.Next()) {
                s.ds.Edit();
                TField* a = s.ds.FieldByName(QStringLiteral("a"));
                a->SetAsLargeInt(a->AsLargeInt() + 1);
                s.db.PerformUpdate(&s.ds, s.table);
                s.ds.Post();
                ++edited;
            }
            if (s.ds.eof)
                break;
        }
        s.db.Commit();
        std::printf("%d\n", edited);
    } else {
        return 2;
    }
    return 0;
}
