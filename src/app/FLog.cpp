#include "app/FLog.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/SQLKeyMask.h"
#include "workbench/UKestraneDBGrid.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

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

QString LogDeltaText(TDateTime delta) {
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
    : QWidget(parent), Now([] { return QDateTimeToDateTime(QDateTime::currentDateTime()); }),
      tblLog(new TQNMemDataSet(this)), dsLog(new TDataSource(this)),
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
    while (tblLog->ControlsDisabled())
        tblLog->EnableControls();
}

void TfrmLog::CreateFields() {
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
    if (!tblLog->ControlsDisabled())
        tblLog->DisableControls();
    // Started once per burst, so a steady stream still repaints about every interval.
    if (!tmEnable.isActive())
        tmEnable.start();
}

void TfrmLog::Add(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                  qint64 milliseconds) {
    const TDateTime now = Now();
    if (FLastID++ == 0)
        FFirstTime = now;
    DisableGrid();

    tblLog->Append();
    tblLog->Fields()[0]->SetAsLargeInt(FLastID);
    tblLog->Fields()[1]->SetAsDateTime(now);
    tblLog->Fields()[2]->SetAsDateTime(now - FFirstTime);
    if (milliseconds >= 0)
        tblLog->Fields()[3]->SetAsLargeInt(milliseconds);
    if (const auto* database = dynamic_cast<TQNSQLiteDatabase*>(connection))
        tblLog->Fields()[4]->SetAsString(database->AliasName());
    tblLog->Fields()[5]->SetAsString(HideSQLKeys(sql));
    if (errorCode >= 0)
        tblLog->Fields()[6]->SetAsLargeInt(errorCode);
    tblLog->Fields()[7]->SetAsLargeInt(qint64(threadId));
    tblLog->Post();

    if (tblLog->RecordCount() >= MaxRows)
        DropOldestRows();
}

void TfrmLog::DropOldestRows() {
    // One pass over the store: deleting row by row would move the rest each time.
    TQNMemDataSetData* store = tblLog->MemRecs();
    std::vector<std::unique_ptr<TQNRecData>> rows = store->TakeRecords();
    rows.erase(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(DroppedRows, rows.size()));
    for (auto& row : rows)
        store->Append(std::move(row));
    tblLog->Last();
}

void TfrmLog::tmEnableTimer() {
    if (!tblLog->ControlsDisabled())
        return;
    // Moved while still disabled, so the grid hears of the burst once.
    tblLog->Last();
    tblLog->EnableControls();
    ++FEnableCount;
}

void TfrmLog::btnClearClick() {
    // The grid follows the close and open below at once.
    tmEnable.stop();
    while (tblLog->ControlsDisabled())
        tblLog->EnableControls();
    // The rows live only in the dataset: closing drops them, the fields stay.
    tblLog->Close();
    tblLog->Open();
    FLastID = 0;
}
