#pragma once

// The row loader: reads the rows of a connection's statements into a dataset's store, window
// by window, with the progress event and the read-lock stamp of every window; reads single
// rows and missing values again on their own.

#include "platform/db/DateTime.h"
#include "platform/db/FieldType.h"
#include "platform/db/Variant.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/sqlite/QNSQLiteConnectionHost.h"
#include "quenta/sqlite/QNSQLiteData.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringConverter>

#include <memory>
#include <vector>

class TField;
class TParams;
class TQNDataSet;

// A statement whose rows are read window by window, and how far it has been stepped.
struct TSQLiteRowCursor {
    sqlite3_stmt* Stmt = nullptr;
    int LastSteppedRecNo = 0;
    // A statement that changes data has been run once for its rows.
    bool WriteRun = false;

    // Rewinds the statement (it releases its read lock).
    void Reset();
    // Finalises the statement, if any.
    void Finalize();
};

class TQNSQLiteRowLoader {
public:
    explicit TQNSQLiteRowLoader(TSQLiteConnectionHost& Host);
    TQNSQLiteRowLoader(const TQNSQLiteRowLoader&) = delete;
    TQNSQLiteRowLoader& operator=(const TQNSQLiteRowLoader&) = delete;

    // Loads the rows [Offset, Offset + Limit) of the cursor's statement (SQL: its text) into
    // the dataset's store, replacing what it held; the statement stays where the window ends,
    // so that the next window goes on from there. A statement that changes data runs once.
    void LoadRecords(TQNDataSet* DataSet, const QString& SQL, TSQLiteRowCursor& Cursor, int Offset,
                     int Limit);
    // Runs a window's own SELECT (compiled once, rewound after) with the parameters and loads
    // every row it gives, replacing the store's rows or after them (Append); the row count,
    // -1 for a statement without rows.
    int LoadWindow(TQNDataSet* DataSet, const QString& SQL, TParams* Params, bool Append);
    // The values and storage classes of the Row-th row (from 1) of such a SELECT; false when
    // it has fewer rows.
    bool ReadRowValues(TQNDataSet* DataSet, const QString& SQL, TParams* Params, int Row,
                       QList<QPair<TFieldType, Variant>>& Values);
    // Puts rows read on a worker (each value with the parameter type of its storage class)
    // into the dataset's store in place of what it held, each value stored as a window stores
    // the same value.
    void LoadReadRows(TQNDataSet* DataSet, const QList<TSampledRow>& Rows);
    // Compiles a window's SELECT ahead of its first use.
    void PrepareWindow(const QString& SQL);
    // Reads the whole value of a field of the active record that its window left out (a
    // large blob), by the row id of its table.
    void LoadField(TQNDataSet* DataSet, TField* Field);

    // The local time at which the last window took its read lock; 0 once the locks are
    // released (ClearLockTime).
    TDateTime LastLockTime() const { return FLastLockTime; }
    void ClearLockTime() { FLastLockTime = 0; }

    // Stores one column of a stepped statement into a record field, as a window stores it
    // (Unicode: the connection reads text as UTF-16).
    static void LoadColumn(TQNSQLiteRecData* Rec, int Field, TFieldType FieldType,
                           sqlite3_stmt* Stmt, int Column, bool LoadBlobs, bool Unicode);
    // The parameter type that binds a value of a storage class as that class again.
    static TFieldType StorageClassFieldType(int StorageClass);

private:
    // Blob columns a result leaves out of its rows (CacheBlobs off), per source table: each
    // row gets their sizes and first bytes through incremental blob I/O on its row id, so a
    // window reads no more of them than a cell shows. Owns its statements and blob handles.
    struct TLeftOutBlobs {
        // A statement by row id compiled when a row first needs it: most windows of a table of
        // blobs read every cell through the handle and never need one.
        struct TByRowID {
            QString sql;
            sqlite3_stmt* stmt = nullptr;
            bool failed = false; // did not compile: the values it reads stay unknown
        };
        struct Column {
            int field;
            TFieldType type;
            QByteArray name;                // raw, for the blob handle
            TByRowID value;                 // the whole value, for what a handle cannot read
            sqlite3_blob* handle = nullptr; // moved from row to row; null until opened
        };
        QByteArray database, table; // raw, as the engine reports the row id's source
        int keyColumn = -1;         // the row id's column in the window's statement
        int keyField = -1;          // and its field, which a loaded row holds it in
        TByRowID types;             // typeof() of every column
        std::vector<Column> columns;
        // A handle is opened without asking first until one fails to open or move (a null or
        // a number): from then on typeof() is asked before opening one.
        bool askFirst = false;

        TLeftOutBlobs() = default;
        TLeftOutBlobs(const TLeftOutBlobs&) = delete;
        TLeftOutBlobs& operator=(const TLeftOutBlobs&) = delete;
        ~TLeftOutBlobs();
    };
    // Where the columns of a result go in a dataset's records, worked out once per pass.
    struct TLoadPlan {
        struct Column {
            int column;
            int field;
            TFieldType type;
            bool blobType; // a field of a blob type
        };
        std::vector<Column> columns;
        QStringConverter::Encoding encoding = QStringConverter::Utf16LE;
        // Text is read as UTF-16 (else in the local code page).
        bool unicode = true;
        // Text is kept as the file's own UTF-8 (a Unicode connection to a UTF-8 file).
        bool keepUtf8 = false;
        bool loadBlobs = true;
        // Each column's field comes after the previous column's: an empty record is filled
        // value after value.
        bool inFieldOrder = true;
        std::vector<std::unique_ptr<TLeftOutBlobs>> leftOut;
        // The dataset makes all its records of one class: the first new one of a pass is
        // checked.
        mutable bool recordClassChecked = false;
    };
    TLoadPlan MakeLoadPlan(TQNDataSet* DataSet, sqlite3_stmt* Stmt);
    // The left-out blob columns of a result that reads one table's rows by row id.
    void PlanLeftOutBlobs(TQNDataSet* DataSet, sqlite3_stmt* Stmt, TLoadPlan& Plan);
    // Sizes and first bytes of the left-out blobs of a loaded row (its row id read from it).
    void LoadBlobPreviews(TQNSQLiteRecData* Rec, TLeftOutBlobs& Blobs, bool Unicode);
    // The statement, compiled on first use; null when it does not compile.
    sqlite3_stmt* Compiled(TLeftOutBlobs::TByRowID& Statement);
    // One row of a stepped statement into a new record of the dataset.
    // Fills a record of Spare when one is left, else a new one.
    void LoadRecord(TQNDataSet* DataSet, sqlite3_stmt* Stmt, const TLoadPlan& Plan,
                    std::vector<std::unique_ptr<TQNRecData>>& Spare);
    // Steps a statement that reads rows, with the progress event every PROGRESS_STEPS rows; a
    // stop asked for there, or an interrupt, marks the dataset aborted and answers
    // SQLITE_INTERRUPT.
    int StepReading(sqlite3_stmt* Stmt, TQNDataSet* DataSet);
    // Runs a reused reading statement: binds the parameters and hands Body a function that
    // steps to the next row (false at the end or on a stop); the statement is rewound after,
    // or dropped when Body or a step fails.
    template <class TBody>
    void ReadReusedStatement(TQNDataSet* DataSet, const QString& SQL, sqlite3_stmt* Stmt,
                             TParams* Params, TBody Body);
    // LoadColumn's work; InOrder: into an empty record filled in field order through Out.
    // KeepUtf8: text is kept as UTF-8 (the record's encoding is UTF-8 on a Unicode connection).
    template <bool InOrder>
    static void LoadValue(TQNSQLiteRecData* Rec, TQNRecData::TRowWriter* Out, int Field,
                          TFieldType FieldType, bool BlobType, sqlite3_stmt* Stmt, int Column,
                          bool LoadBlobs, bool KeepUtf8, bool Unicode);
    // The local time now, for the stamp of a window's read lock (every loaded window takes
    // one): the local clock, whose time-zone look-up checks the zone file on every call, is
    // read at most once a second, the monotonic clock in between.
    TDateTime LockTimeNow();

    TSQLiteConnectionHost& FHost;
    int FStepCounter = 0;
    TDateTime FLastLockTime = 0;
    // The local time of the last stamp read from the clock, and the monotonic time since
    // (see LockTimeNow).
    TDateTime FLockClockBase = 0;
    QElapsedTimer FLockClock;
};
