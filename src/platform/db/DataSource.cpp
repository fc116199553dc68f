/*
 * Relays a dataset's events to the controls and detail datasets that follow it. A TDataSet calls
 * DataEvent on each TDataSource it feeds. The source recomputes its state or drops the event,
 * hands it to every TDataLink through NotifyLinks, and then raises its own callbacks. Each link
 * turns the event into calls to its virtual handlers and keeps a window of FBufferCount rows over
 * the dataset's buffer ring. It reads and writes the dataset's FActiveRecord and FRecordCount
 * directly for that. Adding or removing a link, or changing a link's buffer count, makes the
 * dataset recompute how many buffers it keeps.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

// --- TDataSource ---

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
    // The loop works on a copy because SetDataSource(nullptr) calls RemoveDataLink, which erases
    // the link from FDataLinks while the loop would still be walking it.
    const std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* link : links)
        link->SetDataSource(nullptr);
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* value) {
    if (value == FDataSet)
        return;
    // The circularity check runs before the old dataset is detached, so a rejected dataset leaves
    // the source as it was.
    if (value != nullptr && IsLinkedTo(value))
        DatabaseError(QString::fromLatin1(dbmsg::CircularDataLink));
    if (FDataSet)
        FDataSet->RemoveDataSource(this);
    FDataSet = value;
    if (FDataSet)
        FDataSet->AddDataSource(this);
    // Links hear the change only if State() now differs from FState.
    DataEvent(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool value) {
    if (value == FEnabled)
        return;
    FEnabled = value;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const {
    // A disabled source reads as inactive, so its links go inactive without the dataset closing.
    return (FDataSet && FEnabled) ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
    // Only a browsing dataset is put into edit; in edit or insert state this does nothing.
    if (FAutoEdit && State() == dsBrowse)
        FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    // Depth-first walk: for each detail link of a source, its detail dataset is checked and that
    // dataset's own sources are queued. A chain source → detail A → source of A → detail B reaches
    // B in two steps.
    std::vector<const TDataSource*> pending{this};
    int guard = 0;
    // The walk stops after 1000 sources have been taken off the stack and then answers false.
    while (!pending.empty() && guard++ < 1000) {
        const TDataSource* source = pending.back();
        pending.pop_back();
        for (TDataLink* link : source->FDataLinks) {
            auto* detailLink = dynamic_cast<TDetailDataLink*>(link);
            TDataSet* detail = detailLink ? detailLink->DetailDataSet() : nullptr;
            if (detail == nullptr)
                continue;
            if (detail == dataSet)
                return true;
            for (TDataSource* next : detail->FDataSources)
                pending.push_back(next);
        }
    }
    return false;
}

void TDataSource::DataEvent(TDataEvent event, qintptr info) {
    // State changes are handled before the inactive check, because the change to inactive itself
    // must still reach the links.
    if (event == deUpdateState) {
        const TDataSetState state = State();
        if (state != FState) {
            FState = state;
            NotifyLinks(deUpdateState, 0);
            if (OnStateChange)
                OnStateChange(this);
        }
        return;
    }
    // Every other event is dropped while the source is disabled or has no open dataset.
    if (State() == dsInactive)
        return;
    NotifyLinks(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        // For field and record changes info carries the changed field (null for a whole record);
        // the other events pass a null field.
        if (OnDataChange)
            OnDataChange(this, event == deFieldChange || event == deRecordChange
                                   ? reinterpret_cast<TField*>(info)
                                   : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::NotifyLinks(TDataEvent event, qintptr info) {
    // Handlers may remove links, so the loop walks a copy and skips any link that an earlier
    // handler in this same pass removed.
    const std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* link : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
            link->DataEvent(event, info);
}

void TDataSource::AddDataLink(TDataLink* link) {
    FDataLinks.push_back(link);
    if (FDataSet)
        FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    std::erase(FDataLinks, link);
    if (FDataSet)
        FDataSet->UpdateBufferCount();
}

// --- TDataLink ---

TDataLink::~TDataLink() {
    if (FDataSource)
        FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* value) {
    if (value == FDataSource)
        return;
    if (value != nullptr) {
        auto* detailLink = dynamic_cast<TDetailDataLink*>(this);
        TDataSet* detail = detailLink ? detailLink->DetailDataSet() : nullptr;
        // Raises when the link's detail dataset is the new source's dataset or any master up that
        // dataset's chain. The old source is kept.
        if (detail != nullptr && detail->IsLinkedTo(value))
            DatabaseError(QString::fromLatin1(dbmsg::CircularDataLink));
    }
    if (FDataSource)
        FDataSource->RemoveDataLink(this);
    FDataSource = value;
    if (FDataSource)
        FDataSource->AddDataLink(this);
    UpdateState();
}

void TDataLink::SetReadOnly(bool value) {
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    UpdateState();
}

void TDataLink::SetBufferCount(int value) {
    // A link always shows at least one row; 0 or a negative count becomes 1.
    value = std::max(value, 1);
    if (value == FBufferCount)
        return;
    FBufferCount = value;
    if (TDataSet* dataSet = DataSet())
        dataSet->UpdateBufferCount();
    UpdateRange();
}

int TDataLink::ActiveRecord() const {
    TDataSet* dataSet = DataSet();
    if (!FActive || dataSet == nullptr)
        return 0;
    // The position is relative to the link's window. With the dataset's active buffer 7 and
    // FFirstRecord 5, this gives 2.
    return dataSet->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
    TDataSet* dataSet = DataSet();
    if (!FActive || dataSet == nullptr)
        return;
    // Moves the dataset by the difference: from link row 2 to row 4 is MoveBy(2), which fires the
    // scroll events.
    dataSet->MoveBy(value - ActiveRecord());
}

int TDataLink::RecordCount() const {
    TDataSet* dataSet = DataSet();
    if (!FActive || dataSet == nullptr)
        return 0;
    // With 10 buffers in use, FFirstRecord 5 and a link count of 3, the result is min(5, 3) = 3.
    // It is never below 0.
    return std::clamp(dataSet->BuffersInUse() - FFirstRecord, 0, FBufferCount);
}

int TDataLink::SwitchActiveBuffer(int row) {
    TDataSet* dataSet = DataSet();
    if (!FActive || dataSet == nullptr)
        return -1;
    const int saved = dataSet->FActiveRecord;
    // The row is clamped into the filled buffers; with no rows it becomes buffer 0.
    dataSet->FActiveRecord =
        std::clamp(FFirstRecord + row, 0, std::max(dataSet->FRecordCount - 1, 0));
    return saved;
}

void TDataLink::RestoreActiveBuffer(int saved) {
    TDataSet* dataSet = DataSet();
    if (saved >= 0 && dataSet != nullptr)
        dataSet->FActiveRecord = saved;
}

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource)
        FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // FUpdating stops RecordChanged from echoing the deFieldChange events that UpdateData's own
    // writes raise. It is cleared again before an exception is passed on.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::UpdateRange() {
    TDataSet* dataSet = DataSet();
    if (!FActive || dataSet == nullptr) {
        FFirstRecord = 0;
        return;
    }
    const int active = dataSet->ActiveRecord();
    // Shifts the window only as far as needed to keep the active row visible. With 3 rows,
    // FFirstRecord 0 and active buffer 4, FFirstRecord becomes 2.
    if (active < FFirstRecord)
        FFirstRecord = active;
    else if (active >= FFirstRecord + FBufferCount)
        FFirstRecord = active - FBufferCount + 1;
    FFirstRecord = std::max(0, FFirstRecord);
}

void TDataLink::UpdateState() {
    SetActive(FDataSource != nullptr && FDataSource->State() != dsInactive);
    SetEditing(FDataSource != nullptr && IsEditState(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
    if (value == FActive)
        return;
    FActive = value;
    // Each activation starts the window at the top before it is fitted to the active row.
    FFirstRecord = 0;
    UpdateRange();
    ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
    if (value == FEditing)
        return;
    FEditing = value;
    EditingChanged();
}

void TDataLink::DataEvent(TDataEvent event, qintptr info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!FUpdating)
            RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange:
        UpdateRange();
        DataSetChanged();
        break;
    case deDataSetScroll:
        UpdateRange();
        // For a scroll, info is the distance the dataset moved.
        DataSetScrolled(int(info));
        break;
    case deLayoutChange:
        UpdateRange();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField*>(info));
        break;
    default:
        break;
    }
}

// --- TMasterDataLink ---

void TMasterDataLink::SetFieldNames(const QString& value) {
    if (value == FFieldNames)
        return;
    FFieldNames = value;
    // Calling ActiveChanged rebuilds the master field list and, while active, reports a master
    // change.
    ActiveChanged();
}

void TMasterDataLink::RebuildFields() {
    FFields.clear();
    if (Active() && DataSet() != nullptr)
        DataSet()->GetFieldList(FFields, FFieldNames);
}

void TMasterDataLink::ActiveChanged() {
    // The list is emptied even when the link goes inactive, so no stale field pointers outlive the
    // master's fields.
    FFields.clear();
    if (Active()) {
        RebuildFields();
        if (OnMasterChange)
            OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (FDetail && FDetail->Active())
        FDetail->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() {
    ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* field) {
    // A change to a field outside the master fields is ignored; a null field (whole record) always
    // counts.
    if (field != nullptr && std::find(FFields.begin(), FFields.end(), field) == FFields.end())
        return;
    // No master change is reported while the master is in dsSetKey state.
    if (OnMasterChange && DataSource()->State() != dsSetKey)
        OnMasterChange();
}
