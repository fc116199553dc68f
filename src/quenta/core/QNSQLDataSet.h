#pragma once

// TQNSQLDataSet: a dataset over one SQL statement run through an abstract database. A simple
// SELECT is rewritten so that its source table's row id comes along as a hidden column; that
// key makes the result editable. Rows are fetched in windows of DataTuning().DataBufferSize into
// the windowed store, and the record count stays an estimate until the end has been fetched.
//
// Used on the user-interface thread only.

#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNKeyedWindows.h"

#include <QPointer>

#include <map>
#include <memory>

// Asked for its last rows, a keyed result that goes on for more than this many rows past the
// rows seen shows them at once, numbered from a provisional end, and is counted in the
// background; a shorter one is counted at once. A result without a key that goes on as far
// has its last rows read in the background, where the engine skips the rows before them.
extern int TAIL_PROBE_ROWS;

// The name with only letters, digits, "_" and characters above 127 kept.
QString FriendlyIdentifier(const QString& name);

class TQNSQLDataSet : public TQNDataSet {
public:
    explicit TQNSQLDataSet(QObject* owner = nullptr);
    // Closes first: a pending edit is posted through the database, not just into memory.
    ~TQNSQLDataSet() override;

    // --- properties ---
    TQNDatabase* Database() const { return FDatabase; }
    void SetDatabase(TQNDatabase* value);
    const QString& SQLStr() const { return FSQLStr; }
    void SetSQLStr(const QString& value) { DoSetSQLStr(value); }
    bool Aborted() const { return FAborted; }
    const QString& OrderClause() const { return FOrderClause; }
    void SetOrderClause(const QString& value);
    bool SmartBuffering() const { return FSmartBuffering; }
    void SetSmartBuffering(bool value);
    bool RefreshAfterInsert() const { return FRefreshAfterInsert; }
    void SetRefreshAfterInsert(bool value) { FRefreshAfterInsert = value; }
    bool CacheBlobs() const { return FCacheBlobs; }
    void SetCacheBlobs(bool value) { FCacheBlobs = value; }
    bool AllowPreprocess() const { return FAllowPreprocess; }
    void SetAllowPreprocess(bool value) { FAllowPreprocess = value; }
    bool RecordCounting() const { return FRecordCounting; }
    void SetRecordCounting(bool value) { FRecordCounting = value; }
    // Whether Last on a long read-only result without a key reads its last rows in the
    // background, the cursor moving to them when they arrive (for a dataset a window shows,
    // whose thread must not wait for the skip); off, Last returns on the last row.
    bool LastRowsInBackground() const { return FLastRowsInBackground; }
    void SetLastRowsInBackground(bool value) { FLastRowsInBackground = value; }
    bool InsertNulls() const { return FInsertNulls; }
    // Every row is read into one window when the dataset opens (set before opening).
    bool ReadAll() const { return FReadAll; }
    void SetReadAll(bool value) { FReadAll = value; }
    void SetInsertNulls(bool value) { FInsertNulls = value; }
    // The quoted single source table of an editable result.
    const QString& InternalTableName() const { return FInternalTableName; }
    // The statement actually opened (after rewriting).
    const QString& CurrentSQL() const { return FCurrentSQL; }
    // The highest row count known; exact once the end has been fetched.
    int LastRecNo() const { return FLastRecNo; }
    bool EofReached() const { return FEofReached; }
    const TFieldInfoRecs& FieldInfoRecs() const { return FFieldInfoRecs; }
    const TTableInfoRecs& TableInfoRecs() const { return FTableInfoRecs; }

    // --- operations ---
    // Runs every statement of SQLStr until one fails or Abort is called.
    virtual void ExecSQL();
    // Fetches rows offset .. offset+limit-1 into the store through the database.
    void LoadRecords(int offset, int limit);
    void Abort() { FAborted = true; }
    // Raises "Database not assigned." without a database; connects it.
    void CheckConnected();
    // Raises "Can not edit", "Can not insert" or "Not editing" for the dataset's state.
    void CheckEditState();
    // Rewrites a simple SELECT: every column qualified and aliased, plus each source table's
    // row id under a hidden generated name.
    void PreprocessSQL(QString& sql);
    // Counts the rows of the statement; a count makes the record count exact.
    void RequestRecordCount(const QString& sql);
    // Whether windows anywhere in the result are read by key (a result over one table).
    bool KeyedWindows() const { return FKeyedWindows.Active(); }
    // Whether the last rows are shown while the rows are counted in the background: the
    // record count is then the rows known to exist, and the rows from the first of those last
    // rows on are numbered from that end until the count arrives.
    bool CountPending() const { return FTailFrom >= 0; }
    // Whether the rows of the result are being counted in the background (record counting
    // on).
    bool BackgroundCountAwaited() const { return FCountAwaited; }
    // Whether the last rows of a result without a key are being read in the background (the
    // cursor moves to them when they arrive, unless it was moved meanwhile).
    bool LastRowsAwaited() const { return FTailReadAwaited; }
    // Whether anchors spread over a counted keyed result have arrived from the background.
    bool AnchorsSampled() const { return FAnchorsSampled; }
    // How many rows this dataset posted are kept where they were shown (until it is opened
    // again) instead of where they now sort.
    int KeptRowCount() const { return int(FKeptRows.size()); }

    // --- TQNDataSet hooks ---
    // LIKE evaluated by the database (its collation and case rules).
    void CustomLike(const Variant& value, const Variant& pattern, bool& result) override;
    std::unique_ptr<TQNDataSetData> CreateDataRecs() override;
    TQNRecDataClass RecDataClass() override;
    void CreateAdditionalFields() override;
    TFieldType DataTypeToSupportedDataType(TFieldType type) override;
    bool Sortable() override;
    bool ValidRecordCount() override { return FEofReached; }
    bool RequestFullData(TField* field) override;
    QString GetOriginFieldName(TField* field) override;

    // --- what the store and the driver's row loader need ---
    bool StoreIsSQLDataSet() const override { return true; }
    void StoreLoadRecords(int offset, int limit) override { LoadRecords(offset, limit); }
    int StoreLastRecNo() const override { return FLastRecNo; }
    void StoreRaiseLastRecNo(int recNo) override;
    void StoreEofReached() override { FEofReached = true; }
    void StoreAbort() override { FAborted = true; }
    bool StoreCacheBlobs() const override { return FCacheBlobs; }
    bool StoreInsertNulls() const override { return FInsertNulls; }
    bool StoreCanReloadBlobs() const override { return !KeyFieldNames().isEmpty(); }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalLast() override;
    void DoAfterPost() override;
    void DoAfterCancel() override;
    int GetRecordCount() override;

    // Called on the prepared window statement before rows are fetched (queries bind their
    // parameters here).
    virtual void InternalSetParams(TSQLHandle* handle) { (void)handle; }
    virtual void DoSetSQLStr(const QString& value);
    // The prepared statement windows are fetched through, made when first needed.
    void PrepareSingleSQL();
    void DropSingleSQL() {
        FTailFrom = -1;
        FTailCount = -1;
        ++FTailSerial;
        ++FCountSerial;
        FCountAwaited = false;
        FCountRetries = 0;
        ++FTailReadSerial;
        FTailReadAwaited = false;
        FTailRetried = false;
        FSingleSQLHandle.reset();
        FKeyedWindows.Clear();
        FKeptRows.clear();
        FRenumbered = false;
        FSingleSQLBase = 0;
    }

    QPointer<TQNDatabase> FDatabase;
    QString FSQLStr;
    QString FCurrentSQL;
    QString FInternalTableName;
    QString FOrderClause;
    int FLastRecNo = 0;
    bool FEofReached = false;

private:
    // Whether the statement's rows stand for groups of table rows (an edit of such a row
    // would land on an arbitrary member of its group).
    static bool IsGroupedSelect(const QString& sql);
    // Plans keyed windows for the statement about to be prepared; the statement to prepare
    // (the result in its order, key last) or sql itself when the result has no usable key.
    // params: the parameter names of sql.
    QString PlanKeyedWindows(const QString& sql, const QStringList& params);
    // Reads the window at offset by key; false when stepping the prepared statement is the
    // better way (the window continues it, or nothing is known to seek from).
    bool LoadKeyedWindow(int offset, int limit);
    // Steps past skip rows after (forward) or before the anchor (without one from the start or
    // the end) and reads the last row passed: the anchor of a window just past the skip.
    bool StepThroughSkip(bool forward, const TKeyedWindows::TValues* anchor, int skip,
                         TKeyedWindows::TValues& values);
    // The first and last held rows become anchors for later windows.
    void RememberHeldRows();

    // Rows posted by this dataset stay at the row number where they were shown until the
    // result is read again: a row whose edit moved it in the order is neither shown a second
    // time where it now sorts nor missing where it was. The rows read from the database (the
    // kept ones left out) fill the row numbers between the kept rows.
    // The kept rows before row number recNo.
    int KeptBefore(int recNo) const;
    // The row number of the index-th row read from the database.
    int RecNoOfRead(int index) const;
    // Whether posted rows can be kept (a keyed result over a table with row ids).
    bool CanKeepRows();
    // The order's values of a record; false when one cannot be told.
    bool OrderValues(TQNRecData* record, TKeyedWindows::TValues& values);
    // Keeps the held row at recNo where it is; false when its key is unknown.
    bool KeepRow(int recNo);
    // Kept rows at or after recNo move by the number of rows given.
    void ShiftKeptRows(int recNo, int by);
    // Reads the kept rows numbered before end into their places in the held window (the
    // rows read from the database); false when one of them no longer exists.
    bool PlaceKeptRows(int end);
    // Counts the rows, so that the end is known; a counted keyed result then gathers anchors
    // spread over it in the background, so a jump anywhere is a short seek.
    void CountRows();
    // A result counted as it opens: the rows are counted on a worker connection while the
    // rows seen are shown (the count a lower bound until then); false when the worker cannot
    // see what this connection sees, or runs no statement that needs this one's parameters.
    bool CountRowsInBackground();
    void RowsCounted(int serial, int generation, int count);
    // The last rows of a long result without a key, read on a worker (the engine skips the
    // rows before them there); false when the result is short, already held to its end, or
    // the worker cannot see what this connection sees: they are read here then.
    bool ReadTailInBackground();
    void TailRowsRead(int serial, int count, const QList<TSampledRow>& rows);
    // The count now known: what shows the rows and the cursor hears of it.
    void CountArrived(int count);
    void SampleAnchors();
    void PrepareSeeks();
    // The last window read backward from the result's end without counting first; false when
    // the result is short (or cannot be read so), which is then counted at once.
    bool LoadTail();
    // Starts counting the rows behind the last rows shown in the background; false when the
    // database cannot or would not see what this connection sees.
    bool CountTailInBackground();
    // The same, counted at once when the background cannot.
    void RequestTailCount();
    void TailCounted(int serial, int generation, int count);
    // The count makes the end exact: the rows numbered from the provisional end move to their
    // true numbers.
    void ApplyTailCount(int count);
    // A count that arrived while a record was edited, applied once the dataset browses again.
    void ApplyDeferredTailCount();
    // Reads the window at offset by stepping a statement over the result: the prepared one
    // where the window continues it, else one that starts at the window with the engine
    // skipping the rows before it (a SELECT without parameters).
    void LoadSteppedWindow(int offset, int limit);
    // (Re)makes the stepped statement so that it starts at result row start.
    void RestartSingleSQL(int start);

    std::unique_ptr<TSQLHandle> FSQLHandle;
    std::unique_ptr<TSQLHandle> FSingleSQLHandle;
    bool FAborted = false;
    bool FSmartBuffering = true;
    bool FRefreshAfterInsert = true;
    bool FCacheBlobs = true;
    bool FAllowPreprocess = true;
    bool FRecordCounting = false;
    bool FLastRowsInBackground = false;
    bool FInsertNulls = false;
    bool FReadAll = false;
    TTableInfoRecs FTableInfoRecs;
    TFieldInfoRecs FFieldInfoRecs;
    TKeyedWindows FKeyedWindows;
    // Rows were inserted or deleted since the prepared statement was stepped: its count of
    // rows passed no longer matches the record numbers, so it starts over.
    bool FRenumbered = false;
    // The text the stepped statement was made from, and the result row it starts at.
    QString FSingleSQL;
    int FSingleSQLBase = 0;
    // Whether the engine may skip rows of the result itself (a SELECT without parameters).
    bool FEngineSkips = false;
    // Row number -> key (row id) of the rows kept where they were shown.
    std::map<int, qint64> FKeptRows;
    // The key's result column and field, for a result whose rows can be kept.
    QString FKeyColumn;
    int FKeyField = -1;
    // The anchor generation a background pass was started for (-1: none), and its outcome.
    int FSampledGeneration = -1;
    bool FAnchorsSampled = false;
    // The first row numbered from the provisional end while the rows are counted (-1: none);
    // the request whose count is awaited; a count kept until the dataset browses again.
    int FTailFrom = -1;
    int FTailSerial = 0;
    int FTailCount = -1;
    int FTailCountGeneration = -1;
    // A background count asked for at opening: the request awaited (a reopened result
    // awaits none), whether one is on its way, and how often one came back without a count
    // (rows changed here meanwhile): tried again once, then counted when asked.
    int FCountSerial = 0;
    bool FCountAwaited = false;
    int FCountRetries = 0;
    // A background read of the last rows of a result without a key: the request awaited,
    // whether one is on its way, and the record the cursor was left on meanwhile.
    int FTailReadSerial = 0;
    bool FTailReadAwaited = false;
    int FTailReadRecNo = 0;
    // A background count of the rows behind the last rows shown came back without a count
    // once already.
    bool FTailRetried = false;
};
