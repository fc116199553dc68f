#pragma once

// TQNDataSet: the base of every dataset of the data-access core. It runs the framework's
// record-buffer protocol over a record store (QNData.h): the store's records are the
// framework's buffers, the cursor is a row position in the store. On top it adds client-side
// filtering through a filter expression (QNExpr.h), key-based Locate and Lookup, posting and
// deleting through the store, raw access to field bytes and copying rows from other
// datasets. It never talks to a driver: the SQL datasets add that side through the virtual
// hooks below, the in-memory dataset (QNMemDataSet.h) keeps its rows in a list store.
//
// Used on the user-interface thread only.

#include "platform/db/DataSet.h"
#include "quenta/core/QNData.h"

#include <QList>

#include <memory>

class TQNExpr;

class TQNDataSet : public TDataSet, public TQNStoreOwner {
public:
    explicit TQNDataSet(QObject* owner = nullptr);
    // Closes the dataset; a pending edit that cannot be posted is cancelled and its error
    // handed to the application's handler (a destructor cannot raise).
    ~TQNDataSet() override;

    bool IsCursorOpen() const override { return FRecs != nullptr; }

    // --- properties ---
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    // The fields that identify a row, separated by ";". Posting, deleting and refreshing
    // find the row again by them.
    const QString& KeyFieldNames() const { return FKeyFieldNames; }
    void SetKeyFieldNames(const QString& value) { FKeyFieldNames = value; }
    // The key fields' names in their source table.
    const QString& OriginKeyFieldNames() const { return FOriginKeyFieldNames; }
    void SetOriginKeyFieldNames(const QString& value) { FOriginKeyFieldNames = value; }
    // The date format of texts compared with dates in filters ("yyyy-mm-dd").
    const QString& FilterDateFormat() const { return FFilterDateFormat; }
    void SetFilterDateFormat(const QString& value);
    bool ServerFilter() { return CanServerFilter(); }
    // The number of rows the filter accepts; the record count without an active filter;
    // -1 while the store does not hold every row.
    int GetFilteredCount();
    int FilteredCount() { return GetFilteredCount(); }
    // The number of accepted rows up to and including the current one; RecNo without an
    // active filter; -1 while the store does not hold every row.
    int GetFilteredRecNo();
    int FilteredRecNo() { return GetFilteredRecNo(); }
    // Whether Filtered is on and there is a filter text or an OnFilterRecord handler.
    bool FilterActive() const { return Filtered() && (OnFilterRecord || !Filter().isEmpty()); }

    TQNDataSetData* Recs() const { return FRecs.get(); }
    // The row position of the cursor in the store (-1 before the first row).
    int CurRec() const { return FCurRec; }

    // --- the framework's protocol (public parts) ---
    bool GetFieldData(TField* field, QByteArray* buffer) override;
    void SetFieldData(TField* field, const QByteArray* buffer) override;
    // The three-argument forms: wide text passes to the two-argument forms; every other
    // type is already in the framework's form.
    bool GetFieldData(TField* field, QByteArray* buffer, bool nativeFormat);
    // The active record's value of field as the record keeps it (TQNRecData::GetStoredValue)
    // when the record stores the field's own type; None otherwise (GetFieldData has it then).
    TQNRecData::TStoredForm GetStoredFieldValue(const TField* field, const char*& data,
                                                qsizetype& size);
    void SetFieldData(TField* field, const QByteArray* buffer, bool nativeFormat);
    std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    QByteArray GetBlobFieldData(TField* field) override;
    // For a type the store can hold, the process-wide default class; else none.
    TFieldClass GetFieldClass(TFieldType type) const override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;
    // The current row's bookmark bytes as 8-bit text (the framework's string form).
    QByteArray GetBookmarkStr() { return GetBookmark(); }
    // The byte size of the store's bookmarks (0 while closed).
    int GetBookmarkSize() { return FRecs ? FRecs->GetBookmarkSize() : 0; }
    // The bookmark of the stored row with that 1-based record number; empty when none.
    TBookmark GetBookmarkForRecNo(int recNo);
    // Bit 1 of options: case-insensitive; bit 2: partial key (text fields).
    bool Locate(const QString& keyFields, const Variant& keyValues,
                TLocateOptions options) override;
    // The value of resultFields (an array for several) in the row with the keys; Null when
    // no row has them. The current row does not change.
    Variant Lookup(const QString& keyFields, const Variant& keyValues,
                   const QString& resultFields) override;
    // Names split the system's way (quoted names may hold ";").
    void GetFieldList(std::vector<TField*>& list, const QString& fieldNames) const override;

    // --- hooks the SQL datasets and the drivers override ---
    // LIKE of the filter; the base matches locally (ASCII letters ignore case when the
    // filter options say so).
    virtual void CustomLike(const Variant& value, const Variant& pattern, bool& result);
    // Rebuilds what the dataset opens (the SQL datasets their statement); marks the dataset
    // initialized and clears KeyFieldNames.
    virtual void Initialize();
    void CheckInitialized();
    void Uninitialize() { FInitialized = false; }
    bool Initialized() const { return FInitialized; }
    // The store the dataset opens with (none in the base).
    virtual std::unique_ptr<TQNDataSetData> CreateDataRecs();
    // Whether the descendant builds the filter into what it opens.
    virtual bool CanServerFilter() { return false; }
    virtual TQNRecDataClass RecDataClass();
    std::unique_ptr<TQNRecData> CreateRecData();
    // The record behind the current buffer for the dataset's state; null when none.
    TQNRecData* ActiveRecData();
    virtual void CreateAdditionalFields() {}
    virtual TFieldType DataTypeToSupportedDataType(TFieldType type);
    virtual bool Sortable() = 0;
    // Whether the record count is exact (an SQL result not read to its end is not).
    virtual bool ValidRecordCount() { return true; }
    // Loads a value left out of the row (a blob) when the descendant can; true when the
    // active record holds it afterwards.
    virtual bool RequestFullData(TField* field);
    // What a cell shows of a blob the window left out, without loading it: the active
    // record's value size (-1 when unknown) and its first bytes (at most BLOB_PREVIEW_SIZE).
    qint64 GetBlobSize(TField* field);
    QByteArray GetBlobPreview(TField* field);
    // Every reader of a value goes through this first: a value the window left out of the
    // active record is loaded (RequestFullData), so readers get whole bytes.
    void LoadMissingData(TField* field);
    virtual bool HasFullData(TField* field);
    virtual void DiscardData(TField* field);
    virtual void DiscardData(const QList<TFieldType>& fieldTypes);
    // The field's name in its source table.
    virtual QString GetOriginFieldName(TField* field);

    // --- raw access to the active record ---
    // The stored bytes (raw, or in the record class's native form) and whether the field
    // has a value; false without an active record.
    bool GetRawFieldData(TField* field, QByteArray& bytes);
    bool GetNativeFieldData(TField* field, QByteArray& bytes);
    void SetRawFieldData(TField* field, const QByteArray& bytes, bool notNull);
    void SetNativeFieldData(TField* field, const QByteArray& bytes, bool notNull);

    // --- copying ---
    // Field defs: one per field of the other dataset, of the type this dataset stores it as.
    void AssignFields(TDataSet* dataSet);
    // Appends and posts the current row of the other dataset (fields matched by name).
    // Raises "Source dataset closed".
    void CopyRecord(TDataSet* dataSet);
    // Opens this dataset and copies every row of the other one; its position is kept.
    void CopyRecs(TDataSet* dataSet);

    TQNExpr& Expr() const { return *FExpr; }

    // --- what the store needs of its dataset ---
    int StoreFieldCount() const override { return FieldCount(); }
    TFieldType StoreFieldType(int field) const final;
    QString StoreFieldName(int field) const override;
    QString StoreKeyFieldNames() const override { return FKeyFieldNames; }
    int StoreRecordCount() override { return GetRecordCount(); }
    bool StoreRecordCountValid() override { return ValidRecordCount(); }
    int StoreBufferCount() const override { return BufferCount(); }

protected:
    // Closes from a destructor. Every class that overrides the posting or closing hooks calls
    // it from its own destructor, while its overrides still exist.
    void CloseOnDestroy();
    // --- record-buffer protocol ---
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) override;
    // Fetches until the active filter accepts a record.
    TGetResult GetFilteredRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck);
    // One fetch without the filter.
    TGetResult InternalGetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck);
    void InternalFirst() override { FCurRec = -1; }
    void InternalLast() override;
    void InternalInitRecord(TRecordBuffer* buffer) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer* buffer) override;
    void SetBookmarkFlag(TRecordBuffer* buffer, TBookmarkFlag flag) override;
    TBookmark GetBookmarkData(TRecordBuffer* buffer) override;
    void SetBookmarkData(TRecordBuffer* buffer, const TBookmark& data) override;
    // Raises "Bookmark not found" when the store finds no row for it.
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    void InternalSetToRecord(TRecordBuffer* buffer) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalAddRecord(TQNRecData* buffer, bool append);
    void InternalDelete() override;
    // Closes and reopens the cursor and returns to the row with the same key values.
    void InternalRefresh() override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoValue(int value) override;
    bool GetCanModify() override { return FCanModify && !FReadOnly; }
    void SetFilterText(const QString& value) override;
    void SetFilteredValue(bool value) override;
    void SetFilterOptionsValue(TFilterOptions value) override;
    void DoAfterPost() override;
    // Posts a pending edit before the dataset closes; when the post raises, the error
    // propagates and the dataset stays open with the edit kept.
    void DoBeforeClose() override;

    // Moves the cursor to the first row (the current one first) whose key fields match;
    // back where it was when none does. With resultFields, result receives their values
    // from the row found.
    bool InternalLocate(const QString& keyFields, const VariantArray& keyValues,
                        TLocateOptions options, const QString& resultFields = {},
                        Variant* result = nullptr);
    // Filter brackets: the outermost switches the dataset into the filter state while a
    // filter is active.
    void BeginFilter();
    void EndFilter();
    // Whether the filter accepts the record (every record without an active filter).
    bool FilterAccept(TRecordBuffer* buffer);
    void GetIdentifier(const QString& name, Variant& value);

    int FCurRec = -1;
    // The stored type of each field while open (StoreFieldType).
    std::vector<TFieldType> FStoreFieldTypes;
    std::unique_ptr<TQNDataSetData> FRecs;
    bool FCanModify = true;

private:
    // What the framework's buffer form of the field type is, from the record's stored value.
    bool ReadFieldBuffer(TQNRecData* rec, TField* field, QByteArray* buffer);
    void WriteFieldBuffer(TQNRecData* rec, TField* field, const QByteArray* buffer);
    void ReopenForFilter();
    // The stored row a buffer was read from.
    TQNRecData* StoredRowOf(TQNRecData* buffer);

    bool FInitialized = false;
    bool FReadOnly = false;
    QString FKeyFieldNames;
    QString FOriginKeyFieldNames;
    QString FFilterDateFormat;
    std::unique_ptr<TQNRecData> FOldBuffer;
    TQNRecData* FFilterBuffer = nullptr;
    std::unique_ptr<TQNExpr> FExpr;
    int FFilteringCount = 0;
    TDataSetState FFilterSaveState = dsInactive;
    VariantArray FPostedKeyValues;
    bool FHasPostedKeyValues = false;
};

// The source of CopyRecord / CopyRecs is closed.
inline constexpr const char* SourceDataSetClosed = "Source dataset closed";

// Installs the core's field classes as the process-wide defaults of the string, wide-string,
// memo, wide-memo, blob-like, date, time and date-time types, and creates the GUID and blob
// variant types. Runs once, when the application object is created and at the latest when
// the first core dataset is; later calls do nothing.
void RegisterCoreFieldClasses();
