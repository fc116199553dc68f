#pragma once

// The SQL log page: every statement the window's connections ran or failed to prepare while
// logging is on, newest last. A burst of entries repaints the grid once: the first entry of a
// burst disables the table's controls and a short timer enables them again. Entries of a burst
// wait in a queue until then (or until Flush), so a statement costs the batch that runs it
// next to nothing, and entries the row cap drops before the burst ends never become rows.

#include "platform/db/DateTime.h"

#include <QTimer>

#include <QWidget>
#include <deque>

class QPushButton;
class TDataSource;
class TKestraneDBGrid;
class TQNMemDataSet;

// The calling thread's id as the system numbers threads (gettid), read once per thread.
quint64 CurrentThreadId();

// The text of a delta between two entries: "<n> days " when it is one day or more, then
// "hh:mm:ss.zzz" (a negative delta, after the clock was set back, shows as zero).
QString LogDeltaText(TDateTime delta);

// The clock of the log's entries: local time in days since 1899-12-30.
class ILogClock {
public:
    virtual TDateTime Now() = 0;

protected:
    ~ILogClock() = default;
};

class TfrmLog : public QWidget, private ILogClock {
public:
    // Rows kept at most; reaching the cap drops the oldest half.
    static constexpr int MaxRows = 20000;
    static constexpr int DroppedRows = 10000;
    static constexpr int EnableDelayMs = 100;

    explicit TfrmLog(QWidget* parent = nullptr);
    ~TfrmLog() override;

    // One entry: time -1 leaves Total Time empty, error code -1 leaves Error Code empty. The
    // alias is that of an SQLite connection; a database key in the text is hidden.
    void Add(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
             qint64 milliseconds);
    // Deletes every row; the next entry starts again at ID 1 with a new first time.
    void btnClearClick();
    // Moves the waiting entries into tblLog (the timer does this at the end of a burst).
    void Flush();

    // Whether the grid waits for the enable timer (a burst is being logged).
    bool ControlsDisabled() const;
    // How often the timer gave the grid back its updates (for tests of bursts).
    int EnableCount() const { return FEnableCount; }

    // The clock of the entries: the local time by default (tests set their own).
    void SetClock(ILogClock& clock) { FClock = &clock; }

    TQNMemDataSet* tblLog;
    TDataSource* dsLog;
    TKestraneDBGrid* dbgLog;
    QPushButton* btnClear;
    QTimer tmEnable;

    qint64 FLastID = 0;
    TDateTime FFirstTime = 0;

private:
    struct TEntry {
        qint64 ID;
        TDateTime DateTime;
        TDateTime Delta;
        qint64 TotalTime; // -1: none
        QString Alias;
        QString SQL;      // as run: keys are hidden when it becomes a row
        qint64 ErrorCode; // -1: none
        quint64 ThreadID;
    };

    void CreateFields();
    void DisableGrid();
    void tmEnableTimer();
    // The cap: the oldest DroppedRows of the rows and waiting entries go.
    void DropOldest();
    void DropOldestRows(int count);
    void AppendRow(const TEntry& entry);
    // ILogClock: the local time, from the UTC clock and the offset taken at the start of the
    // burst (reading the local time zone for every entry would cost more than logging it).
    TDateTime Now() override;
    ILogClock* FClock = this;

    int FEnableCount = 0;
    qint64 FUtcOffsetSeconds = 0;
    std::deque<TEntry> FPending;
    // Rows of tblLog that the cap dropped while entries waited.
    int FDroppedFromTable = 0;
};
