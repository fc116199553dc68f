#pragma once

// Queries run in the background on workers that each hold their own read-only connection to
// a database file (opened with the same key as the user's connection).

#include "platform/db/Variant.h"
#include "quenta/sqlite/QNThreadQueue.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

class TQueryQueue;

// Column i of a statement's current row as its storage class reads; null for a null.
Variant ColumnValue(sqlite3_stmt* Stmt, int i);

// Workers per database file.
inline constexpr int QUERY_QUEUE_THREAD_COUNT = 8;

// A task that holds one SQL text.
class TBaseQueryTask : public TThreadTask {
public:
    TBaseQueryTask(const QString& SQL, TNotifyEvent OnTerminate = {})
        : TThreadTask(std::move(OnTerminate)), FSQL(SQL) {}

    const QString& SQL() const { return FSQL; }
    // The engine handle of the worker the task was given to (none without one, or when that
    // worker is not a query worker).
    sqlite3* DB() const;

protected:
    // The SQL compiled on the worker's connection (retried while the database is busy); null
    // without a query worker or when it does not compile.
    sqlite3_stmt* PrepareOnWorker();

private:
    QString FSQL;
};

// Runs its SQL and keeps column 0 of the first row: an integer, a double or a string; null for
// anything else, for no row and for any failure. A busy or locked database is retried every
// 100 ms, at most 100 times, and the retries stop when the worker is terminated.
class TQueryTask : public TBaseQueryTask {
public:
    TQueryTask(const QString& SQL, TNotifyEvent OnTerminate = {})
        : TBaseQueryTask(SQL, std::move(OnTerminate)) {}

    void Execute() override;

    const Variant& Result() const { return FResult; }

private:
    Variant FResult = Variant::null();
};

// Steps its SQL to the end and keeps every Every-th row (the first included) with its row
// number: each column as its storage class reads (integer, double, text, blob or null). Rows
// read before a failure are kept; Complete() tells whether the end was reached.
class TSampleRowsTask : public TBaseQueryTask {
public:
    struct TSample {
        int Row = 0;
        QList<QPair<int, Variant>> Values; // storage class, value
    };
    TSampleRowsTask(const QString& SQL, int Every, TNotifyEvent OnTerminate = {})
        : TBaseQueryTask(SQL, std::move(OnTerminate)), FEvery(std::max(Every, 1)) {}
    void Execute() override;
    const QList<TSample>& Samples() const { return FSamples; }
    // The rows of the result, or -1 when the end was not reached.
    int TotalRows() const { return FTotalRows; }

private:
    int FEvery;
    QList<TSample> FSamples;
    int FTotalRows = -1;
};

// Counts the rows of its SQL (unless their number is given) and reads its last Rows rows,
// each column as its storage class reads, in one read transaction: the count and the rows
// come from the same state of the file. Count() is -1 when a step failed, the worker was
// terminated, or the rows read do not end where the count says.
class TTailRowsTask : public TBaseQueryTask {
public:
    using TRow = QList<QPair<int, Variant>>; // storage class, value
    TTailRowsTask(const QString& SQL, int Rows, int KnownCount, TNotifyEvent OnTerminate = {})
        : TBaseQueryTask(SQL, std::move(OnTerminate)), FRows(std::max(Rows, 1)),
          FCount(KnownCount) {}
    void Execute() override;
    int Count() const { return FCount; }
    const QList<TRow>& Rows() const { return FTail; }

private:
    // Counts into FCount; false on a failure.
    bool CountRows(TQueryQueue* Queue, sqlite3* DB);
    // Reads the rows from FCount - FRows on; false when they do not end at FCount.
    bool ReadTail(TQueryQueue* Queue, sqlite3* DB);

    int FRows;
    int FCount;
    QList<TRow> FTail;
};

// A worker with its own read-only connection to one database file.
class TQueryQueue : public TThreadQueue {
public:
    TQueryQueue(const QString& DBFileName, const QString& EncryptionKey);
    ~TQueryQueue() override;

    // Also interrupts the statement the worker runs, so a long count does not delay closing;
    // a statement that starts only after the interrupt stops at its first progress check.
    void Terminate() override;

    // The worker's handle; only for tasks running on this worker.
    sqlite3* DB() const { return FDB; }
    const QString& DBFileName() const { return FDBFileName; }

    // Pause between busy retries and their number; set before the first task.
    int BusyRetryInterval = 100;
    int BusyRetryLimit = 100;

protected:
    void Initialize() override;
    void Finalize() override;

private:
    // The engine's progress check on the worker's connection: a terminated worker's
    // statement stops.
    static int StopWhenTerminated(void* Queue);

    QString FDBFileName;
    QByteArray FEncryptionKey; // the key's bytes as the connection passes them
    sqlite3* FDB = nullptr;
    std::mutex FDBLock; // Terminate may interrupt while the worker closes the handle
};

// The pool of a connection: QUERY_QUEUE_THREAD_COUNT workers for a file that exists, none
// otherwise (":memory:", a missing file), so every task given to it is then dropped.
std::unique_ptr<TThreadPool> CreateQueryThreadPool(const QString& FileName,
                                                   const QString& EncryptionKey);

// A connection that runs background tasks on its pool (RunAsyncTask does nothing while it is
// not connected; a pool without workers drops the task).
class TAsyncTaskRunner {
public:
    virtual ~TAsyncTaskRunner() = default;
    virtual void RunAsyncTask(std::unique_ptr<TThreadTask> Task, bool HighPriority) = 0;
};
