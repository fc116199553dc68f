#pragma once

// Running an SQL text as a batch on the current database, on the user-interface thread: the
// statements run one after the other, the last statement that returns rows is shown in the
// SQL tab's query, missing parameter values are asked for, the two dot commands change the
// batch's parameters, and a stop asked for through the Stop button or Esc reaches the engine
// through the connection's progress event. The runner needs no window: what it shows and
// refreshes goes through its host.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

class IMonotonicClock;
class IPrompter;
class QObject;
class TDataSet;
class THiresTimer;
class TParams;
class TQNQuery;
class TQNSQLiteDatabase;

// Where a statement of a batch failed, in UTF-8 bytes of the batch's text: the statement's
// range and the place the engine named in it (-1: none).
struct TStatementFailure {
    qsizetype Start = 0;
    qsizetype Length = 0;
    qsizetype ErrorAt = -1;
};

class IBatchHost {
public:
    virtual ~IBatchHost() = default;
    // The connection of the current selection, or null.
    virtual TQNSQLiteDatabase* CurrentDatabase() = 0;
    // The result query of the active SQL tab.
    virtual TQNQuery* ResultQuery() = 0;
    // Rebuilds the result's fields (with the record-number column) before it opens.
    virtual void SetStaticFields(TDataSet* dataSet) = 0;
    // The status line's text, shown at once.
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetRowsAffected(const QString& text) = 0;
    virtual void SetEditableLabel(const QString& text) = 0;
    // The controls of the result query (grid, navigation).
    virtual void SetQueryControlsEnabled(bool enabled) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // A batch starts (the Stop command must be enabled at once) or has ended.
    virtual void SetCanAbort(bool canAbort) = 0;
    // Dispatches the pending input of the running tab's Stop button (and Esc) only.
    virtual void PumpStopButton() = 0;
    virtual void RefreshCurrentDatabase() = 0;
    virtual void DoAutoRefreshData() = 0;
    virtual void AsyncUpdateControls() = 0;
    virtual void AddSQLHistory(TQNSQLiteDatabase* database, const QString& text) = 0;
    // The application's exception handler: shows the error.
    virtual void ShowException(std::exception_ptr error) = 0;
    // A statement of the batch failed: shows the error, and where it failed when the host
    // knows the text.
    virtual void ShowStatementFailure(std::exception_ptr error, const TStatementFailure& where) {
        (void)where;
        ShowException(error);
    }
};

class TBatchRunner {
public:
    // Texts longer than this are not kept in the SQL history.
    static constexpr qsizetype MaxHistoryText = 1024 * 1024;
    // The Stop button is looked at no more often than this.
    static constexpr qint64 ProgressIntervalMs = 10;

    TBatchRunner(IBatchHost& host, IPrompter& prompter, const IMonotonicClock& clock);

    // Runs the text as one batch on the current database; never raises (errors are shown).
    void ExecuteSQL(const QString& text);
    // The same for text in UTF-8, as an editor holds it: a long script is neither converted
    // nor copied as a whole, only one statement at a time.
    void ExecuteSQL(const QByteArray& utf8);
    // While a batch runs: asks "Stop query execution?"; Yes stops the running statement.
    void CheckAbortQuery();
    // Every connection's progress event: pumps the Stop button at most every 10 ms and
    // stops the statement when a stop was asked for.
    void DatabaseProgress(QObject* sender, bool& proceed);

    bool CanAbort() const { return FCanAbort; }
    bool Aborted() const { return FAborted; }
    // The last value typed for each parameter name, as name=value lines.
    const QStringList& ParamCache() const { return FParamCache; }
    void ClearParamCache() { FParamCache.clear(); }

private:
    struct TRun;
    void Execute(TRun& run);
    // Runs one statement; false when its parameter prompt was cancelled.
    bool RunStatement(TRun& run, int index);
    // Gives the statement's parameters the batch's values and asks for the rest; false when
    // a prompt was cancelled.
    bool FillParams(TRun& run, TParams& params);
    void OpenResult(TRun& run, const QString& statement, bool readToEnd);
    // Where statement index failed with the error, in UTF-8 bytes of the run's text.
    static TStatementFailure FailurePlace(const TRun& run, int index, std::exception_ptr error);
    QString CachedParamValue(const QString& name) const;
    void CacheParamValue(const QString& name, const QString& value);
    void UpdateLabels(TRun& run);
    void SetCanAbort(bool value);
    // Pumps the Stop button when the last look is 10 ms old or more; whether a stop was asked
    // for.
    bool PollStop();

    IBatchHost& FHost;
    IPrompter& FPrompter;
    const IMonotonicClock& FClock;
    bool FCanAbort = false;
    bool FAborted = false;
    qint64 FLastProgress = 0;
    QStringList FParamCache;
};
