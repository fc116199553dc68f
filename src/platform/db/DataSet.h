#pragma once

// TDataSet: the base of every dataset. It keeps a ring of record buffers around the current
// row, runs the states (browse, edit, insert, the temporary calculation, filter and
// old/new-value states), the open/close, scroll, edit and post sequences with their events,
// and tells data sources what changed. What a record is, how rows are fetched, stored and
// found again is left to the descendant through the record-buffer protocol below.
//
// Single-threaded: use a dataset, its fields and its data sources on the user-interface
// thread only.
//
// RECORD-BUFFER PROTOCOL (what a descendant implements)
// - AllocRecordBuffer: a new buffer object (freed by the framework).
// - InternalOpen / InternalClose / IsCursorOpen; InternalInitFieldDefs fills FieldDefs.
// - GetRecord(buffer, mode, doCheck): fills buffer with the current, next or prior row and
//   moves the descendant's cursor there; grBOF / grEOF at the ends, grError otherwise (with
//   doCheck the descendant raises instead). Calculated fields are computed by calling
//   GetCalcFields(buffer).
// - InternalFirst / InternalLast: put the cursor before the first / after the last row.
// - InternalInitRecord(buffer): an empty new record.
// - Bookmarks: GetBookmarkFlag / SetBookmarkFlag and GetBookmarkData / SetBookmarkData of a
//   buffer, InternalGotoBookmark, InternalSetToRecord(buffer) (put the cursor on the
//   buffer's row), BookmarkValid, CompareBookmarks.
// - Editing: InternalEdit, InternalInsert, InternalPost (call the base to check required
//   fields), InternalCancel, InternalDelete, InternalRefresh. Before each of these the
//   framework puts the descendant's cursor on the active buffer's row (UpdateCursorPos).
// - Values: GetFieldData / SetFieldData in the buffer forms of FieldBuffers.h, read from and
//   written to the buffer that the state selects (ActiveBuffer, CalcBuffer, or the
//   descendant's filter / old-value buffer); SetFieldData ends with DataEvent(deFieldChange).
//   CreateBlobStream for blob fields.
// - GetRecordCount, GetRecNo / SetRecNo; Locate and Lookup.

#include "platform/db/DBCommon.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/db/Variant.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TDataSet;

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

class TDataSet : public QObject {
public:
    explicit TDataSet(QObject* owner = nullptr);
    // Descendants close the dataset in their own destructor (their overrides are gone here).
    ~TDataSet() override;

    // --- open and close ---
    bool Active() const { return FState != dsInactive && FState != dsOpening; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    virtual bool IsCursorOpen() const = 0;

    // --- navigation ---
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by distance rows; returns the rows actually moved (negative backwards).
    int MoveBy(int distance);
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    bool IsEmpty() const;
    int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoValue(value); }
    int RecordCount() { return GetRecordCount(); }
    // Fetches the buffers again around the cursor (keeping the active row when it exists).
    void Resync(TResyncMode mode);
    void Refresh();

    // --- editing ---
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts or cancels a pending edit (posts when something was changed).
    void CheckBrowseMode();
    // Lets data links write their pending values into the fields.
    void UpdateRecord();
    bool Modified() const { return FModified; }
    bool CanModify() { return GetCanModify(); }

    // --- bookmarks ---
    virtual TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkAvailable();
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // Negative, zero or positive.
    virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

    // --- filter ---
    const QString& Filter() const { return FFilterText; }
    void SetFilter(const QString& value) { SetFilterText(value); }
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value) { SetFilteredValue(value); }
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions value) { SetFilterOptionsValue(value); }
    TFilterRecordEvent OnFilterRecord;

    // --- search (the base finds nothing) ---
    virtual bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const QString& keyFields, const Variant& keyValues,
                           const QString& resultFields);

    // --- data sources and controls ---
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    // The master data source of a detail dataset (none in the base).
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // Whether source's dataset, or any master up its chain, is this dataset.
    bool IsLinkedTo(TDataSource* source) const;
    virtual void DataEvent(TDataEvent event, qintptr info = 0);

    // --- fields ---
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    TField* FindField(const QString& name) const { return FFields.FindField(name); }
    TField* FieldByName(const QString& name) const { return FFields.FieldByName(name); }
    // The fields of a ";"-separated name list; raises "Field 'x' not found".
    virtual void GetFieldList(std::vector<TField*>& list, const QString& fieldNames) const;
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    // Fills FieldDefs from the descendant (InternalInitFieldDefs) when they are stale.
    void UpdateFieldDefs();
    // Index definitions of the dataset's source; the base has none to update.
    virtual void UpdateIndexDefs() {}
    // The field class used for a type when fields are made from field defs.
    virtual TFieldClass GetFieldClass(TFieldType type) const;
    // Whether the dataset created its fields itself (no persistent fields were given).
    bool DefaultFields() const { return FDefaultFields; }
    // Blob access; null in the base.
    virtual std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode);
    // A blob field's whole value: what a read stream gives, which is how the base gets it.
    virtual QByteArray GetBlobFieldData(TField* field);

    // The field-value protocol (see the header comment).
    virtual bool GetFieldData(TField* field, QByteArray* buffer) = 0;
    virtual void SetFieldData(TField* field, const QByteArray* buffer) = 0;
    // A field's value read in a temporary state (old, new or current value).
    Variant GetStateFieldValue(TDataSetState state, const TField* field);

    // --- buffers, for descendants and data links ---
    TRecordBuffer* ActiveBuffer() const;
    TRecordBuffer* CalcBuffer() const { return FCalcBuffer; }
    int ActiveRecord() const { return FActiveRecord; }
    int BufferCount() const { return FBufferCount; }
    // The buffers that hold rows (0..BufferCount).
    int BuffersInUse() const { return FRecordCount; }
    TRecordBuffer* Buffer(int index) const { return FBuffers.at(size_t(index)).get(); }
    // Puts the descendant's cursor on the active buffer's row (when it is not there).
    void UpdateCursorPos();
    // Forgets where the descendant's cursor is.
    void CursorPosChanged() { FCurrentRecord = -1; }

    // --- events ---
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

protected:
    // --- record-buffer protocol ---
    virtual std::unique_ptr<TRecordBuffer> AllocRecordBuffer() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInitRecord(TRecordBuffer* buffer) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer* buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) = 0;
    virtual TBookmark GetBookmarkData(TRecordBuffer* buffer) = 0;
    virtual void SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer* buffer) = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    // Call inside a catch block: hands the exception being handled to the application.
    virtual void InternalHandleException();
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoValue(int) {}
    virtual bool GetCanModify() { return true; }
    virtual void SetFilterText(const QString& value) { FFilterText = value; }
    virtual void SetFilteredValue(bool value) { FFiltered = value; }
    virtual void SetFilterOptionsValue(TFilterOptions value) { FFilterOptions = value; }
    // Empties the calculated fields of a buffer (through SetFieldData, in the calc-fields
    // state).
    virtual void ClearCalcFields(TRecordBuffer* buffer);

    // --- events, as overridable steps ---
    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }
    virtual void DoOnCalcFields() { Fire(OnCalcFields); }

    // --- helpers for descendants ---
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify();
    virtual void CheckRequiredFields();
    void SetState(TDataSetState value);
    // A temporary state (calculation, filter, old value...): no events, restored after.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    // Computes the calculated fields of a buffer (calc-fields state, OnCalcFields); inline,
    // as every fetched record asks and most datasets have none.
    void GetCalcFields(TRecordBuffer* buffer) {
        if (HasCalcFields())
            ComputeCalcFields(buffer);
    }
    bool HasCalcFields() const { return FFields.HasCalcFields(); }
    // Field objects from FieldDefs (when the dataset has no persistent fields).
    void CreateFields();
    void DestroyFields();
    // Binds persistent data fields to their definitions; raises for a field without one.
    void BindFields(bool binding);
    void SetModified(bool value) { FModified = value; }
    void SetBof(bool value) { FBOF = value; }
    void SetEof(bool value) { FEOF = value; }
    // Changes the number of record buffers (data links ask for more).
    void SetBufferCount(int value);
    void ClearBuffers();
    // Opens the cursor (InternalOpen, buffers, the first rows) and leaves the state at
    // dsOpening for the caller to set; CloseCursor frees the buffers and InternalClose-s.
    // A refresh that rebuilds the statement closes and reopens the cursor with these.
    // Default fields are made again by the reopen: holders of TField pointers hear
    // deFieldListChange and must look their fields up again.
    void OpenCursor();
    void CloseCursor();

private:
    friend class TDataSource;
    friend class TDataLink;

    void ComputeCalcFields(TRecordBuffer* buffer);
    void Fire(const TDataSetNotifyEvent& event) {
        if (event)
            event(this);
    }
    void AllocBuffers();
    void FreeBuffers();
    void ActivateBuffers();
    void SetCurrentRecord(int index);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void BeginInsertAppend();
    void EndInsertAppend();
    void InitRecord(TRecordBuffer* buffer);
    void UpdateBufferCount();
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void NotifySources(TDataEvent event, qintptr info);

    TDataSetState FState = dsInactive;
    TFields FFields;
    TFieldDefs FFieldDefs;
    bool FDefaultFields = false;
    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
    bool FModified = false;
    bool FBOF = true;
    bool FEOF = true;

    // Buffers 0..FBufferCount-1 may hold rows (FRecordCount of them do); the one at
    // FBufferCount is a spare that fetches land in before the ring turns.
    std::vector<std::unique_ptr<TRecordBuffer>> FBuffers;
    int FBufferCount = 0;
    int FRecordCount = 0;
    int FActiveRecord = 0;
    int FCurrentRecord = -1;
    TRecordBuffer* FCalcBuffer = nullptr;

    std::vector<TDataSource*> FDataSources;
    int FDisableCount = 0;
    int FTempStateCount = 0;
    TDataSetState FDisableState = dsInactive;
    bool FEnableEventPending = false;
};
