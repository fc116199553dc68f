/*
 * Implements the bookmarks of the in-memory store. Each record takes the next value of the store's
 * counter when it is created, a bookmark carries that number as four raw bytes, and a bookmark is
 * turned back into a position by scanning the list for the record holding the number.
 */
#include "quenta/core/QNMemData.h"

#include <cstring>

TBookmark TMemBookmarkData::GetBookmark() {
    // The four bytes are the quint32 as it lies in memory; SetBookmarkData and ReadBookmarkNumber
    // read the same four bytes back.
    return TBookmark(reinterpret_cast<const char*>(&FBookmarkData), 4);
}

void TMemBookmarkData::SetBookmarkData(const TBookmark& data) {
    quint32 number = 0;
    // A bookmark of any other length leaves 0, the number no record is given, so GetBookmarkIndex
    // finds nothing for it.
    FBookmarkData = TQNListData::ReadBookmarkNumber(data, number) ? number : 0;
}

void TMemBookmarkData::UpdateBookmark(int curRec) {
    TQNDataSetData* store = RecData()->DataSetData();
    TQNRecData* stored = store->GetItems(curRec);
    if (stored == nullptr)
        return;
    // Records whose bookmark data is of another class leave this number unchanged.
    if (auto* bookmark = dynamic_cast<TMemBookmarkData*>(stored->BookmarkData()))
        FBookmarkData = bookmark->Number();
}

std::unique_ptr<TQNRecData> TQNMemDataSetData::CreateRecData(TQNRecDataClass recDataClass) {
    QN_ASSERT(recDataClass != nullptr);
    std::unique_ptr<TQNRecData> record = recDataClass(this, &MakeBookmarkData<TMemBookmarkData>);
    // Pre-increment starting from 0 gives the first record 1, so 0 can mean "no row".
    static_cast<TMemBookmarkData*>(record->BookmarkData())->SetNumber(++FLastBookmark);
    return record;
}

int TQNMemDataSetData::GetBookmarkIndex(const TBookmark& bookmark) {
    quint32 number = 0;
    // Number 0 is rejected up front, so a reset buffer never matches a record.
    if (!ReadBookmarkNumber(bookmark, number) || number == 0)
        return -1;
    // Linear scan: positions change with inserts, deletes and sorting, the numbers do not.
    for (size_t i = 0; i < FList.size(); ++i)
        if (static_cast<TMemBookmarkData*>(FList[i]->BookmarkData())->Number() == number)
            return int(i);
    return -1;
}

bool TQNMemDataSetData::BookmarkValid(const TBookmark& bookmark) {
    return GetBookmarkIndex(bookmark) >= 0;
}

int TQNMemDataSetData::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    return CompareNumberBookmarks(bookmark1, bookmark2);
}
