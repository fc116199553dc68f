/*
 * Implements the state helpers, the framework error and exception hook, and the TDataSet cursor
 * machinery. A dataset keeps FRecordCount fetched rows in its record buffers, with one spare
 * buffer at index FBufferCount. GetNextRecord and GetPriorRecord fetch through the descendant's
 * GetRecord into the first unused buffer or the spare, then rotate the vector so held rows stay
 * contiguous from index 0. Navigation, editing and Resync rebuild this window around
 * FActiveRecord, while FCurrentRecord records which buffer the descendant's cursor is on. Changes
 * are reported through DataEvent, which forwards them to the attached data sources unless a
 * temporary state or DisableControls holds them back.
 */
#include "platform/db/DataSet.h"

#include "platform/db/DataSource.h"

#include <algorithm>

bool IsWriteState(TDataSetState state) {
    switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        return true;
    default:
        return false;
    }
}

bool IsEditState(TDataSetState state) {
    return state == dsEdit || state == dsInsert || state == dsSetKey;
}

void DatabaseError(const QString& message) {
    throw EDatabaseError(message);
}

namespace {
// A function-local static is built on first use, so handlers can be set or used from any static
// initialisation order.
TApplicationExceptionHandler& ExceptionHandler() {
    static TApplicationExceptionHandler handler;
    return handler;
}
} // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
    ExceptionHandler() = std::move(handler);
}

// Without an installed handler the exception is rethrown here only to log its what() text.
void HandleApplicationException(std::exception_ptr error) {
    if (!error)
        return;
    if (ExceptionHandler()) {
        ExceptionHandler()(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Unhandled exception: %s", e.what());
    } catch (...) {
        qWarning("Unhandled exception");
    }
}

TDataSet::TDataSet(QObject* owner) : QObject(owner), FFields(this), FFieldDefs(this) {}

// Sources are detached from a copied list and the member list is cleared first, so their state
// events cannot reach back into this dataset's list.
TDataSet::~TDataSet() {
    // Detach the data sources (their links go inactive) without calling into overrides.
    const std::vector<TDataSource*> sources = FDataSources;
    FDataSources.clear();
    for (TDataSource* source : sources) {
        source->FDataSet = nullptr;
        source->DataEvent(deUpdateState, 0);
    }
}

// --- open and close ---

void TDataSet::SetActive(bool value) {
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        try {
            OpenCursor();
        } catch (...) {
            // The state is reset before CloseCursor so Active() is already false while the cursor
            // is torn down.
            FState = dsInactive;
            CloseCursor();
            // Fields made for this open must not pass for persistent ones next time.
            if (FDefaultFields && FFields.Count() > 0)
                DestroyFields();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor() {
    FState = dsOpening;
    // Fields made while none existed count as default fields, which a failed open destroys again.
    FDefaultFields = FFields.Count() == 0;
    InternalOpen();
    AllocBuffers();
    ClearBuffers();
    // Fetch the first rows while still opening; the state change below tells the links.
    FState = dsBrowse;
    GetNextRecords();
    FBOF = true;
    FState = dsOpening;
}

void TDataSet::CloseCursor() {
    FreeBuffers();
    if (IsCursorOpen())
        InternalClose();
    FBOF = FEOF = true;
}

void TDataSet::UpdateFieldDefs() {
    if (FFieldDefs.Updated())
        return;
    InternalInitFieldDefs();
    FFieldDefs.SetUpdated(true);
}

void TDataSet::CreateFields() {
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        TFieldDef* def = FFieldDefs[i];
        // Definitions of unknown type get no field.
        if (def->DataType() != ftUnknown)
            def->CreateField(this);
    }
}

void TDataSet::DestroyFields() {
    FFields.Clear();
    DataEvent(deFieldListChange);
}

void TDataSet::BindFields(bool binding) {
    for (const auto& field : FFields) {
        if (field->FieldKind() != fkData)
            continue;
        // Unbinding zeroes the field number; binding copies it from the matching definition and
        // throws FieldNotFound for a data field with no definition.
        if (!binding) {
            field->SetFieldNo(0);
            continue;
        }
        const int i = FFieldDefs.IndexOf(field->FieldName());
        if (i < 0)
            DatabaseError(QString::fromLatin1(dbmsg::FieldNotFound).arg(field->DisplayName()));
        field->SetFieldNo(FFieldDefs[i]->FieldNo());
    }
}

TFieldClass TDataSet::GetFieldClass(TFieldType type) const {
    return DefaultFieldClass(type);
}

std::unique_ptr<QIODevice> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    return {};
}

// Returns an empty array when the dataset makes no blob stream, as the base CreateBlobStream does.
QByteArray TDataSet::GetBlobFieldData(TField* field) {
    std::unique_ptr<QIODevice> stream = CreateBlobStream(field, bmRead);
    if (!stream)
        return {};
    return stream->readAll();
}

// --- buffers ---

void TDataSet::AllocBuffers() {
    FBuffers.clear();
    FBufferCount = 0;
    UpdateBufferCount();
}

void TDataSet::FreeBuffers() {
    FBuffers.clear();
    FBufferCount = 0;
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FCalcBuffer = nullptr;
}

void TDataSet::UpdateBufferCount() {
    // At least one buffer, or as many as the most demanding link across all sources asks for.
    int wanted = 1;
    for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FDataLinks)
            wanted = std::max(wanted, link->BufferCount());
    SetBufferCount(wanted);
}

void TDataSet::SetBufferCount(int value) {
    // Ignored while the cursor is closed; AllocBuffers calls again once it opens.
    if (!IsCursorOpen() || value == FBufferCount)
        return;
    // The vector always ends with the spare, so it holds value + 1 buffers: with value 3 it
    // becomes three row buffers and the spare.
    value = std::max(value, 1);
    if (value > FBufferCount) {
        // Grow: new buffers go before the spare, which stays last.
        std::unique_ptr<TRecordBuffer> spare;
        if (!FBuffers.empty()) {
            spare = std::move(FBuffers.back());
            FBuffers.pop_back();
        } else {
            spare = AllocRecordBuffer();
        }
        while (int(FBuffers.size()) < value)
            FBuffers.push_back(AllocRecordBuffer());
        FBuffers.push_back(std::move(spare));
        FBufferCount = value;
        if (Active() && FRecordCount > 0) {
            // Fill the new room: rows after the last held one, then rows before the first.
            GetNextRecords();
            // Each row fetched before the first held one pushes the active row down one slot.
            while (FRecordCount < FBufferCount && GetPriorRecord())
                ++FActiveRecord;
        }
    } else {
        // Shrink: keep the active row, dropping held rows from the far end first.
        while (FRecordCount > value) {
            if (FActiveRecord > 0 && FActiveRecord >= value) {
                std::rotate(FBuffers.begin(), FBuffers.begin() + 1,
                            FBuffers.begin() + FRecordCount);
                --FActiveRecord;
            }
            --FRecordCount;
        }
        // Drops buffers past the new count while keeping the spare as the last element.
        FBuffers.erase(FBuffers.begin() + value, FBuffers.end() - 1);
        FBufferCount = value;
        CursorPosChanged();
    }
}

void TDataSet::ClearBuffers() {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = FEOF = true;
}

void TDataSet::ActivateBuffers() {
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = FEOF = false;
}

TRecordBuffer* TDataSet::ActiveBuffer() const {
    if (FBuffers.empty())
        return nullptr;
    return FBuffers[size_t(FActiveRecord)].get();
}

void TDataSet::SetCurrentRecord(int index) {
    if (FCurrentRecord == index)
        return;
    // Positions the descendant's cursor by the buffer's flag: stored or inserted rows by their
    // data, BOF and EOF buffers at the ends.
    TRecordBuffer* buffer = FBuffers[size_t(index)].get();
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    // Caching the index lets repeated calls for the same buffer skip repositioning.
    FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0)
        SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        // A row inserted in the last buffer displaced the row the cursor is on: that row is
        // the next one.
        if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    // Below capacity the row goes into the first unused buffer; when full it goes into the spare
    // at FBufferCount.
    const int slot = std::min(FRecordCount, FBufferCount);
    if (GetRecord(FBuffers[size_t(slot)].get(), mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (FRecordCount == 0) {
        ActivateBuffers();
    } else if (FRecordCount < FBufferCount) {
        ++FRecordCount;
    } else {
        // Full: the fetched spare becomes the last buffer, the first becomes the spare.
        std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    }
    FCurrentRecord = FRecordCount - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0)
        SetCurrentRecord(0);
    const int slot = std::min(FRecordCount, FBufferCount);
    if (GetRecord(FBuffers[size_t(slot)].get(), gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    // The fetched buffer goes first; when full, the last row drops into the spare slot.
    std::rotate(FBuffers.begin(), FBuffers.begin() + slot, FBuffers.begin() + slot + 1);
    if (FRecordCount == 0)
        ActivateBuffers();
    else if (FRecordCount < FBufferCount)
        ++FRecordCount;
    FCurrentRecord = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    while (FRecordCount < FBufferCount && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord())
        ++n;
    return n;
}

bool TDataSet::IsEmpty() const {
    // An insert into an empty dataset holds a new row, so the dataset does not count as empty
    // then.
    return FRecordCount == 0 && FState != dsInsert;
}

// --- navigation ---

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecords();
    } catch (...) {
        // Links are told even on failure, since the buffers were already cleared.
        DataEvent(deDataSetChange);
        throw;
    }
    FBOF = true;
    FEOF = FRecordCount == 0;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    // The active row is the last held one; max keeps it at 0 when no row was fetched.
    FActiveRecord = std::max(FRecordCount - 1, 0);
    FEOF = true;
    FBOF = FRecordCount == 0;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    // Moving toward an end already reached does nothing and fires no events.
    if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
        DoBeforeScroll();
        FBOF = FEOF = false;
        const int oldRecordCount = FRecordCount;
        // Fetching forward into a full window shifts the rows one slot up (-1); fetching backward
        // shifts them down (+1).
        int scrolled = 0; // how far the rows moved through the buffers
        try {
            while (distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    const bool full = FRecordCount == FBufferCount;
                    if (!GetNextRecord()) {
                        FEOF = true;
                        break;
                    }
                    if (full)
                        --scrolled;
                    else
                        ++FActiveRecord;
                    FActiveRecord = FRecordCount - 1;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    if (!GetPriorRecord()) {
                        FBOF = true;
                        break;
                    }
                    ++scrolled;
                }
                ++distance;
                --moved;
            }
        } catch (...) {
            DataEvent(deDataSetChange);
            throw;
        }
        // A change in how many rows are held needs a full repaint; otherwise the links get the
        // scroll distance.
        if (FRecordCount != oldRecordCount)
            DataEvent(deDataSetChange);
        else
            DataEvent(deDataSetScroll, scrolled);
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::Resync(TResyncMode mode) {
    CheckActive();
    if (FBuffers.empty())
        return;
    // The row is fetched into the spare first, so a failed lookup leaves the held rows untouched.
    TRecordBuffer* spare = FBuffers[size_t(FBufferCount)].get();
    if (mode.testFlag(TResyncOption::Exact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(QString::fromLatin1(dbmsg::RecordNotFound));
    } else if (GetRecord(spare, gmCurrent, false) != grOK &&
               GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Center puts the row in the middle slot (five buffers give slot 2); otherwise it keeps its
    // current slot.
    const int target =
        mode.testFlag(TResyncOption::Center) ? (FBufferCount - 1) / 2 : FActiveRecord;
    // The fetched row becomes buffer 0 and the only held row. Rows before it are then fetched up
    // to the target slot, rows after it fill the window, and leftover room near the end is filled
    // with earlier rows.
    std::swap(FBuffers[0], FBuffers[size_t(FBufferCount)]);
    ActivateBuffers();
    try {
        while (FActiveRecord < target && GetPriorRecord())
            ++FActiveRecord;
        GetNextRecords();
        while (FRecordCount < FBufferCount && GetPriorRecord())
            ++FActiveRecord;
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    // The descendant's cursor is placed on the active row before refreshing, so Resync finds that
    // row again.
    UpdateCursorPos();
    InternalRefresh();
    Resync({});
    DoAfterRefresh();
}

// --- editing ---

void TDataSet::CheckActive() const {
    if (!Active())
        DatabaseError(QString::fromLatin1(dbmsg::DataSetClosed));
}

void TDataSet::CheckInactive() const {
    if (Active())
        DatabaseError(QString::fromLatin1(dbmsg::DataSetOpen));
}

void TDataSet::CheckCanModify() {
    if (!GetCanModify())
        DatabaseError(QString::fromLatin1(dbmsg::DataSetReadOnly));
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    // A pending edit is posted when modified, otherwise cancelled, so later navigation always
    // starts from browse.
    if (FState == dsEdit || FState == dsInsert) {
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditState(FState))
        DatabaseError(QString::fromLatin1(dbmsg::NotEditing));
    DataEvent(deUpdateRecord);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert)
        return;
    // An empty dataset has no row to edit, so editing starts an insert instead.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    UpdateCursorPos();
    InternalEdit();
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::InitRecord(TRecordBuffer* buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // The new row has no stored position yet; Insert and Append then set its bookmark or flag.
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        // If OnNewRecord throws, the new row is dropped and the window is rebuilt in browse state
        // before rethrowing.
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values written by OnNewRecord alone do not count as changes, so leaving the row unchanged
    // cancels it.
    FModified = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The bookmark is taken before the buffers move, while the active buffer still holds the row
    // the insert goes before.
    const TBookmark current = GetBookmark();
    UpdateCursorPos();
    // The spare (or first unused) buffer moves into the active position; when the ring is
    // full the last row drops out.
    const int slot = std::min(FRecordCount, FBufferCount);
    // Rotating [first unused or spare] into FActiveRecord shifts the rows from that slot one place
    // down.
    std::rotate(FBuffers.begin() + FActiveRecord, FBuffers.begin() + slot,
                FBuffers.begin() + slot + 1);
    TRecordBuffer* buffer = ActiveBuffer();
    InitRecord(buffer);
    if (FRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, current);
    if (FRecordCount < FBufferCount)
        ++FRecordCount;
    // No buffer now matches the descendant's cursor, so the next SetCurrentRecord repositions it.
    FCurrentRecord = -1;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer* buffer = FBuffers[0].get();
    InitRecord(buffer);
    // An EOF-flagged new row makes GetPriorRecords position at the end and fetch the last rows in
    // front of it.
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    FActiveRecord = FRecordCount - 1;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    // Only writable data fields are checked; the first null one raises FieldRequired.
    for (const auto& field : FFields)
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
            field->IsNull())
            DatabaseError(QString::fromLatin1(dbmsg::FieldRequired).arg(field->DisplayName()));
}

void TDataSet::Post() {
    UpdateRecord();
    if (FState == dsEdit || FState == dsInsert) {
        DataEvent(deCheckBrowseMode);
        DoBeforePost();
        UpdateCursorPos();
        InternalPost();
        SetState(dsBrowse);
        Resync({});
        DoAfterPost();
    }
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // An unsaved new row is cancelled rather than deleted.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0)
        DatabaseError(QString::fromLatin1(dbmsg::DataSetEmpty));
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::InternalHandleException() {
    HandleApplicationException(std::current_exception());
}

// --- states ---

void TDataSet::SetState(TDataSetState value) {
    if (FState == value)
        return;
    FState = value;
    // Every real state change starts with an unmodified record.
    FModified = false;
    DataEvent(deUpdateState);
}

// Changes the state without events; each call must be paired with RestoreState, since
// FTempStateCount above zero silences DataEvent.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    const TDataSetState old = FState;
    FState = value;
    ++FTempStateCount;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) {
    FState = value;
    --FTempStateCount;
}

// Reads a field as seen in another state, e.g. dsOldValue, restoring the state even when the read
// throws.
Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField* field) {
    const TDataSetState old = SetTempState(state);
    try {
        Variant value = field->Value();
        RestoreState(old);
        return value;
    } catch (...) {
        RestoreState(old);
        throw;
    }
}

void TDataSet::ClearCalcFields(TRecordBuffer* buffer) {
    if (!HasCalcFields())
        return;
    // Written in the calc-fields state, so the descendant stores into this buffer whatever
    // the dataset's own state is.
    TRecordBuffer* oldCalc = FCalcBuffer;
    const TDataSetState old = SetTempState(dsCalcFields);
    FCalcBuffer = buffer;
    try {
        for (const auto& field : FFields)
            if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
                SetFieldData(field.get(), nullptr);
    } catch (...) {
        FCalcBuffer = oldCalc;
        RestoreState(old);
        throw;
    }
    FCalcBuffer = oldCalc;
    RestoreState(old);
}

void TDataSet::ComputeCalcFields(TRecordBuffer* buffer) {
    TRecordBuffer* oldCalc = FCalcBuffer;
    const TDataSetState old = SetTempState(dsCalcFields);
    FCalcBuffer = buffer;
    try {
        ClearCalcFields(buffer);
        DoOnCalcFields();
    } catch (...) {
        FCalcBuffer = oldCalc;
        RestoreState(old);
        throw;
    }
    FCalcBuffer = oldCalc;
    RestoreState(old);
}

// --- bookmarks ---

bool TDataSet::BookmarkAvailable() {
    // Only a stored row has a bookmark; inserted, BOF and EOF buffers give none.
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
           FRecordCount > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    if (!BookmarkAvailable())
        return {};
    return GetBookmarkData(ActiveBuffer());
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // Exact raises RecordNotFound when the row is gone; Center puts the found row mid-window.
    Resync(TResyncOption::Exact | TResyncOption::Center);
    DoAfterScroll();
}

// Base defaults: no bookmark is valid, all compare equal, Locate finds nothing and Lookup gives
// null until a descendant overrides them.
bool TDataSet::BookmarkValid(const TBookmark&) {
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) {
    return 0;
}

// --- search ---

bool TDataSet::Locate(const QString&, const Variant&, TLocateOptions) {
    return false;
}

Variant TDataSet::Lookup(const QString&, const Variant&, const QString&) {
    return Variant::null();
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const QString& fieldNames) const {
    for (const QString& name : SplitFieldNames(fieldNames))
        list.push_back(FieldByName(name));
}

// --- data sources and events ---

void TDataSet::DisableControls() {
    // Calls nest; only the outermost one records the state to compare against on enable.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEventPending = false;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    // Unbalanced extra calls are ignored.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount > 0)
        return;
    if (FState != FDisableState)
        NotifySources(deUpdateState, 0);
    // A deferred repaint is sent only if the dataset was active both before disabling and now.
    if (FState != dsInactive && FDisableState != dsInactive && FEnableEventPending)
        NotifySources(deDataSetChange, 0);
    FEnableEventPending = false;
}

bool TDataSet::IsLinkedTo(TDataSource* source) const {
    int guard = 0; // a broken chain must not hang
    // Follows each dataset's own source toward its master until it meets this dataset.
    while (source != nullptr && guard++ < 1000) {
        TDataSet* dataSet = source->DataSet();
        if (dataSet == nullptr)
            return false;
        if (dataSet == this)
            return true;
        source = dataSet->GetDataSource();
    }
    return false;
}

void TDataSet::DataEvent(TDataEvent event, qintptr info) {
    if (event == deFieldChange) {
        // For deFieldChange the info argument carries the changed TField pointer.
        auto* field = reinterpret_cast<TField*>(info);
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
            FModified = true;
        // Calc fields are recomputed after a data field change, except in set-key mode, inside a
        // temporary state, or with no rows held.
        if (FState != dsSetKey && field->FieldKind() == fkData && FTempStateCount == 0 &&
            HasCalcFields() && FRecordCount > 0)
            GetCalcFields(ActiveBuffer());
        if (field->OnChange)
            field->OnChange(field);
    }
    if (FTempStateCount > 0)
        return;
    if (FDisableCount > 0) {
        if (event != deUpdateState && event != deFieldChange && event != deUpdateRecord &&
            event != deCheckBrowseMode)
            FEnableEventPending = true;
        // The links still write pending values and leave edit mode when asked.
        if (event != deUpdateRecord && event != deCheckBrowseMode)
            return;
    }
    if (!FDataSources.empty())
        NotifySources(event, info);
}

void TDataSet::NotifySources(TDataEvent event, qintptr info) {
    if (FDataSources.empty()) // every move asks; most datasets read in code have no source
        return;
    // Copied because a source's handler may add or remove sources while the loop runs.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
        source->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source) {
    FDataSources.push_back(source);
    // A new or removed source may change how many buffers its links want.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    std::erase(FDataSources, source);
    UpdateBufferCount();
}
