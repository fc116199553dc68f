/*
 * Keeps the SQL log: an in-memory dataset shown read-only in a grid and filled in bursts. Add only
 * queues an entry in FPending, holds the grid's updates and starts a single-shot timer. When the
 * timer fires, Flush removes the rows marked as dropped and appends the queued entries while
 * updates are still held, so the grid repaints once per burst. Once table and queue together reach
 * MaxRows, Add drops the DroppedRows oldest entries. Rows dropped from the table are only counted
 * in FDroppedFromTable until the next flush removes them. Clearing stops the timer, discards all
 * pending state and reopens the dataset.
 */
#include "app/FLog.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/SQLKeyMask.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include <unistd.h>

namespace {

constexpr qint64 MsPerDay = 86400000;

// Delta shows its own text instead of a date.
class TLogDeltaField : public TQNDateTimeField {
protected:
    QString GetText(bool displayText) const override {
        Q_UNUSED(displayText)
        return IsNull() ? QString() : LogDeltaText(AsDateTime());
    }
};

TField* AddField(TQNMemDataSet* dataSet, std::unique_ptr<TField> field, const char* name,
                 const char* label = nullptr) {
    field->SetFieldName(QLatin1String(name));
    if (label)
        field->SetDisplayLabel(QLatin1String(label));
    return dataSet->Fields().Add(std::move(field));
}

std::unique_ptr<TField> FieldOf(TFieldType type) {
    return DefaultFieldClass(type)();
}

} // namespace

quint64 CurrentThreadId() {
    // gettid runs once per thread; later calls on the same thread read the cached value.
    thread_local const quint64 id = quint64(gettid());
    return id;
}

QString LogDeltaText(TDateTime delta) {
    // The delta is in days, and negatives clamp to zero. Example: 0.5 gives "12:00:00.000", and
    // 2.25 gives "2 days 06:00:00.000".
    const qint64 total = std::max<qint64>(0, std::llround(delta * double(MsPerDay)));
    const qint64 days = total / MsPerDay;
    const qint64 ms = total % MsPerDay;
    const QString time = QStringLiteral("%1:%2:%3.%4")
                             .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                             .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return days > 0 ? QString::number(days) + QStringLiteral(" days ") + time : time;
}

TfrmLog::TfrmLog(QWidget* parent)
    : QWidget(parent), tblLog(new TQNMemDataSet(this)), dsLog(new TDataSource(this)),
      dbgLog(new TKestraneDBGrid(this)), btnClear(new QPushButton(QStringLiteral("Clear"), this)) {
    setObjectName(QStringLiteral("frmLog"));
    tblLog->setObjectName(QStringLiteral("tblLog"));
    dbgLog->setObjectName(QStringLiteral("dbgLog"));
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setToolTip(QStringLiteral("Clear log"));

    CreateFields();
    tblLog->CreateDataSet();
    tblLog->Open();
    dsLog->SetDataSet(tblLog);
    dbgLog->SetDataSource(dsLog);
    dbgLog->EnableEditing(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dbgLog, 1);
    layout->addLayout(buttons);

    tmEnable.setSingleShot(true);
    tmEnable.setInterval(EnableDelayMs);
    QObject::connect(&tmEnable, &QTimer::timeout, this, [this] { tmEnableTimer(); });
    QObject::connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
}

TfrmLog::~TfrmLog() {
    // The grid lets go of the dataset before either goes.
    dbgLog->SetDataSource(nullptr);
    // DisableControls nests, so every level still held is released before the dataset goes.
    while (tblLog->ControlsDisabled())
        tblLog->EnableControls();
}

void TfrmLog::CreateFields() {
    // AppendRow writes by position, Fields()[0] to [7], so it depends on this order: moving a
    // field here misfiles every row.
    AddField(tblLog, FieldOf(ftLargeint), "ID");
    AddField(tblLog, FieldOf(ftDateTime), "DateTime");
    AddField(tblLog, std::make_unique<TLogDeltaField>(), "Delta");
    AddField(tblLog, FieldOf(ftLargeint), "TotalTime", "Total Time(ms)");
    AddField(tblLog, FieldOf(ftWideMemo), "Alias");
    AddField(tblLog, FieldOf(ftWideMemo), "SQL");
    AddField(tblLog, FieldOf(ftLargeint), "ErrorCode", "Error Code");
    AddField(tblLog, FieldOf(ftLargeint), "ThreadID");
}

bool TfrmLog::ControlsDisabled() const {
    return tblLog->ControlsDisabled();
}

void TfrmLog::DisableGrid() {
    // Held at one level only: repeated calls within a burst do not stack, so the single
    // EnableControls in tmEnableTimer releases it.
    if (!tblLog->ControlsDisabled())
        tblLog->DisableControls();
    // Started once per burst, so a steady stream still repaints about every interval.
    if (!tmEnable.isActive())
        tmEnable.start();
}

TDateTime TfrmLog::Now() {
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // The local offset is read only when no burst is running, so all entries of one burst share
    // the offset read at its start.
    if (!tmEnable.isActive())
        FUtcOffsetSeconds = utc.toLocalTime().offsetFromUtc();
    // Days since 1899-12-30 (the Unix epoch is day 25569).
    return 25569.0 + double(utc.toMSecsSinceEpoch() + FUtcOffsetSeconds * 1000) / double(MsPerDay);
}

void TfrmLog::Add(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                  qint64 milliseconds) {
    const TDateTime now = FClock->Now();
    // True only for the first entry since start or Clear; it fixes FFirstTime, so that entry's
    // Delta is zero and later Deltas count from it.
    if (FLastID++ == 0)
        FFirstTime = now;
    DisableGrid();
    QString alias;
    // Read now: the connection may be gone when the entry becomes a row.
    if (const auto* database = dynamic_cast<TQNSQLiteDatabase*>(connection))
        alias = database->AliasName();
    // A negative TotalTime or ErrorCode means none, and AppendRow leaves that cell null.
    FPending.push_back(
        {FLastID, now, now - FFirstTime, milliseconds, alias, sql, errorCode, threadId});
    // Table rows not yet dropped plus queued entries give the count the grid will hold after the
    // next flush.
    if (tblLog->RecordCount() - FDroppedFromTable + qint64(FPending.size()) >= MaxRows)
        DropOldest();
}

void TfrmLog::DropOldest() {
    // Example: with 3 undropped table rows and DroppedRows at D, all 3 are marked for the next
    // Flush and the oldest D−3 queued entries are discarded at once.
    int count = DroppedRows;
    const int fromTable = std::min(count, tblLog->RecordCount() - FDroppedFromTable);
    FDroppedFromTable += fromTable;
    count -= fromTable;
    FPending.erase(FPending.begin(),
                   FPending.begin() + std::min<std::ptrdiff_t>(count, FPending.size()));
}

void TfrmLog::DropOldestRows(int count) {
    // One pass over the store: deleting row by row would move the rest each time.
    TQNMemDataSetData* store = tblLog->MemRecs();
    // All records are taken out, and the survivors are appended back in their order.
    std::vector<std::unique_ptr<TQNRecData>> rows = store->TakeRecords();
    rows.erase(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(count, rows.size()));
    for (auto& row : rows)
        store->Append(std::move(row));
}

void TfrmLog::AppendRow(const TEntry& entry) {
    tblLog->Append();
    tblLog->Fields()[0]->SetAsLargeInt(entry.ID);
    tblLog->Fields()[1]->SetAsDateTime(entry.DateTime);
    tblLog->Fields()[2]->SetAsDateTime(entry.Delta);
    if (entry.TotalTime >= 0)
        tblLog->Fields()[3]->SetAsLargeInt(entry.TotalTime);
    if (!entry.Alias.isEmpty())
        tblLog->Fields()[4]->SetAsString(entry.Alias);
    // The grid shows only what HideSQLKeys returns, never the statement as given.
    tblLog->Fields()[5]->SetAsString(HideSQLKeys(entry.SQL));
    if (entry.ErrorCode >= 0)
        tblLog->Fields()[6]->SetAsLargeInt(entry.ErrorCode);
    tblLog->Fields()[7]->SetAsLargeInt(qint64(entry.ThreadID));
    tblLog->Post();
}

void TfrmLog::Flush() {
    // With nothing dropped and nothing queued, the dataset is left untouched.
    if (FDroppedFromTable == 0 && FPending.empty())
        return;
    // The rows change with the grid's updates held, whoever calls.
    tblLog->DisableControls();
    if (FDroppedFromTable > 0) {
        DropOldestRows(FDroppedFromTable);
        FDroppedFromTable = 0;
        // The cursor and its buffers follow the store again before rows are added.
        tblLog->Last();
    }
    for (const TEntry& entry : FPending)
        AppendRow(entry);
    FPending.clear();
    tblLog->Last();
    tblLog->EnableControls();
}

void TfrmLog::tmEnableTimer() {
    // After a Clear the controls are already enabled and there is nothing to flush.
    if (!tblLog->ControlsDisabled())
        return;
    // Filled while still disabled, so the grid hears of the burst once.
    Flush();
    // Releases the hold DisableGrid took, since Flush matches its own disable internally;
    // FEnableCount counts the bursts flushed.
    tblLog->EnableControls();
    ++FEnableCount;
}

void TfrmLog::btnClearClick() {
    // The grid follows the close and open below at once.
    tmEnable.stop();
    FPending.clear();
    FDroppedFromTable = 0;
    while (tblLog->ControlsDisabled())
        tblLog->EnableControls();
    // The rows live only in the dataset: closing drops them, the fields stay.
    tblLog->Close();
    tblLog->Open();
    // Zero makes the next Add restart the Delta clock.
    FLastID = 0;
}
