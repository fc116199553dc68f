#pragma once

// A store that keeps its records in a list (the in-memory dataset's store and the window of
// an SQL result derive from it). Used on the user-interface thread only.

#include "quenta/core/QNData.h"

#include <utility>

class TQNListData : public TQNDataSetData {
public:
    using TQNDataSetData::TQNDataSetData;

    TQNRecData* GetItems(int index) override;
    // Asserts a record is given; the record replaces (and frees) the one at index.
    void SetItems(int index, std::unique_ptr<TQNRecData> record) override;
    int GetCount() override { return int(FList.size()); }
    void Clear() override { FList.clear(); }
    std::vector<std::unique_ptr<TQNRecData>> TakeRecords() override {
        return std::exchange(FList, {});
    }
    void Delete(int index) override;
    // Adds at the end; returns the list count afterwards (the 1-based position).
    int Append(std::unique_ptr<TQNRecData> record) override {
        return AppendRecord(std::move(record));
    }
    void Insert(int index, std::unique_ptr<TQNRecData> record) override;
    bool Sortable() override { return false; }
    // Sorts the records by one field (nothing without a field, i.e. field < 0).
    virtual void Sort(int field, bool ascending);
    int SortField() const { return FSortField; }
    bool Ascending() const { return FAscending; }

    // The row number of a 4-byte bookmark; false for any other length.
    static bool ReadBookmarkNumber(const TBookmark& bookmark, quint32& number);
    // Orders two row-number bookmarks: an empty or malformed one comes first.
    static int CompareNumberBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

protected:
    // Append without the virtual call, for the stores built on this one (a loaded window
    // appends every row).
    int AppendRecord(std::unique_ptr<TQNRecData> record) {
        QN_ASSERT(record != nullptr);
        FList.push_back(std::move(record));
        return int(FList.size());
    }

    std::vector<std::unique_ptr<TQNRecData>> FList;
    int FSortField = -1;
    bool FAscending = true;
};
