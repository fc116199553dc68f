#include "quenta/core/QNMemData.h"

#include <cstring>

namespace {

bool ReadNumber(const TBookmark& data, quint32& number) {
    if (data.size() != 4)
        return false;
    std::memcpy(&number, data.constData(), 4);
    return true;
}

} // namespace

TBookmark TMemBookmarkData::GetBookmark() {
    return TBookmark(reinterpret_cast<const char*>(&FBookmarkData), 4);
}

void TMemBookmarkData::SetBookmarkData(const TBookmark& data) {
    quint32 number = 0;
    FBookmarkData = ReadNumber(data, number) ? number : 0;
}

void TMemBookmarkData::UpdateBookmark(int curRec) {
    TQNDataSetData* store = FRecData->DataSetData();
    TQNRecData* stored = store->GetItems(curRec);
    if (stored == nullptr)
        return;
    if (auto* bookmark = dynamic_cast<TMemBookmarkData*>(stored->BookmarkData()))
        FBookmarkData = bookmark->Number();
}

std::unique_ptr<TQNRecData> TQNMemDataSetData::CreateRecData(TQNRecDataClass recDataClass) {
    QN_ASSERT(recDataClass != nullptr);
    std::unique_ptr<TQNRecData> record = recDataClass(this, &MakeBookmarkData<TMemBookmarkData>);
    static_cast<TMemBookmarkData*>(record->BookmarkData())->SetNumber(++FLastBookmark);
    return record;
}

int TQNMemDataSetData::GetBookmarkIndex(const TBookmark& bookmark) {
    quint32 number = 0;
    if (!ReadNumber(bookmark, number) || number == 0)
        return -1;
    for (size_t i = 0; i < FList.size(); ++i)
        if (static_cast<TMemBookmarkData*>(FList[i]->BookmarkData())->Number() == number)
            return int(i);
    return -1;
}

bool TQNMemDataSetData::BookmarkValid(const TBookmark& bookmark) {
    return GetBookmarkIndex(bookmark) >= 0;
}

int TQNMemDataSetData::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
    if (bookmark1 == bookmark2)
        return 0;
    if (bookmark1.isEmpty())
        return -1;
    if (bookmark2.isEmpty())
        return 1;
    quint32 a = 0, b = 0;
    ReadNumber(bookmark1, a);
    ReadNumber(bookmark2, b);
    return a < b ? -1 : (a > b ? 1 : 0);
}
