#pragma once

// The store of an in-memory dataset: a list of records in which every record the store
// creates (stored rows and the dataset's buffers alike) carries a number no other record of
// the store has. A bookmark is that number (4 bytes), so it finds its row wherever inserts,
// deletes and sorting moved it, and stops being valid when the row is deleted.
// Used on the user-interface thread only.

#include "quenta/core/QNListData.h"

class TMemBookmarkData : public TBookmarkData {
public:
    using TBookmarkData::TBookmarkData;

    // The number as 4 bytes (little-endian).
    TBookmark GetBookmark() override;
    // Takes the number of a bookmark (0 for anything that is not 4 bytes).
    void SetBookmarkData(const TBookmark& data) override;
    int GetBookmarkSize() const override { return 4; }
    // Takes the number of the stored record at that position.
    void UpdateBookmark(int curRec) override;

    quint32 Number() const { return FBookmarkData; }
    void SetNumber(quint32 value) { FBookmarkData = value; }
    void Reset() override { FBookmarkData = 0; }

private:
    quint32 FBookmarkData = 0;
};

class TQNMemDataSetData : public TQNListData {
public:
    using TQNListData::TQNListData;

    // A new record numbered with the next value of the store's counter.
    std::unique_ptr<TQNRecData> CreateRecData(TQNRecDataClass recDataClass) override;
    // The position of the stored record with the bookmark's number; -1 when none.
    int GetBookmarkIndex(const TBookmark& bookmark) override;
    int GetBookmarkSize() override { return 4; }
    bool BookmarkValid(const TBookmark& bookmark) override;
    // Empty before every bookmark; otherwise the numbers compared unsigned.
    int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;
    bool AllRecordsLoaded() override { return true; }

    quint32 LastBookmark() const { return FLastBookmark; }

private:
    quint32 FLastBookmark = 0;
};
