#include "StoreOwnerFake.h"

#include <gtest/gtest.h>

namespace {

// A simulated SQL result of `total` rows with the row number in field ID.
template <typename Store>
struct Result {
    explicit Result(int total, int limit = 512, bool smart = true) {
        owner.fields = {{"ID", ftLargeint}, {"NAME", ftWideString}};
        owner.keyFieldNames = QStringLiteral("ID");
        owner.sql = true;
        owner.total = total;
        store = std::make_unique<Store>(&owner);
        owner.store = store.get();
        store->SetLimit(limit);
        store->SetSmartBuffering(smart);
    }
    // The window the last fetch asked for, as "first-last".
    QString Window() const {
        return QStringLiteral("%1-%2")
            .arg(store->Offset())
            .arg(store->Offset() + store->BufferCount() - 1);
    }
    qint64 IdAt(int row) {
        TQNRecData* r = store->GetItems(row);
        return r ? RawToInt64(r->GetRawData(0)) : -1;
    }
    StoreOwnerFake owner;
    std::unique_ptr<Store> store;
};

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

// --- windows ---

TEST(BufferedWindow, SmartBufferingFetchesForwardFromTheRowAndBackwardUpToIt) {
    Result<TQNBufferedReadOnlyData> r(5000);
    EXPECT_EQ(r.store->Limit(), 512);
    const struct {
        int row;
        const char* window;
        int backSteps;
    } steps[] = {
        {1000, "1000-1511", 0}, // forward from a fresh window
        {1200, "1000-1511", 0}, // held: no fetch
        {999, "743-1254", 1},   // one back step
        {700, "189-700", 2},    // two back steps: the window ends at the row
        {100, "0-511", 2},      // never before row 0
        {3000, "2744-3255", 1}, // forward again: one back step is undone
        {4990, "4990-4999", 0}, // the end of the result
    };
    for (const auto& s : steps) {
        EXPECT_EQ(r.IdAt(s.row), s.row + 1) << s.row;
        EXPECT_EQ(r.Window(), QLatin1String(s.window)) << s.row;
        EXPECT_EQ(r.store->BackSteps(), s.backSteps) << s.row;
    }
    EXPECT_EQ(r.owner.loads.size(), 6u);
}

TEST(BufferedWindow, WithoutSmartBufferingTheRowSitsInTheMiddle) {
    Result<TQNBufferedReadOnlyData> r(5000, 512, false);
    EXPECT_EQ(r.IdAt(1000), 1001);
    EXPECT_EQ(r.Window(), QStringLiteral("744-1255"));
    EXPECT_EQ(r.IdAt(999), 1000); // held
    EXPECT_EQ(r.IdAt(100), 101);
    EXPECT_EQ(r.Window(), QStringLiteral("0-511"));
    EXPECT_EQ(r.store->BackSteps(), 0);
}

TEST(BufferedWindow, RecordCountIsAnEstimateUntilTheEndIsFetched) {
    Result<TQNBufferedReadOnlyData> r(1500);
    r.store->LoadRecords(); // the first window, as the dataset fetches it on open
    EXPECT_EQ(r.store->GetCount(), 1024);
    EXPECT_FALSE(r.store->AllRecordsLoaded());
    EXPECT_EQ(r.IdAt(1499), 1500);
    EXPECT_EQ(r.store->GetCount(), 1500);
}

TEST(BufferedWindow, LastRowOfAPartlyFetchedResultIsTheLastRowNotEndOfData) {
    Result<TQNBufferedReadOnlyData> r(1300);
    r.store->LoadRecords();
    ASSERT_FALSE(r.owner.StoreRecordCountValid());
    const int last = r.store->LastIndex();
    EXPECT_EQ(last, 1299);
    EXPECT_TRUE(r.owner.StoreRecordCountValid());
    EXPECT_EQ(r.IdAt(last), 1300);
    EXPECT_EQ(r.Window(), QStringLiteral("1043-1299"));
    // Beyond the known end nothing is fetched again.
    const size_t loads = r.owner.loads.size();
    EXPECT_EQ(r.store->GetItems(MaxRowNumber - 1), nullptr);
    EXPECT_EQ(r.store->GetItems(1300), nullptr);
    EXPECT_EQ(r.store->GetItems(-1), nullptr);
    EXPECT_EQ(r.owner.loads.size(), loads);

    Result<TQNBufferedReadOnlyData> empty(0);
    empty.store->LoadRecords();
    EXPECT_EQ(empty.store->LastIndex(), -1);
}

TEST(BufferedWindow, LimitFollowsTheFrameworkBuffersAndAppendsKeepRowNumbers) {
    Result<TQNBufferedEditableData> r(10, 4);
    r.owner.bufferCount = 3;
    r.store->UpdateBufferCount();
    EXPECT_EQ(r.store->Limit(), 6);
    r.owner.bufferCount = 2;
    r.store->UpdateBufferCount();
    EXPECT_EQ(r.store->Limit(), 6); // never lowered
    r.store->SetLimit(2);
    r.store->SetOffset(8);
    r.store->LoadRecords();
    EXPECT_EQ(r.Window(), QStringLiteral("8-9"));
    // Two windows' worth held: the next append starts a new window at its own row.
    r.store->Append(r.store->CreateRecData(&MakeRecData<TQNRecData>));
    r.store->Append(r.store->CreateRecData(&MakeRecData<TQNRecData>));
    EXPECT_EQ(r.store->BufferCount(), 4);
    EXPECT_EQ(r.store->Append(r.store->CreateRecData(&MakeRecData<TQNRecData>)), 13);
    EXPECT_EQ(r.store->Offset(), 12);
    EXPECT_EQ(r.store->BufferCount(), 1);
}

TEST(BufferedWindow, SortOnlyWhenEveryRowIsHeld) {
    Result<TQNBufferedReadOnlyData> partial(100, 10);
    partial.store->LoadRecords();
    EXPECT_FALSE(partial.store->Sortable());
    EXPECT_THROW(partial.store->Sort(0, false), EAssertionFailed);

    Result<TQNBufferedReadOnlyData> whole(5, 10);
    whole.store->LoadRecords();
    EXPECT_TRUE(whole.store->Sortable());
    whole.store->Sort(0, false);
    EXPECT_EQ(whole.IdAt(0), 5);
    EXPECT_EQ(whole.IdAt(4), 1);
}

// --- read-only bookmarks ---

TEST(ReadOnlyBookmarks, FourBytesOfTheRowNumber) {
    Result<TQNBufferedReadOnlyData> r(400);
    r.store->LoadRecords();
    TQNRecData* rec = r.store->GetItems(299);
    ASSERT_NE(rec, nullptr);
    const TBookmark row300 = rec->BookmarkData()->GetBookmark();
    EXPECT_EQ(row300, Hex("2c010000"));
    EXPECT_EQ(r.store->GetBookmarkSize(), 4);
    EXPECT_EQ(r.store->GetBookmarkIndex(row300), 299);
    EXPECT_TRUE(r.store->BookmarkValid(row300));
    const TBookmark row2 = Hex("02000000");
    EXPECT_GT(r.store->CompareBookmarks(row300, row2), 0);
    EXPECT_LT(r.store->CompareBookmarks(row2, row300), 0);
    EXPECT_EQ(r.store->CompareBookmarks(row300, Hex("2c010000")), 0);
    EXPECT_LT(r.store->CompareBookmarks({}, row2), 0);
    EXPECT_GT(r.store->CompareBookmarks(row2, {}), 0);
    // Compared unsigned: the high bit set is the larger number.
    EXPECT_GT(r.store->CompareBookmarks(Hex("00000080"), row2), 0);

    // A buffer filled from stored row 41 takes its number.
    auto buffer = r.store->CreateRecData(&MakeRecData<TQNRecData>);
    buffer->UpdateBookmark(41);
    EXPECT_EQ(buffer->BookmarkData()->GetBookmark(), Hex("2a000000"));
    buffer->BookmarkData()->SetBookmarkData(Hex("07000000"));
    EXPECT_EQ(buffer->BookmarkData()->GetBookmark(), Hex("07000000"));

    // Invalid forms.
    for (const QByteArray& bad : {Hex("00000000"), Hex("2c0100"), Hex("2c01000000"), Hex("")})
        EXPECT_FALSE(r.store->BookmarkValid(bad)) << bad.toHex().data();
    EXPECT_FALSE(r.store->BookmarkValid(Hex("91010000"))); // 401 of a 400-row result
    EXPECT_EQ(r.store->GetBookmarkIndex(Hex("2c0100")), -1);
    EXPECT_EQ(r.store->GetBookmarkIndex(Hex("00000000")), -1);

    try {
        r.store->Delete(0);
        FAIL() << "deleted from a read-only result";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dataset is read-only"));
    }
}

// --- editable bookmarks ---

TEST(EditableBookmarks, LayoutCarriesUpdateCountRowNumberAndKey) {
    Result<TQNBufferedEditableData> r(20);
    r.owner.keyFieldNames = QStringLiteral("ID; NAME");
    r.store->LoadRecords();
    TQNRecData* rec = r.store->GetItems(4); // ID 5, NAME null
    const TBookmark bookmark = rec->BookmarkData()->GetBookmark();
    const QByteArray key = Hex("e6a43d08") + Hex("01") + Int64ToRaw(5) + Hex("00");
    EXPECT_EQ(bookmark,
              Hex("e6a43d08") + Hex("00000000") + Hex("05000000") + Hex("0e000000") + key);
    EXPECT_EQ(r.store->KeyOf(*rec), key);
    EXPECT_EQ(r.store->GetBookmarkSize(), 4);
    TBookmarkRec decoded;
    ASSERT_TRUE(DecodeBookmark(bookmark, decoded));
    EXPECT_EQ(decoded.RecNo, 5u);
    EXPECT_EQ(decoded.Key, key);
    EXPECT_EQ(EncodeBookmark(decoded), bookmark);
    EXPECT_EQ(r.store->GetBookmarkIndex(bookmark), 4);

    // Invalid forms: short, wrong signature, no key, key beyond the bytes.
    QByteArray wrongSignature = bookmark;
    wrongSignature[0] = '\0';
    QByteArray noKey = bookmark.left(16);
    noKey[12] = '\0';
    QByteArray overlong = bookmark;
    overlong[12] = '\x0f';
    QByteArray hugeKey = bookmark;
    hugeKey[15] = '\xff';
    for (const QByteArray& bad :
         {bookmark.left(15), wrongSignature, noKey, overlong, hugeKey, QByteArray()}) {
        EXPECT_FALSE(r.store->BookmarkValid(bad)) << bad.toHex().data();
        EXPECT_EQ(r.store->GetBookmarkIndex(bad), -1);
        EXPECT_FALSE(DecodeBookmark(bad, decoded));
    }
    // Extra bytes after the key are ignored.
    EXPECT_TRUE(r.store->BookmarkValid(bookmark + "tail"));

    // A record buffer takes the row number of a decoded bookmark.
    auto buffer = r.store->CreateRecData(&MakeRecData<TQNRecData>);
    buffer->BookmarkData()->SetBookmarkData(bookmark);
    EXPECT_EQ(static_cast<TBufferedEditableBookmarkData*>(buffer->BookmarkData())->RecNo(), 5u);
    buffer->UpdateBookmark(9);
    EXPECT_EQ(static_cast<TBufferedEditableBookmarkData*>(buffer->BookmarkData())->RecNo(), 10u);
}

TEST(EditableBookmarks, AfterAPostAnEarlierBookmarkIsFoundByItsKey) {
    Result<TQNBufferedEditableData> r(3000, 100);
    r.store->LoadRecords();
    const TBookmark of50 = r.store->GetItems(49)->BookmarkData()->GetBookmark();
    const TBookmark of2500 = [&] {
        const TBookmark b = r.store->GetItems(2499)->BookmarkData()->GetBookmark();
        r.store->GetItems(0); // back to the first window
        return b;
    }();

    // Posting an insert before it moves the row; the update count changes.
    auto inserted = r.store->CreateRecData(&MakeRecData<TQNRecData>);
    inserted->SetRawData(0, Int64ToRaw(-1));
    inserted->SetHasData(0, true);
    r.store->Insert(10, std::move(inserted));
    r.store->RecordUpdated();
    EXPECT_EQ(r.store->UpdateCount(), 1u);
    EXPECT_EQ(r.store->GetBookmarkIndex(of50), 50);
    EXPECT_EQ(r.store->LastBookmarkIndex(), 50);
    // Outside the window: found by fetching windows through the result.
    EXPECT_EQ(r.store->GetBookmarkIndex(of2500), 2499);
    // A key that no row has any more.
    TBookmarkRec gone;
    ASSERT_TRUE(DecodeBookmark(of50, gone));
    gone.Key = r.store->KeyOf(*r.store->GetItems(0));
    gone.Key.chop(8);
    gone.Key += Int64ToRaw(99999);
    EXPECT_EQ(r.store->GetBookmarkIndex(EncodeBookmark(gone)), -1);
    EXPECT_EQ(r.store->LastBookmarkIndex(), -1);
}

TEST(EditableBookmarks, ComparedByRowNumberThenByKey) {
    Result<TQNBufferedEditableData> r(50);
    r.store->LoadRecords();
    const TBookmark b3 = r.store->GetItems(2)->BookmarkData()->GetBookmark();
    const TBookmark b7 = r.store->GetItems(6)->BookmarkData()->GetBookmark();
    EXPECT_LT(r.store->CompareBookmarks(b3, b7), 0);
    EXPECT_GT(r.store->CompareBookmarks(b7, b3), 0);
    EXPECT_EQ(r.store->CompareBookmarks(b3, b3), 0);
    EXPECT_LT(r.store->CompareBookmarks({}, b3), 0);
    EXPECT_GT(r.store->CompareBookmarks(b3, QByteArray("junk")), 0);

    // Made under different update counts: the keys decide (the first differing byte of the
    // little-endian IDs 3 and 7).
    r.store->RecordUpdated();
    const TBookmark b7later = r.store->GetItems(6)->BookmarkData()->GetBookmark();
    EXPECT_NE(b7later, b7);
    EXPECT_LT(r.store->CompareBookmarks(b3, b7later), 0);
    EXPECT_EQ(r.store->CompareBookmarks(b7, b7later), 0);
    EXPECT_EQ(r.store->GetBookmarkIndex(b7), 6);

    // Keys where one is a prefix of the other are not the same row: the shorter comes first.
    const auto bookmark = [](quint32 updates, const QByteArray& key) {
        TBookmarkRec rec;
        rec.UpdateCount = updates;
        rec.RecNo = 1;
        rec.Key = key;
        return EncodeBookmark(rec);
    };
    const TBookmark shortKey = bookmark(0, Hex("e6a43d080161"));
    const TBookmark longKey = bookmark(1, Hex("e6a43d08016162"));
    EXPECT_LT(r.store->CompareBookmarks(shortKey, longKey), 0);
    EXPECT_GT(r.store->CompareBookmarks(longKey, shortKey), 0);
}

TEST(EditableBookmarks, DeleteAndSetItemsWorkOnResultRows) {
    Result<TQNBufferedEditableData> r(30, 10);
    EXPECT_EQ(r.IdAt(25), 26);
    r.store->Delete(25);
    EXPECT_EQ(r.IdAt(25), 27);
    auto replacement = r.store->CreateRecData(&MakeRecData<TQNRecData>);
    replacement->SetRawData(0, Int64ToRaw(1000));
    replacement->SetHasData(0, true);
    r.store->SetItems(2, std::move(replacement)); // fetches the window of row 2 first
    EXPECT_EQ(r.IdAt(2), 1000);
    EXPECT_EQ(r.IdAt(1), 2);
}
