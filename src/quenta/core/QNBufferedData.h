#pragma once

// The windowed stores of SQL results: a window of at most Limit rows of the result is held
// (up to twice that after appends) and fetched again from the dataset when a row outside it
// is needed. The read-only store makes 4-byte bookmarks (the 1-based row number); the
// editable store makes bookmarks that also carry the row's key, so a bookmark made before a
// post or delete still finds its row after rows moved. Used on the user-interface thread
// only.

#include "quenta/core/QNListData.h"
#include "quenta/core/QNTuning.h"

#include <limits>

inline constexpr int MAX_BACK_STEPS = 2;
inline constexpr quint32 BookmarkSignature = 0x083DA4E6;
inline constexpr int MaxRowNumber = std::numeric_limits<qint32>::max();

class TQNBufferedData : public TQNListData {
public:
    explicit TQNBufferedData(TQNStoreOwner* dataSet);

    // The record at a result row, fetching the window around it when needed; null when the
    // result has no such row.
    TQNRecData* GetItems(int row) override;
    TQNRecData* GetItemsCounted(int row, int count, bool countValid) override;
    void SetItems(int row, std::unique_ptr<TQNRecData> record) override;
    // The dataset's record count.
    int GetCount() override;
    // Raises the limit to twice the framework's record buffers when that is larger.
    void UpdateBufferCount() override;
    void Delete(int row) override;
    // Returns the 1-based row number of the appended record.
    int Append(std::unique_ptr<TQNRecData> record) override {
        return AppendToWindow(std::move(record));
    }
    void Insert(int row, std::unique_ptr<TQNRecData> record) override;
    // Whether the window holds every row of the result.
    bool AllRecordsLoaded() override;
    bool Sortable() override { return AllRecordsLoaded(); }
    // Asserts that every row is held.
    void Sort(int field, bool ascending) override;
    int LastIndex() override;
    // The held records and those of the window just left (while the next one loads).
    std::vector<std::unique_ptr<TQNRecData>> TakeRecords() override;

    int Offset() const { return FOffset; }
    void SetOffset(int value);
    int Limit() const { return FLimit; }
    void SetLimit(int value);
    bool SmartBuffering() const { return FSmartBuffering; }
    void SetSmartBuffering(bool value) { FSmartBuffering = value; }
    int BackSteps() const { return FBackSteps; }
    // Rows held.
    int BufferCount() const { return int(FList.size()); }
    bool IndexInBuffer(int row) const { return FOffset <= row && row < FOffset + BufferCount(); }
    // Fetches a window holding the row unless it is held; true when it is held afterwards.
    bool BringInBuffer(int row);
    // Asks the dataset for the rows of the current window.
    void LoadRecords();
    // A held record by its place in the window (0 first), without fetching; null outside.
    TQNRecData* HeldRecord(int i) const {
        return i >= 0 && i < BufferCount() ? FList[size_t(i)].get() : nullptr;
    }
    // Puts the held records in the opposite order (a window read backwards) and numbers
    // their bookmarks by their new places.
    void ReverseHeld();
    // The held records keep their places in the window, which now starts at value (rows
    // numbered afresh); their bookmarks follow.
    void RenumberHeld(int value);
    // Moves a held record from one place in the window to another, the records between
    // making room, and numbers their bookmarks by their new places.
    void MoveHeld(int from, int to);

protected:
    // GetItems past the held records: the window around the row fetched, or null when the
    // result has no such row.
    TQNRecData* FetchItems(int row);
    int AppendToWindow(std::unique_ptr<TQNRecData> record) {
        if (BufferCount() >= 2 * FLimit)
            StartWindowAtEnd();
        return FOffset + AppendRecord(std::move(record));
    }
    // Starts a new window at the next appended row, so its row number stays true.
    void StartWindowAtEnd();

    int FOffset = 0;
    int FLimit;
    bool FSmartBuffering = false;
    int FBackSteps = 0;
    // The records of the window being replaced, kept for the loader to fill again.
    std::vector<std::unique_ptr<TQNRecData>> FSpare;
};

class TBufferedBookmarkData : public TBookmarkData {
public:
    using TBookmarkData::TBookmarkData;
    int GetBookmarkSize() const override { return 4; }
};

class TBufferedReadOnlyBookmarkData : public TBufferedBookmarkData {
public:
    using TBufferedBookmarkData::TBufferedBookmarkData;
    void UpdateBookmark(int curRec) override { FBookmarkData = quint32(curRec + 1); }
    TBookmark GetBookmark() override;
    void SetBookmarkData(const TBookmark& data) override;
    quint32 Number() const { return FBookmarkData; }
    void SetNumber(quint32 value) { FBookmarkData = value; }
    void Reset() override { FBookmarkData = 0; }

private:
    quint32 FBookmarkData = 0;
};

class TQNBufferedReadOnlyData : public TQNBufferedData {
public:
    using TQNBufferedData::TQNBufferedData;
    std::unique_ptr<TQNRecData> CreateRecData(TQNRecDataClass recDataClass) override;
    int Append(std::unique_ptr<TQNRecData> record) override;
    int GetBookmarkIndex(const TBookmark& bookmark) override;
    // Raises "Dataset is read-only".
    void Delete(int row) override;
    int GetBookmarkSize() override { return 4; }
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;
};

// A decoded bookmark of the editable store.
struct TBookmarkRec {
    quint32 Signature = 0;
    quint32 UpdateCount = 0;
    quint32 RecNo = 0; // 1-based
    QByteArray Key;
};

// Bytes: signature, update count, row number, key length n (4 bytes each), then n key bytes.
QByteArray EncodeBookmark(const TBookmarkRec& rec);
// False (rec untouched) unless the bytes hold the signature and a key of length above 0.
bool DecodeBookmark(const TBookmark& bytes, TBookmarkRec& rec);

class TBufferedEditableBookmarkData : public TBufferedBookmarkData {
public:
    using TBufferedBookmarkData::TBufferedBookmarkData;
    void UpdateBookmark(int curRec) override { FRecNo = quint32(curRec + 1); }
    // Rebuilt from the record's key and the store's update count each time: no bytes are
    // kept per record, as every row of a window holds one of these.
    TBookmark GetBookmark() override;
    // Takes the row number of a bookmark of this store; other bytes are ignored.
    void SetBookmarkData(const TBookmark& data) override;
    quint32 RecNo() const { return FRecNo; }
    void SetRecNo(quint32 value) { FRecNo = value; }
    void Reset() override { FRecNo = 0; }

private:
    quint32 FRecNo = 0;
};

class TQNBufferedEditableData : public TQNBufferedData {
public:
    using TQNBufferedData::TQNBufferedData;
    std::unique_ptr<TQNRecData> CreateRecData(TQNRecDataClass recDataClass) override;
    int Append(std::unique_ptr<TQNRecData> record) override;
    void Insert(int row, std::unique_ptr<TQNRecData> record) override;
    void RecordUpdated() override { ++FUpdateCount; }
    int GetBookmarkIndex(const TBookmark& bookmark) override;
    int GetBookmarkSize() override { return 4; }
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;

    quint32 UpdateCount() const { return FUpdateCount; }
    int LastBookmarkIndex() const { return FLastBookmarkIndex; }
    // The key bytes of a record: the signature, then per key field 1 and its raw bytes, or
    // 0 for null.
    QByteArray KeyOf(const TQNRecData& record);

private:
    bool KeyMatches(int row, const QByteArray& key);

    quint32 FUpdateCount = 0;
    int FLastBookmarkIndex = -1;
    QString FKeyNames;
    std::vector<int> FKeyFields;
};
