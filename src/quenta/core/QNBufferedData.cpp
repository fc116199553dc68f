/*
 * Keeps a sliding window of a larger result's records in memory, plus two bookmark stores built on
 * it. When a row falls outside the window, BringInBuffer picks a new FOffset, sets the old records
 * aside as spares and asks the dataset to load that window. Held rows are then addressed as row
 * minus FOffset. Read-only bookmarks are row numbers; editable ones also carry the update count
 * and the record's key bytes, so they can be found again after rows move.
 */
#include "quenta/core/QNBufferedData.h"

#include <typeinfo>

#include "quenta/sql/QNQuoteTools.h"

#include "platform/db/FieldDefs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Native byte order, the form ReadU32 reads back.
QByteArray U32(quint32 value) {
    QByteArray raw(4, '\0');
    std::memcpy(raw.data(), &value, 4);
    return raw;
}

quint32 ReadU32(const QByteArray& bytes, int offset) {
    quint32 value = 0;
    std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

template <typename T>
int Compare(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// --- window ---

TQNBufferedData::TQNBufferedData(TQNStoreOwner* dataSet)
    : TQNListData(dataSet), FLimit(std::max(DataTuning().DataBufferSize, 1)) {}

void TQNBufferedData::SetOffset(int value) {
    if (value == FOffset)
        return;
    // Held records belong to the old offset, so they are dropped before it changes.
    Clear();
    FOffset = value;
}

void TQNBufferedData::SetLimit(int value) {
    value = std::max(value, 1);
    if (value == FLimit)
        return;
    Clear();
    FLimit = value;
}

int TQNBufferedData::GetCount() {
    return FDataSet->StoreRecordCount();
}

void TQNBufferedData::UpdateBufferCount() {
    // The window only grows, to at least twice the dataset's buffer count: 30 buffers give a limit
    // of 60 unless it is already larger. Held records stay.
    const int wanted = 2 * FDataSet->StoreBufferCount();
    if (wanted > FLimit)
        FLimit = wanted;
}

void TQNBufferedData::LoadRecords() {
    FDataSet->StoreLoadRecords(FOffset, FLimit);
}

void TQNBufferedData::ReverseHeld() {
    std::reverse(FList.begin(), FList.end());
    // Rows are renumbered from FOffset so each held record's bookmark matches its new position.
    for (int i = 0; i < BufferCount(); ++i)
        FList[size_t(i)]->UpdateBookmark(FOffset + i);
}

void TQNBufferedData::RenumberHeld(int value) {
    FOffset = value;
    for (int i = 0; i < BufferCount(); ++i)
        FList[size_t(i)]->UpdateBookmark(FOffset + i);
}

void TQNBufferedData::MoveHeld(int from, int to) {
    QN_ASSERT(from >= 0 && from < BufferCount() && to >= 0 && to < BufferCount());
    const auto first = FList.begin();
    // Moving from 1 to 3 turns a,b,c,d into a,c,d,b; only positions 1 to 3 change, so only they
    // are renumbered.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else if (to < from)
        std::rotate(first + to, first + from, first + from + 1);
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        FList[size_t(i)]->UpdateBookmark(FOffset + i);
}

bool TQNBufferedData::BringInBuffer(int row) {
    if (IndexInBuffer(row))
        return true;
    qint64 offset;
    if (FSmartBuffering) {
        // Reading forward fetches windows that start at the row, reading backward windows
        // that end at it.
        if (FOffset < row)
            FBackSteps = std::max(FBackSteps - 1, 0);
        else
            FBackSteps = std::min(FBackSteps + 1, MAX_BACK_STEPS);
        // With FLimit 100 and two back steps the offset is row minus 100, and the next clamp makes
        // it row minus 99, so the window ends at the row. With no back steps it starts at the row.
        offset = qint64(row) - qint64(FLimit) * FBackSteps / 2;
    } else {
        offset = qint64(row) - FLimit / 2;
    }
    // The clamps keep the row inside the window, the offset not negative, and the window below
    // MaxRowNumber.
    offset = std::max(offset, qint64(row) - FLimit + 1);
    offset = std::max<qint64>(offset, 0);
    offset = std::min<qint64>(offset, qint64(MaxRowNumber) - FLimit);
    // The held records are set aside before SetOffset clears them, so TakeRecords can hand them
    // out again during the load; with an unchanged offset nothing is cleared.
    if (offset != FOffset)
        FSpare = TQNListData::TakeRecords();
    SetOffset(int(offset));
    try {
        LoadRecords();
    } catch (...) {
        FSpare.clear();
        throw;
    }
    FSpare.clear(); // what the load did not fill again
    // Tells the dataset the highest row reached, which LastIndex falls back on while the count is
    // unknown.
    if (BufferCount() > 0)
        FDataSet->StoreRaiseLastRecNo(FOffset + BufferCount());
    return IndexInBuffer(row);
}

std::vector<std::unique_ptr<TQNRecData>> TQNBufferedData::TakeRecords() {
    // Returns the list's records followed by the spares from the last window change, or only the
    // spares when the list gave none; FSpare is left empty either way.
    std::vector<std::unique_ptr<TQNRecData>> taken = TQNListData::TakeRecords();
    if (taken.empty())
        taken.swap(FSpare);
    else
        taken.insert(taken.end(), std::make_move_iterator(FSpare.begin()),
                     std::make_move_iterator(FSpare.end()));
    FSpare.clear();
    // The next window is usually as long: its rows are appended without the list growing.
    FList.reserve(std::min(taken.size(), size_t(2) * size_t(FLimit)));
    return taken;
}

TQNRecData* TQNBufferedData::GetItemsCounted(int row, int count, bool countValid) {
    if (row >= 0 && IndexInBuffer(row)) {
        if (countValid && row >= count)
            return nullptr;
        // A held row of an SQL dataset whose count is still zero is not trusted and goes through
        // FetchItems instead.
        if (count != 0 || !FDataSet->StoreIsSQLDataSet())
            return FList[size_t(row - FOffset)].get();
    }
    return FetchItems(row);
}

TQNRecData* TQNBufferedData::GetItems(int row) {
    if (row >= 0 && IndexInBuffer(row)) {
        // Held (a move inside the window): the count asked once, as nothing is fetched
        // between the checks.
        const bool valid = FDataSet->StoreRecordCountValid();
        return TQNBufferedData::GetItemsCounted(row, FDataSet->StoreRecordCount(), valid);
    }
    return FetchItems(row);
}

TQNRecData* TQNBufferedData::FetchItems(int row) {
    if (row < 0)
        return nullptr;
    // Past the end of a result whose end is known there is nothing to fetch.
    if (FDataSet->StoreRecordCountValid() && row >= FDataSet->StoreRecordCount())
        return nullptr;
    if (!BringInBuffer(row))
        return nullptr;
    // An SQL dataset that still reports no rows after the load gets its whole result loaded from
    // row 0.
    if (FDataSet->StoreRecordCount() == 0 && FDataSet->StoreIsSQLDataSet()) {
        SetOffset(0);
        FDataSet->StoreLoadRecords(0, MaxRowNumber);
    }
    if (!IndexInBuffer(row))
        return nullptr;
    return FList[size_t(row - FOffset)].get();
}

void TQNBufferedData::SetItems(int row, std::unique_ptr<TQNRecData> record) {
    QN_ASSERT(BringInBuffer(row));
    TQNListData::SetItems(row - FOffset, std::move(record));
}

void TQNBufferedData::Delete(int row) {
    QN_ASSERT(BringInBuffer(row));
    TQNListData::Delete(row - FOffset);
}

void TQNBufferedData::StartWindowAtEnd() {
    // An offset of 200 holding 100 rows becomes 300 with nothing held.
    FOffset += BufferCount();
    Clear();
}

void TQNBufferedData::Insert(int row, std::unique_ptr<TQNRecData> record) {
    // Inserted rows can grow the list past the window; at twice FLimit the list is dropped and
    // reloaded around the row first.
    if (BufferCount() >= 2 * FLimit) {
        Clear();
        BringInBuffer(row);
    }
    TQNListData::Insert(row - FOffset, std::move(record));
}

bool TQNBufferedData::AllRecordsLoaded() {
    // True only when the window starts at row 0 and holds every counted row, so sorting the held
    // list sorts the whole result.
    return FOffset == 0 && FDataSet->StoreRecordCount() == BufferCount();
}

void TQNBufferedData::Sort(int field, bool ascending) {
    QN_ASSERT(AllRecordsLoaded());
    TQNListData::Sort(field, ascending);
}

int TQNBufferedData::LastIndex() {
    if (!FDataSet->StoreRecordCountValid()) {
        // Asking for a row beyond any result makes the dataset step through to the end, so
        // it learns the exact count; the last window is fetched when that row is read.
        BringInBuffer(MaxRowNumber - 1);
    }
    if (FDataSet->StoreRecordCountValid())
        return FDataSet->StoreRecordCount() - 1;
    // With the count still unknown, take the larger of the last row reached and the window's end,
    // minus one: last reached 250 and a window at 200 holding 100 give 299.
    return std::max(FDataSet->StoreLastRecNo(), FOffset + BufferCount()) - 1;
}

// --- read-only store ---

TBookmark TBufferedReadOnlyBookmarkData::GetBookmark() {
    return U32(FBookmarkData);
}

void TBufferedReadOnlyBookmarkData::SetBookmarkData(const TBookmark& data) {
    quint32 number = 0;
    // An unreadable bookmark leaves number 0, which GetBookmarkIndex rejects.
    FBookmarkData = TQNListData::ReadBookmarkNumber(data, number) ? number : 0;
}

std::unique_ptr<TQNRecData> TQNBufferedReadOnlyData::CreateRecData(TQNRecDataClass recDataClass) {
    QN_ASSERT(recDataClass != nullptr);
    return recDataClass(this, &MakeBookmarkData<TBufferedReadOnlyBookmarkData>);
}

int TQNBufferedReadOnlyData::Append(std::unique_ptr<TQNRecData> record) {
    TQNRecData* added = record.get();
    const int row = AppendToWindow(std::move(record));
    if (auto* bookmark = dynamic_cast<TBufferedReadOnlyBookmarkData*>(added->BookmarkData()))
        bookmark->SetNumber(quint32(row));
    return row;
}

int TQNBufferedReadOnlyData::GetBookmarkIndex(const TBookmark& bookmark) {
    quint32 number = 0;
    // Numbers are one-based, so 5 gives row 4; 0, an unreadable bookmark or a number past
    // MaxRowNumber gives -1.
    if (!ReadBookmarkNumber(bookmark, number) || number == 0 || number > quint32(MaxRowNumber))
        return -1;
    return int(number) - 1;
}

void TQNBufferedReadOnlyData::Delete(int) {
    DatabaseError(QStringLiteral("Dataset is read-only"));
}

bool TQNBufferedReadOnlyData::BookmarkValid(const TBookmark& bookmark) {
    quint32 number = 0;
    if (!ReadBookmarkNumber(bookmark, number))
        return false;
    const int count = FDataSet->StoreRecordCount();
    return number >= 1 && count >= 0 && number <= quint32(count);
}

int TQNBufferedReadOnlyData::CompareBookmarks(const TBookmark& bookmark1,
                                              const TBookmark& bookmark2) {
    return CompareNumberBookmarks(bookmark1, bookmark2);
}

// --- editable store ---

QByteArray EncodeBookmark(const TBookmarkRec& rec) {
    // Signature, update count, row number and key length take 4 bytes each, read back at offsets
    // 0, 4, 8 and 12, with the key from offset 16.
    return U32(BookmarkSignature) + U32(rec.UpdateCount) + U32(rec.RecNo) +
           U32(quint32(rec.Key.size())) + rec.Key;
}

bool DecodeBookmark(const TBookmark& bytes, TBookmarkRec& rec) {
    if (bytes.size() < 16 || ReadU32(bytes, 0) != BookmarkSignature)
        return false;
    const quint32 keyLength = ReadU32(bytes, 12);
    // An empty key, or one longer than the bytes after the header, is refused; bytes past the key
    // are ignored.
    if (keyLength == 0 || qint64(keyLength) > qint64(bytes.size()) - 16)
        return false;
    rec.Signature = BookmarkSignature;
    rec.UpdateCount = ReadU32(bytes, 4);
    rec.RecNo = ReadU32(bytes, 8);
    rec.Key = bytes.mid(16, int(keyLength));
    return true;
}

TBookmark TBufferedEditableBookmarkData::GetBookmark() {
    auto* store = dynamic_cast<TQNBufferedEditableData*>(RecData()->DataSetData());
    QN_ASSERT(store != nullptr);
    TBookmarkRec rec;
    rec.UpdateCount = store->UpdateCount();
    rec.RecNo = FRecNo;
    rec.Key = store->KeyOf(*RecData());
    return EncodeBookmark(rec);
}

void TBufferedEditableBookmarkData::SetBookmarkData(const TBookmark& data) {
    TBookmarkRec rec;
    // Only the row number is taken; an undecodable bookmark leaves FRecNo as it was.
    if (DecodeBookmark(data, rec))
        FRecNo = rec.RecNo;
}

std::unique_ptr<TQNRecData> TQNBufferedEditableData::CreateRecData(TQNRecDataClass recDataClass) {
    QN_ASSERT(recDataClass != nullptr);
    return recDataClass(this, &MakeBookmarkData<TBufferedEditableBookmarkData>);
}

int TQNBufferedEditableData::Append(std::unique_ptr<TQNRecData> record) {
    TQNRecData* added = record.get();
    const int row = AppendToWindow(std::move(record));
    // Runs for every loaded row: the usual exact class is told apart cheaply.
    TBookmarkData* data = added->BookmarkData();
    // typeid matches only the exact class, so a subclass still goes through dynamic_cast.
    auto* bookmark = data != nullptr && typeid(*data) == typeid(TBufferedEditableBookmarkData)
                         ? static_cast<TBufferedEditableBookmarkData*>(data)
                         : dynamic_cast<TBufferedEditableBookmarkData*>(data);
    if (bookmark != nullptr)
        bookmark->SetRecNo(quint32(row));
    return row;
}

void TQNBufferedEditableData::Insert(int row, std::unique_ptr<TQNRecData> record) {
    TQNRecData* added = record.get();
    TQNBufferedData::Insert(row, std::move(record));
    if (auto* bookmark = dynamic_cast<TBufferedEditableBookmarkData*>(added->BookmarkData()))
        bookmark->SetRecNo(quint32(row));
}

QByteArray TQNBufferedEditableData::KeyOf(const TQNRecData& record) {
    const QString names = FDataSet->StoreKeyFieldNames();
    // The key fields' indexes are looked up again only when the key field names change.
    if (names != FKeyNames) {
        FKeyNames = names;
        FKeyFields.clear();
        QStringList list;
        FieldsToList(names, list);
        for (const QString& name : list)
            FKeyFields.push_back(FDataSet->StoreFieldIndex(name));
    }
    QByteArray key = U32(BookmarkSignature);
    for (const int field : FKeyFields) {
        // Each key field adds 1 and its raw bytes, or 0 alone when out of range or without data: a
        // null first field and "ab" second give signature, 0, 1, a, b.
        if (field >= 0 && field < record.FieldCount() && record.GetHasData(field)) {
            key += '\1';
            key += record.GetRawData(field);
        } else {
            key += '\0';
        }
    }
    return key;
}

bool TQNBufferedEditableData::KeyMatches(int row, const QByteArray& key) {
    return row >= 0 && IndexInBuffer(row) && KeyOf(*FList[size_t(row - FOffset)]) == key;
}

int TQNBufferedEditableData::GetBookmarkIndex(const TBookmark& bookmark) {
    TBookmarkRec rec;
    int found = -1;
    if (!DecodeBookmark(bookmark, rec)) {
        found = -1;
    } else if (rec.UpdateCount == FUpdateCount) {
        // With the same update count rows have not moved, so the one-based row number is used
        // directly.
        found = rec.RecNo == 0 || rec.RecNo > quint32(MaxRowNumber) ? -1 : int(rec.RecNo) - 1;
    } else {
        // Rows moved since the bookmark was made: find it by its key, near the last find
        // first, then in the window, then through the whole result.
        if (FLastBookmarkIndex >= 0) {
            for (const int row :
                 {FLastBookmarkIndex, FLastBookmarkIndex + 1, FLastBookmarkIndex - 1})
                if (KeyMatches(row, rec.Key)) {
                    found = row;
                    break;
                }
        }
        for (int i = 0; found < 0 && i < BufferCount(); ++i)
            if (KeyOf(*FList[size_t(i)]) == rec.Key)
                found = FOffset + i;
        // GetItems may load window after window, so a key that is never found walks the whole
        // result; a row that cannot be read stops the search.
        for (int row = 0; found < 0 && row < GetCount(); ++row) {
            TQNRecData* record = GetItems(row);
            if (record == nullptr)
                break;
            if (KeyOf(*record) == rec.Key)
                found = row;
        }
    }
    // Kept even when -1, which skips the near-last search next time.
    FLastBookmarkIndex = found;
    return found;
}

bool TQNBufferedEditableData::BookmarkValid(const TBookmark& bookmark) {
    TBookmarkRec rec;
    return DecodeBookmark(bookmark, rec);
}

int TQNBufferedEditableData::CompareBookmarks(const TBookmark& bookmark1,
                                              const TBookmark& bookmark2) {
    if (bookmark1 == bookmark2)
        return 0;
    TBookmarkRec a;
    TBookmarkRec b;
    const bool okA = DecodeBookmark(bookmark1, a);
    const bool okB = DecodeBookmark(bookmark2, b);
    if (!okA || !okB)
        return int(okA) - int(okB);
    if (a.UpdateCount == b.UpdateCount)
        return Compare(a.RecNo, b.RecNo);
    // Keys that share a prefix differ in length: the shorter comes first.
    const int n = std::min(a.Key.size(), b.Key.size());
    const int c = std::memcmp(a.Key.constData(), b.Key.constData(), size_t(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return Compare(a.Key.size(), b.Key.size());
}
