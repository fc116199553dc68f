/*
 * Keeps the dataset's records as a list that owns them, and reads bookmarks as 4-byte record
 * numbers and orders them. It sorts the list by one field and remembers that field and the
 * direction.
 */
#include "quenta/core/QNListData.h"

#include <algorithm>
#include <cstring>

bool TQNListData::ReadBookmarkNumber(const TBookmark& bookmark, quint32& number) {
    if (bookmark.size() != 4)
        return false;
    // The number is copied in native byte order; a bookmark of any other size holds no number.
    std::memcpy(&number, bookmark.constData(), 4);
    return true;
}

int TQNListData::CompareNumberBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    if (bookmark1 == bookmark2)
        return 0;
    quint32 a = 0;
    quint32 b = 0;
    const bool okA = ReadBookmarkNumber(bookmark1, a);
    const bool okB = ReadBookmarkNumber(bookmark2, b);
    if (!okA || !okB)
        return int(okA) - int(okB);
    return a < b ? -1 : (a > b ? 1 : 0);
}

TQNRecData* TQNListData::GetItems(int index) {
    if (index < 0 || index >= int(FList.size()))
        return nullptr;
    return FList[size_t(index)].get();
}

void TQNListData::SetItems(int index, std::unique_ptr<TQNRecData> record) {
    QN_ASSERT(record != nullptr);
    QN_ASSERT(index >= 0 && index < int(FList.size()));
    FList[size_t(index)] = std::move(record);
}

void TQNListData::Delete(int index) {
    QN_ASSERT(index >= 0 && index < int(FList.size()));
    FList.erase(FList.begin() + index);
}

void TQNListData::Insert(int index, std::unique_ptr<TQNRecData> record) {
    QN_ASSERT(record != nullptr);
    QN_ASSERT(index >= 0 && index <= int(FList.size()));
    // An index equal to the size appends.
    FList.insert(FList.begin() + index, std::move(record));
}

void TQNListData::Sort(int field, bool ascending) {
    // A negative field leaves both the order and the remembered sort unchanged.
    if (field < 0)
        return;
    FSortField = field;
    FAscending = ascending;
    // The sort is stable, so records equal in the field keep their order. Descending tests c > 0
    // rather than negating, which keeps the comparison a strict ordering.
    std::stable_sort(FList.begin(), FList.end(), [field, ascending](const auto& a, const auto& b) {
        const int c = a->CompareTo(b.get(), field);
        return ascending ? c < 0 : c > 0;
    });
}
