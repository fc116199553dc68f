#include "quenta/sqlite/QNQueryQueue.h"

#include "quenta/sqlite/QNSQLite3API.h"

#include <QFileInfo>

#include <limits>

// --- tasks -------------------------------------------------------------------------------

sqlite3* TBaseQueryTask::DB() const {
    auto* queue = dynamic_cast<TQueryQueue*>(Queue());
    return queue ? queue->DB() : nullptr;
}

namespace {

// Calls Step again while it answers busy or locked, after a pause, up to the queue's limit;
// the last answer stands. Termination of the worker ends the waiting at once.
template <typename StepFn>
int RetryWhileBusy(TQueryQueue* Queue, StepFn Step) {
    int rc = Step();
    for (int retry = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && retry < Queue->BusyRetryLimit;
         ++retry) {
        if (Queue->WaitForTerminate(Queue->BusyRetryInterval))
            break;
        rc = Step();
    }
    return rc;
}

// The statement compiled on the worker's connection, or null. Preparing reads the schema, so
// a fresh worker meets the writer's lock already here.
sqlite3_stmt* PrepareWhileBusy(TQueryQueue* Queue, sqlite3* DB, const QString& SQL) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    const int rc = RetryWhileBusy(Queue, [&] {
        if (stmt)
            drv.sqlite3_finalize(stmt);
        stmt = nullptr;
        return drv.sqlite3_prepare16_v2(DB, SQL.utf16(), -1, &stmt, nullptr);
    });
    if (rc != SQLITE_OK && stmt) {
        drv.sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return stmt;
}

} // namespace

Variant ColumnValue(sqlite3_stmt* Stmt, int i) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    switch (drv.sqlite3_column_type(Stmt, i)) {
    case SQLITE_INTEGER:
        return Variant(qint64(drv.sqlite3_column_int64(Stmt, i)));
    case SQLITE_FLOAT:
        return Variant(drv.sqlite3_column_double(Stmt, i));
    case SQLITE_TEXT: {
        const auto* text = static_cast<const char16_t*>(drv.sqlite3_column_text16(Stmt, i));
        return Variant(QString::fromUtf16(text, drv.sqlite3_column_bytes16(Stmt, i) / 2));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(drv.sqlite3_column_blob(Stmt, i));
        return Variant(QByteArray(bytes, drv.sqlite3_column_bytes(Stmt, i)));
    }
    default:
        return Variant::null();
    }
}

sqlite3_stmt* TBaseQueryTask::PrepareOnWorker() {
    auto* queue = dynamic_cast<TQueryQueue*>(Queue());
    sqlite3* db = queue ? queue->DB() : nullptr;
    return db ? PrepareWhileBusy(queue, db, FSQL) : nullptr;
}

void TQueryTask::Execute() {
    const TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = PrepareOnWorker();
    if (!stmt)
        return;
    auto* queue = static_cast<TQueryQueue*>(Queue());
    int rc = RetryWhileBusy(queue, [&] { return drv.sqlite3_step(stmt); });
    if (rc == SQLITE_ROW) {
        // Blobs and nulls leave no result.
        if (drv.sqlite3_column_type(stmt, 0) != SQLITE_BLOB)
            FResult = ColumnValue(stmt, 0);
        drv.sqlite3_step(stmt);
    }
    drv.sqlite3_finalize(stmt);
}

void TSampleRowsTask::Execute() {
    const TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = PrepareOnWorker();
    if (!stmt)
        return;
    auto* queue = static_cast<TQueryQueue*>(Queue());
    int rc = SQLITE_OK;
    const int columns = drv.sqlite3_column_count(stmt);
    int row = 0;
    for (;; ++row) {
        rc = row == 0 ? RetryWhileBusy(queue, [&] { return drv.sqlite3_step(stmt); })
                      : drv.sqlite3_step(stmt);
        if (rc != SQLITE_ROW || queue->Terminated())
            break;
        if (row % FEvery != 0)
            continue;
        TSample sample;
        sample.Row = row;
        for (int i = 0; i < columns; ++i)
            sample.Values.append({drv.sqlite3_column_type(stmt, i), ColumnValue(stmt, i)});
        FSamples.append(std::move(sample));
    }
    if (rc == SQLITE_DONE)
        FTotalRows = row;
    drv.sqlite3_finalize(stmt);
}

void TTailRowsTask::Execute() {
    auto* queue = dynamic_cast<TQueryQueue*>(Queue());
    sqlite3* db = queue ? queue->DB() : nullptr;
    const TSQLite3Driver& drv = *SQLite3Driver;
    bool ok = db != nullptr;
    // Statements run one after the other: without a transaction around them a writer could
    // commit between the count and the rows.
    sqlite3_stmt* begin = ok ? PrepareWhileBusy(queue, db, QStringLiteral("begin")) : nullptr;
    const bool inTransaction = begin && drv.sqlite3_step(begin) == SQLITE_DONE;
    drv.sqlite3_finalize(begin);
    ok = ok && (FCount >= 0 || CountRows(queue, db)) && ReadTail(queue, db);
    if (inTransaction) {
        // A read transaction ends without writing; the worker's next task starts afresh.
        if (sqlite3_stmt* end = PrepareWhileBusy(queue, db, QStringLiteral("commit"))) {
            drv.sqlite3_step(end);
            drv.sqlite3_finalize(end);
        }
    }
    if (!ok || queue->Terminated()) {
        FCount = -1;
        FTail.clear();
    }
}

bool TTailRowsTask::CountRows(TQueryQueue* Queue, sqlite3* DB) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    // The line break ends a trailing "--" comment of the statement.
    sqlite3_stmt* stmt = PrepareWhileBusy(
        Queue, DB, QStringLiteral("select count(*) from (") + SQL() + QStringLiteral("\n)"));
    if (!stmt)
        return false;
    const int rc = RetryWhileBusy(Queue, [&] { return drv.sqlite3_step(stmt); });
    const qint64 count = rc == SQLITE_ROW ? drv.sqlite3_column_int64(stmt, 0) : -1;
    drv.sqlite3_finalize(stmt);
    if (count < 0 || count > std::numeric_limits<int>::max())
        return false;
    FCount = int(count);
    return true;
}

bool TTailRowsTask::ReadTail(TQueryQueue* Queue, sqlite3* DB) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    const int from = std::max(FCount - FRows, 0);
    // The engine skips the rows before the last ones without computing their columns.
    sqlite3_stmt* stmt =
        PrepareWhileBusy(Queue, DB,
                         QStringLiteral("select * from (") + SQL() +
                             QStringLiteral("\n) limit -1 offset ") + QString::number(from));
    if (!stmt)
        return false;
    const int columns = drv.sqlite3_column_count(stmt);
    int rc = RetryWhileBusy(Queue, [&] { return drv.sqlite3_step(stmt); });
    for (; rc == SQLITE_ROW && !Queue->Terminated(); rc = drv.sqlite3_step(stmt)) {
        TRow row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append({drv.sqlite3_column_type(stmt, i), ColumnValue(stmt, i)});
        FTail.append(std::move(row));
        if (FTail.size() > FRows)
            break; // more rows than counted: the count no longer holds
    }
    drv.sqlite3_finalize(stmt);
    return rc == SQLITE_DONE && FTail.size() == FCount - from;
}

// --- TQueryQueue -------------------------------------------------------------------------

TQueryQueue::TQueryQueue(const QString& DBFileName, const QString& EncryptionKey)
    : FDBFileName(DBFileName), FEncryptionKey(EncryptionKey.toLocal8Bit()) {}

TQueryQueue::~TQueryQueue() {
    TerminateAndWait();
    FEncryptionKey.fill('\0');
}

void TQueryQueue::Terminate() {
    TThreadQueue::Terminate();
    std::lock_guard lock(FDBLock);
    if (FDB && SQLite3Driver->sqlite3_interrupt)
        SQLite3Driver->sqlite3_interrupt(FDB);
}

void TQueryQueue::Initialize() {
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3* db = nullptr;
    // A failed open leaves a handle that answers no query: its tasks end without a result.
    drv.sqlite3_open_v2(FDBFileName.toUtf8().constData(), db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (db && !FEncryptionKey.isEmpty() && drv.sqlite3_key)
        drv.sqlite3_key(db, FEncryptionKey.constData(), int(FEncryptionKey.size()));
    // An interrupt reaches only a statement already running: one started just after it (a
    // task taken as the worker was terminated) would run to its end, however long.
    if (db && drv.sqlite3_progress_handler)
        drv.sqlite3_progress_handler(db, 1000, &TQueryQueue::StopWhenTerminated, this);
    std::lock_guard lock(FDBLock);
    FDB = db;
    // Terminated while opening: the interrupt found no handle yet.
    if (Terminated() && FDB)
        drv.sqlite3_interrupt(FDB);
}

int TQueryQueue::StopWhenTerminated(void* Queue) {
    return static_cast<TQueryQueue*>(Queue)->Terminated() ? 1 : 0;
}

void TQueryQueue::Finalize() {
    sqlite3* db = nullptr;
    {
        std::lock_guard lock(FDBLock);
        db = FDB;
        FDB = nullptr;
    }
    if (db)
        SQLite3Driver->sqlite3_close(db);
}

// --- the pool of a connection --------------------------------------------------------------

std::unique_ptr<TThreadPool> CreateQueryThreadPool(const QString& FileName,
                                                   const QString& EncryptionKey) {
    auto pool = std::make_unique<TThreadPool>();
    if (FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) != 0 &&
        QFileInfo(FileName).isFile())
        for (int i = 0; i < QUERY_QUEUE_THREAD_COUNT; ++i)
            pool->AddQueue(std::make_unique<TQueryQueue>(FileName, EncryptionKey));
    return pool;
}
