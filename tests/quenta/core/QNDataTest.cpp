/*
 * Exercises the record and store layer underneath the datasets: the raw byte forms of field
 * values, how a TQNRecData keeps values and flags, the list store, the process-wide blob cache and
 * the name-value container. StoreOwnerFake supplies the field list and switches such as
 * canReloadBlobs. ListStore turns TQNListData into a store that can create records and ignores
 * bookmarks. Each record test builds records through that store, sets them field by field or
 * through TQNRecData::TRowWriter, and checks that every read form (raw bytes, GetField, compare,
 * copy, stream) agrees. The blob cache is shared by every record, so BlobCacheTest sets a small
 * limit in SetUp and restores the default in TearDown, and the tests measure differences from
 * TotalSize rather than absolute figures.
 */
#include "StoreOwnerFake.h"

#include "quenta/core/QNListData.h"
#include "quenta/core/QNTypes.h"

#include <QBuffer>
#include <QStringDecoder>

#include <bit>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// A list store with a record factory (the in-memory store's bookmark class is not ours).
class ListStore : public TQNListData {
public:
    using TQNListData::TQNListData;
    // Records need a bookmark data object to be built, so this one is inert: it has no bytes and a
    // size of 0.
    class Bookmark : public TBookmarkData {
    public:
        using TBookmarkData::TBookmarkData;
        TBookmark GetBookmark() override { return {}; }
        void SetBookmarkData(const TBookmark&) override {}
        int GetBookmarkSize() const override { return 0; }
    };
    // Hands the record factory a bookmark factory; each record then owns a Bookmark whose RecData
    // points back at it, which BookmarksLeadBackToTheirRecords checks.
    std::unique_ptr<TQNRecData> CreateRecData(TQNRecDataClass recDataClass) override {
        return recDataClass(this, &MakeBookmarkData<Bookmark>);
    }
    int GetBookmarkIndex(const TBookmark&) override { return -1; }
    bool AllRecordsLoaded() override { return true; }
    int GetBookmarkSize() override { return 0; }
    bool BookmarkValid(const TBookmark&) override { return false; }
    int CompareBookmarks(const TBookmark&, const TBookmark&) override { return 0; }
    // Shorthand used throughout for a plain TQNRecData laid out by the owner's fields.
    std::unique_ptr<TQNRecData> New() { return CreateRecData(&MakeRecData<TQNRecData>); }
};

// Every supported type, one field each, named after the type.
StoreOwnerFake AllTypesOwner() {
    // Holds the fourteen types in this order, so a field's index is its position in the list.
    // RowsAppendedInFieldOrderMatchRowsSetFieldByField depends on that order, and the fourteen
    // matches the supported-type count checked below.
    StoreOwnerFake owner;
    for (TFieldType t : {ftString, ftBoolean, ftFloat, ftCurrency, ftDate, ftTime, ftDateTime,
                         ftBlob, ftMemo, ftGraphic, ftWideString, ftLargeint, ftGuid, ftWideMemo})
        owner.fields.push_back({FieldTypeName(t), t});
    return owner;
}

// Works because AllTypesOwner names each field after its type; every type appears once.
int FieldOf(const StoreOwnerFake& owner, TFieldType type) {
    return owner.StoreFieldIndex(FieldTypeName(type));
}

} // namespace

// --- raw forms ---

TEST(RawForms, ValuesOfUnexpectedLengthReadAsZero) {
    // Up to eight bytes are read low byte first and zero-extended: 01 + 02*256 + 03*65536 =
    // 197121. Nine bytes are too long and read as 0.
    EXPECT_EQ(RawToInt64(Hex("010203")), 197121);
    EXPECT_EQ(RawToInt64(Hex("ffffffffffffffff")), -1);
    EXPECT_EQ(RawToInt64(Hex("010203040506070809")), 0);
    EXPECT_EQ(RawToInt64({}), 0);
    EXPECT_TRUE(RawToBool(Hex("01")));
    // Only a single byte counts as a boolean; a two-byte value reads false even when its first
    // byte is 1.
    EXPECT_FALSE(RawToBool(Hex("0100")));
    EXPECT_FALSE(RawToBool({}));
    EXPECT_EQ(BoolToRaw(true), Hex("01"));
    EXPECT_DOUBLE_EQ(RawToFloat(FloatToRaw(2.5)), 2.5);
    // Seven bytes are not a double, so the value reads as 0 instead of being partly decoded.
    EXPECT_EQ(RawToFloat(FloatToRaw(2.5).left(7)), 0.0);
    EXPECT_EQ(RawToCurrency(Hex("01")), 0.0);
    EXPECT_DOUBLE_EQ(RawToDateTime(DateTimeToRaw(41482.75)), 41482.75);
    EXPECT_EQ(Int64ToRaw(1), Hex("0100000000000000"));
    // A 32-bit value is written low byte first.
    EXPECT_EQ(CardinalToRaw(0x083DA4E6), Hex("e6a43d08"));
    const TGUID guid = TGUID::fromString(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    // The first three groups of the GUID come out low byte first, and the last eight bytes come
    // out as written.
    EXPECT_EQ(GUIDToRaw(guid), Hex("33221100554477668899aabbccddeeff"));
    EXPECT_EQ(RawToGUID(GUIDToRaw(guid)), guid);
    // A GUID needs exactly sixteen bytes; fifteen give the null GUID.
    EXPECT_TRUE(RawToGUID(GUIDToRaw(guid).left(15)).isNull());
    EXPECT_EQ(AnsiStringToRaw("abc"), QByteArray("abc"));
    EXPECT_EQ(RawToAnsiString("abc"), QByteArray("abc"));
}

TEST(RawForms, Utf16TextWithAnOddByteCountStaysInsideTheBytes) {
    // Text is stored as UTF-16, low byte first.
    EXPECT_EQ(StringToRaw(QStringLiteral("ab")), QByteArray("a\0b\0", 4));
    EXPECT_EQ(RawToString(QByteArray("a\0b\0", 4)), QStringLiteral("ab"));
    // Three bytes: two characters, the second from its low byte alone.
    const QByteArray odd = QByteArray("a\0b\0", 4).left(3);
    // The odd last byte is taken as a character on its own, so the reading never goes past the end
    // of the array.
    EXPECT_EQ(RawToString(odd), QStringLiteral("ab"));
    EXPECT_EQ(RawToString(QByteArray("x", 1)), QStringLiteral("x"));
    EXPECT_EQ(RawToString({}), QString());
    const char16_t text[] = u"h\u00e9";
    EXPECT_EQ(WideCharToRaw(reinterpret_cast<const QChar*>(text)), StringToRaw(u"h\u00e9"_qs));
    EXPECT_EQ(WideStringToRaw(u"h\u00e9"_qs), StringToRaw(u"h\u00e9"_qs));
}

TEST(RawForms, EveryFieldTypeMapsToAStoredType) {
    const std::pair<TFieldType, TFieldType> cases[] = {
        {ftString, ftString},
        {ftWideMemo, ftWideMemo},
        {ftGuid, ftGuid},
        {ftSmallint, ftLargeint},
        {ftInteger, ftLargeint},
        {ftWord, ftLargeint},
        {ftAutoInc, ftLargeint},
        {ftBCD, ftFloat},
        {ftFMTBcd, ftFloat},
        {ftBytes, ftBlob},
        {ftVarBytes, ftBlob},
        {ftFmtMemo, ftBlob},
        {ftParadoxOle, ftBlob},
        {ftDBaseOle, ftBlob},
        {ftTypedBinary, ftBlob},
        {ftOraBlob, ftBlob},
        {ftVariant, ftBlob},
        {ftDataSet, ftUnknown},
        {ftInterface, ftUnknown},
        {ftIDispatch, ftUnknown},
        {ftOraClob, ftMemo},
        {ftFixedChar, ftWideString},
        {ftTimeStamp, ftWideString},
        {ftSingle, ftWideString},
        {ftUnknown, ftWideString},
    };
    // Narrow integer types widen to ftLargeint, BCD types become doubles, binary types become
    // blobs, object-like types have no stored form, and anything unlisted falls back to wide text.
    for (const auto& [from, to] : cases)
        EXPECT_EQ(DataTypeToSupportedDataType(from), to) << FieldTypeName(from).toStdString();
    int supported = 0;
    for (int t = 0; t < FieldTypeCount; ++t)
        supported += IsSupportedType(TFieldType(t)) ? 1 : 0;
    // This must equal the length of AllTypesOwner's list, which tests every supported type once.
    EXPECT_EQ(supported, 14);
}

// --- records ---

TEST(RecData, FieldValuesKeepTheirFlagsAndRecordBufferForms) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    auto rec = store.New();
    // One field for each of the fourteen supported types.
    EXPECT_EQ(rec->FieldCount(), 14);

    const TGUID guid = TGUID::create();
    const std::pair<TFieldType, QByteArray> values[] = {
        {ftString, "text"},
        {ftBoolean, Hex("05")}, // any non-zero first byte is true
        {ftFloat, FloatToRaw(1.25)},
        {ftCurrency, CurrencyToRaw(-3.5)},
        {ftDateTime, DateTimeToRaw(41482.5)},
        {ftWideString, StringToRaw(u"w\u00e4"_qs)},
        {ftLargeint, Int64ToRaw(-42)},
        {ftGuid, GUIDToRaw(guid)},
        {ftMemo, "memo"},
    };
    for (const auto& [type, buffer] : values) {
        const int f = FieldOf(owner, type);
        rec->SetField(f, &buffer);
        // Setting any value marks the field not null, fully loaded and modified at once.
        EXPECT_EQ(rec->Flags(f), FLAG_NOT_NULL | FLAG_FULL_DATA | FLAG_MODIFIED);
        QByteArray out;
        ASSERT_TRUE(rec->GetField(f, &out));
        // A boolean is normalised to 01 on the way in, so its input byte 05 does not read back;
        // every other type reads back unchanged.
        EXPECT_EQ(out, type == ftBoolean ? Hex("01") : buffer) << FieldTypeName(type).toStdString();
    }
    const int text = FieldOf(owner, ftString);
    // A null value keeps FULL_DATA and MODIFIED but drops NOT_NULL.
    rec->SetField(text, nullptr);
    EXPECT_FALSE(rec->GetField(text, nullptr));
    EXPECT_EQ(rec->Flags(text), FLAG_FULL_DATA | FLAG_MODIFIED);
    const QByteArray empty;
    // A non-null empty text is different from null: GetField reports a value.
    rec->SetField(text, &empty); // an empty text is a value
    EXPECT_TRUE(rec->GetField(text, nullptr));

    // Blobs go through the blob operations; asking the null test is fine.
    const int blob = FieldOf(owner, ftBlob);
    // For a null blob, GetField may still answer the null question, even with an output buffer.
    EXPECT_FALSE(rec->GetField(blob, nullptr));
    QByteArray out;
    EXPECT_FALSE(rec->GetField(blob, &out)); // null: nothing to read
    rec->SetHasData(blob, true);
    // Once a blob has data, GetField and SetField assert, because blob values must go through
    // SetBlobData and GetBlobData.
    EXPECT_THROW(rec->GetField(blob, &out), EAssertionFailed);
    EXPECT_THROW(rec->SetField(blob, &out), EAssertionFailed);
    rec->SetBlobData(blob, "bytes");
    EXPECT_EQ(rec->GetBlobData(blob), QByteArray("bytes"));

    rec->ClearModifiedFlag();
    EXPECT_FALSE(rec->GetModified(text));
    // SetNativeData marks the field modified again after ClearModifiedFlag, like the other
    // setters.
    rec->SetNativeData(text, "native");
    EXPECT_TRUE(rec->GetModified(text));
    EXPECT_EQ(rec->GetNativeData(text), QByteArray("native"));
    // Discarding keeps NOT_NULL but drops FULL_DATA, so the value counts as present but not
    // loaded.
    rec->DiscardData(blob);
    EXPECT_TRUE(rec->GetHasData(blob));
    EXPECT_FALSE(rec->GetFullData(blob));
    // Init clears every flag, including the has-data flags.
    rec->Init();
    for (int f = 0; f < rec->FieldCount(); ++f)
        EXPECT_EQ(rec->Flags(f), 0);
}

TEST(RecData, AssignMarksModifiedAndCopyFromMatchesFieldsByName) {
    StoreOwnerFake a;
    // ONLY_A has no counterpart in b, and b holds the same names in the other order and in lower
    // case.
    a.fields = {{"ID", ftLargeint}, {"NAME", ftWideString}, {"ONLY_A", ftString}};
    StoreOwnerFake b;
    b.fields = {{"name", ftWideString}, {"id", ftLargeint}};
    ListStore storeA(&a);
    ListStore storeB(&b);
    auto source = storeA.New();
    source->SetRawData(0, Int64ToRaw(7));
    source->SetHasData(0, true);
    source->SetRawData(1, StringToRaw(u"seven"_qs));
    source->SetHasData(1, true);

    auto copy = storeA.New();
    // Assign copies field by field by position and marks every field modified.
    copy->Assign(*source);
    EXPECT_EQ(copy->Flags(0), FLAG_NOT_NULL | FLAG_FULL_DATA | FLAG_MODIFIED);
    EXPECT_EQ(copy->CompareTo(source.get(), 1), 0);

    auto other = storeB.New();
    // CopyFrom matches fields by name regardless of case, so ID lands in b's field 1 and NAME in
    // field 0. Fields without a match are skipped.
    other->CopyFrom(*source);
    EXPECT_EQ(RawToInt64(other->GetRawData(1)), 7);
    EXPECT_EQ(RawToString(other->GetRawData(0)), QStringLiteral("seven"));
    EXPECT_TRUE(other->GetModified(0));
    // Assign requires equal field counts: here 2 against 3.
    EXPECT_THROW(other->Assign(*source), EAssertionFailed); // different field counts
}

// Assign marks the flags modified a word at a time: every field count, short and long rows
// alike, gets every flag marked, each value and null kept, and no value's bytes touched.
TEST(RecData, AssignMarksEveryFieldOfAnyCountAndKeepsTheValues) {
    // The counts sit below, at and just past 4, 8 and 16, so both whole and partial groups of
    // flags are covered.
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23}) {
        SCOPED_TRACE(count);
        StoreOwnerFake owner;
        for (int i = 0; i < count; ++i)
            owner.fields.push_back({QStringLiteral("F%1").arg(i), ftLargeint});
        ListStore store(&owner);
        auto source = store.New();
        // Even fields get values and odd fields stay null, so both states must survive the copy.
        for (int i = 0; i < count; i += 2) { // every other field null
            source->SetRawData(i, Int64ToRaw(100 + i));
            source->SetHasData(i, true);
        }
        auto copy = store.New();
        copy->Assign(*source);
        for (int i = 0; i < count; ++i) {
            // Assign adds MODIFIED to the source's flags and changes nothing else.
            EXPECT_EQ(copy->Flags(i), source->Flags(i) | FLAG_MODIFIED) << i;
            EXPECT_EQ(copy->GetHasData(i), i % 2 == 0) << i;
            if (i % 2 == 0) {
                EXPECT_EQ(RawToInt64(copy->GetRawData(i)), 100 + i) << i;
            }
        }
    }
}

TEST(RecData, CompareToOrdersNullsTextNumbersAndCurrency) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    auto a = store.New();
    auto b = store.New();
    auto set = [](TQNRecData& r, TFieldType t, const StoreOwnerFake& o, const QByteArray* v) {
        r.SetField(FieldOf(o, t), v);
    };
    struct Case {
        TFieldType type;
        std::optional<QByteArray> left, right;
        int sign;
    };
    // Null sorts before any value. Two nulls are equal. Empty text sorts after every non-empty
    // text, and a prefix sorts before the longer text. Text bytes compare unsigned, so E9 sorts
    // above 'z'. Currency compares as doubles, so -2 sorts below -1.
    const Case cases[] = {
        {ftString, std::nullopt, QByteArray("a"), -1},
        {ftString, std::nullopt, std::nullopt, 0},
        {ftString, QByteArray(""), QByteArray("abc"), 1}, // empty after every non-empty text
        {ftString, QByteArray("ab"), QByteArray("abc"), -1},
        {ftString, QByteArray("\xe9"), QByteArray("z"), 1}, // bytes compare unsigned
        {ftBoolean, Hex("00"), Hex("01"), -1},
        {ftFloat, FloatToRaw(-2.0), FloatToRaw(-1.0), -1},
        {ftCurrency, CurrencyToRaw(-2.0), CurrencyToRaw(-1.0), -1}, // doubles, not integers
        {ftCurrency, CurrencyToRaw(0.5), CurrencyToRaw(0.25), 1},
        {ftDateTime, DateTimeToRaw(-1.5), DateTimeToRaw(0.0), -1},
        {ftLargeint, Int64ToRaw(-1), Int64ToRaw(1), -1},
        {ftWideString, StringToRaw(u"b"_qs), StringToRaw(u"a"_qs), 1},
    };
    for (const Case& c : cases) {
        set(*a, c.type, owner, c.left ? &*c.left : nullptr);
        set(*b, c.type, owner, c.right ? &*c.right : nullptr);
        const int result = a->CompareTo(b.get(), FieldOf(owner, c.type));
        // Folds the result to -1, 0 or 1, because CompareTo only promises its sign.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << FieldTypeName(c.type).toStdString() << " " << c.left.value_or("NULL").toHex().data()
            << " vs " << c.right.value_or("NULL").toHex().data();
        const int reverse = b->CompareTo(a.get(), FieldOf(owner, c.type));
        // Swapping the operands must flip the sign; this catches orderings that are not symmetric.
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
    // Comparing with no record asserts instead of ordering.
    EXPECT_THROW(a->CompareTo(nullptr, 0), EAssertionFailed);
}

TEST(RecData, StreamsRoundTripAndDamagedStreamsLeaveTheRecordAlone) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    auto rec = store.New();
    const QByteArray text("hello");
    rec->SetField(FieldOf(owner, ftString), &text);
    const QByteArray empty;
    rec->SetField(FieldOf(owner, ftWideString), &empty);
    rec->SetField(FieldOf(owner, ftFloat), nullptr);
    const int blob = FieldOf(owner, ftBlob);
    // The blob has data but is not fully loaded, and the stream must keep that state (see the
    // GetFullData check below).
    rec->SetHasData(blob, true); // a blob that was not fetched with its row

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    rec->SaveToStream(out);
    out.close();
    // Each field writes a flag byte and a four-byte length, followed by its bytes. Only "hello"
    // carries any: 14 * 5 + 5 = 75.
    EXPECT_EQ(out.data().size(), 14 * 5 + 5);

    auto copy = store.New();
    QBuffer in(&out.buffer());
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(copy->LoadFromStream(in));
    for (int f = 0; f < rec->FieldCount(); ++f) {
        EXPECT_EQ(copy->Flags(f), rec->Flags(f)) << f;
        EXPECT_EQ(copy->GetRawData(f), rec->GetRawData(f)) << f;
    }
    EXPECT_FALSE(copy->GetFullData(blob));

    // Cut short, or with a length beyond the data: refused, nothing changed.
    const QByteArray whole = out.data();
    QByteArray huge = whole;
    // Bytes 1 to 4 are the first field's length, low byte first. This sets it to 7FFFFFFF, far
    // beyond the stream.
    huge[1] = '\xff';
    huge[2] = '\xff';
    huge[3] = '\xff';
    huge[4] = '\x7f';
    QByteArray negative = whole;
    // Setting the top bit of the first length's high byte makes the length invalid.
    negative[4] = '\x80';
    // The stream is cut by one byte, cut inside the first header, or has an impossible length.
    // Each must fail.
    for (const QByteArray& bad : {whole.left(whole.size() - 1), whole.left(3), huge, negative}) {
        auto target = store.New();
        const QByteArray before("kept");
        target->SetField(FieldOf(owner, ftString), &before);
        QByteArray data = bad;
        QBuffer damaged(&data);
        damaged.open(QIODevice::ReadOnly);
        EXPECT_FALSE(target->LoadFromStream(damaged));
        // A failed load leaves the target's earlier value in place, so nothing is half-read into
        // it.
        EXPECT_EQ(target->GetRawData(FieldOf(owner, ftString)), before);
    }
}

// Integers and doubles a row loader keeps inside the record read, copy, stream and compare
// as the same bytes would held as a byte array, and a later value replaces them.
TEST(RecData, FixedValuesBehaveAsTheirBytes) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    const int large = FieldOf(owner, ftLargeint);
    const int real = FieldOf(owner, ftFloat);
    auto fixed = store.New();
    auto bytes = store.New();
    for (TQNRecData* r : {fixed.get(), bytes.get()}) {
        // Has-data is set first in both records, so the flags they are compared on start the same.
        r->SetHasData(large, true);
        r->SetHasData(real, true);
    }
    // SetFixedData keeps an integer inside the record. A double travels as its bit pattern through
    // bit_cast, and must match FloatToRaw of the same double.
    fixed->SetFixedData(large, -42);
    fixed->SetFixedData(real, std::bit_cast<qint64>(2.5));
    bytes->SetRawData(large, Int64ToRaw(-42));
    bytes->SetRawData(real, FloatToRaw(2.5));

    for (int f = 0; f < fixed->FieldCount(); ++f) {
        EXPECT_EQ(fixed->Flags(f), bytes->Flags(f)) << f;
        EXPECT_EQ(fixed->GetRawData(f), bytes->GetRawData(f)) << f;
    }
    EXPECT_EQ(fixed->CompareTo(bytes.get(), large), 0);
    EXPECT_EQ(fixed->CompareTo(bytes.get(), real), 0);
    QByteArray buffer;
    ASSERT_TRUE(fixed->GetField(large, &buffer));
    EXPECT_EQ(RawToInt64(buffer), -42);

    QBuffer fromFixed;
    QBuffer fromBytes;
    fromFixed.open(QIODevice::WriteOnly);
    fromBytes.open(QIODevice::WriteOnly);
    fixed->SaveToStream(fromFixed);
    bytes->SaveToStream(fromBytes);
    // A fixed value must stream as the same bytes as the equal byte array.
    EXPECT_EQ(fromFixed.data(), fromBytes.data());

    auto copy = store.New();
    copy->Assign(*fixed);
    EXPECT_EQ(RawToInt64(copy->GetRawData(large)), -42);
    EXPECT_TRUE(copy->GetModified(large));
    auto field = store.New();
    // CopyFieldData copies one field from a fixed value into an ordinary record.
    field->CopyFieldData(*fixed, real, real);
    EXPECT_EQ(RawToFloat(field->GetRawData(real)), 2.5);

    // A later byte value replaces the fixed one instead of being shadowed by it.
    fixed->SetRawData(large, Int64ToRaw(7));
    EXPECT_EQ(RawToInt64(fixed->GetRawData(large)), 7);
    fixed->DiscardData(real);
    EXPECT_TRUE(fixed->GetRawData(real).isEmpty());
    EXPECT_FALSE(fixed->GetFullData(real));
    fixed->SetFixedData(real, std::bit_cast<qint64>(1.0));
    // Init drops a fixed value together with the flags, so a reused record shows nothing of the
    // previous row.
    fixed->Init();
    EXPECT_TRUE(fixed->GetRawData(real).isEmpty());
    EXPECT_EQ(fixed->Flags(real), 0);
}

// A row keeps its values one after another: rewriting one value with a longer or shorter one,
// or with one large enough to be kept by reference, leaves every other value as it was, and
// copies of the row hold their own values.
TEST(RecData, RewrittenValuesLeaveTheirNeighboursAlone) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    auto rec = store.New();
    const int blob = FieldOf(owner, ftBlob);
    const int memo = FieldOf(owner, ftMemo);
    std::vector<QByteArray> expected(size_t(rec->FieldCount()));
    // Keeps `expected` as the model of every field, so each check covers all neighbours of the
    // field that changed.
    auto set = [&](int field, const QByteArray& bytes) {
        rec->SetHasData(field, true);
        rec->SetRawData(field, bytes);
        expected[size_t(field)] = bytes;
    };
    // Field f starts with f + 1 copies of its own letter, so a shifted value shows up as a wrong
    // length or letter.
    for (int f = 0; f < rec->FieldCount(); ++f)
        set(f, QByteArray(f + 1, char('a' + f)));
    const qsizetype limit = TQNRecData::SHARED_VALUE_SIZE;
    // The sizes grow past SHARED_VALUE_SIZE, shrink, then land on limit + 1 and limit again. This
    // covers moves both into and out of the by-reference form.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(40), limit, limit + 1,
                           qsizetype(5000), qsizetype(3), limit + 1, limit}) {
        SCOPED_TRACE(size);
        set(blob, QByteArray(size, 'x'));
        set(memo, QByteArray(size / 2, 'm'));
        for (int f = 0; f < rec->FieldCount(); ++f)
            EXPECT_EQ(rec->GetRawData(f), expected[size_t(f)]) << f;
        EXPECT_EQ(rec->GetBlobSize(blob), size);
        // Only the blob and graphic fields count toward TotalBlobSize here; the memo values do
        // not.
        EXPECT_EQ(rec->TotalBlobSize(), size + expected[size_t(FieldOf(owner, ftGraphic))].size());

        auto copy = store.New();
        copy->Assign(*rec);
        rec->SetRawData(blob, QByteArray(7, 'z'));
        // The copy keeps its own value after the source is overwritten, and the source keeps its
        // value after the copy is destroyed, even where a large value was held by reference.
        EXPECT_EQ(copy->GetRawData(blob), QByteArray(size, 'x'));
        copy.reset();
        EXPECT_EQ(rec->GetRawData(blob), QByteArray(7, 'z'));
        set(blob, QByteArray(size, 'x'));
    }

    // A large value given up keeps its size and first bytes, and a loader's value written in
    // place of it reads back whole.
    set(blob, QByteArray(3000, 'q'));
    // Discarding a large blob keeps its size and a BLOB_PREVIEW_SIZE preview, but drops the bytes.
    rec->DiscardData(blob);
    EXPECT_EQ(rec->GetBlobSize(blob), 3000);
    EXPECT_EQ(rec->GetBlobPreview(blob), QByteArray(BLOB_PREVIEW_SIZE, 'q'));
    EXPECT_TRUE(rec->GetRawData(blob).isEmpty());
    const QByteArray loaded(600, 'L');
    // CopyRawData is the path a loader uses to fill a discarded blob, and it must not disturb the
    // memo next to it.
    rec->CopyRawData(blob, loaded.constData(), loaded.size(), ftBlob);
    EXPECT_EQ(rec->GetRawData(blob), loaded);
    EXPECT_EQ(rec->GetRawData(memo), expected[size_t(memo)]);
    // Reuse empties every value so the record can take the next row.
    rec->Reuse();
    for (int f = 0; f < rec->FieldCount(); ++f)
        EXPECT_TRUE(rec->GetRawData(f).isEmpty()) << f;
}

// A row filled value after value in field order (a loader's fast path) is the row the
// setters make: the same values, flags, sizes and blob-cache listing, with a large value set
// on the way, fields left out, and the record reused for the next row.
TEST(RecData, RowsAppendedInFieldOrderMatchRowsSetFieldByField) {
    StoreOwnerFake owner = AllTypesOwner();
    // Reloadable blobs make both records enter the blob cache, which lets the listing and the
    // totals be compared.
    owner.canReloadBlobs = true;
    ListStore store(&owner);
    const int text = FieldOf(owner, ftString);
    const int real = FieldOf(owner, ftFloat);
    const int blob = FieldOf(owner, ftBlob);
    const int memo = FieldOf(owner, ftMemo);
    const int picture = FieldOf(owner, ftGraphic);
    const int wide = FieldOf(owner, ftWideString);
    const int big = FieldOf(owner, ftLargeint);
    const int wideMemo = FieldOf(owner, ftWideMemo);
    // TRowWriter accepts fields only in increasing order (see the next test), so the calls below
    // must follow this order.
    ASSERT_TRUE(text < real && real < blob && blob < memo && memo < picture && picture < wide &&
                wide < big && big < wideMemo);
    // One byte past SHARED_VALUE_SIZE, so the memo takes the by-reference form while it is set in
    // the middle of an appended row.
    const QByteArray large(TQNRecData::SHARED_VALUE_SIZE + 1, 'L');
    struct Row {
        const char* name;
        QByteArray blob;     // null: a null value
        QByteArray memo;     // set through the setter (any size)
        QByteArray picture;  // empty: a non-null empty blob
        QByteArray wideUtf8; // kept as UTF-8
    };
    const Row rows[] = {
        {"small values", "\x01\x02", "memo", "", "caf\xc3\xa9"},
        {"null blob, large memo between appends", QByteArray(), large, "p", ""},
        {"blob at the size limit", QByteArray(TQNRecData::SHARED_VALUE_SIZE, 'b'), "m", "pp", "x"},
    };
    auto reused = store.New();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto set = store.New();
        // A writer can only start on an empty record, so the shared record is emptied before each
        // row.
        reused->Reuse();
        const qint64 cachedBefore = BlobCache().TotalSize();
        TQNRecData& appended = *reused;
        // The same tag is passed to every writer call, so the comparison does not depend on it.
        const quint8 tag = 7;
        {
            // Finish is called before the writer leaves scope, and the checks run only after that.
            TQNRecData::TRowWriter out(appended);
            set->SetHasData(text, true);
            set->SetRawData(text, QByteArray("abc"));
            out.Bytes(text, "abc", 3, false, tag);
            set->SetHasData(real, true);
            set->SetFixedData(real, std::bit_cast<qint64>(2.5));
            out.Fixed(real, std::bit_cast<qint64>(2.5), tag);
            if (row.blob.isNull()) {
                set->SetHasData(blob, false);
                set->SetRawData(blob, QByteArray());
                out.Null(blob, true, tag);
            } else {
                set->SetHasData(blob, true);
                set->SetRawData(blob, row.blob);
                out.Bytes(blob, row.blob.constData(), row.blob.size(), true, tag);
            }
            set->SetHasData(memo, true);
            set->SetRawData(memo, row.memo);
            // Set lets an ordinary setter fill a field between appended values. The writer must
            // pick up after whatever that setter did to the layout.
            out.Set(memo, [&](TQNRecData& rec) { // the setter between written values
                rec.SetHasData(memo, true);
                rec.SetRawData(memo, row.memo);
            });
            set->SetHasData(picture, true);
            set->SetRawData(picture, row.picture);
            out.Bytes(picture, row.picture.constData(), row.picture.size(), true, tag);
            set->SetHasData(wide, true);
            set->SetUtf8Text(wide, row.wideUtf8.constData(), row.wideUtf8.size(), ftWideString);
            out.Utf8Text(wide, row.wideUtf8.constData(), row.wideUtf8.size(), tag);
            // big is passed over; the last field is a null number
            set->SetHasData(wideMemo, false);
            set->SetRawData(wideMemo, QByteArray());
            out.Null(wideMemo, false, tag);
            out.Finish();
        }

        for (int f = 0; f < appended.FieldCount(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(appended.Flags(f), set->Flags(f));
            EXPECT_EQ(appended.GetRawData(f), set->GetRawData(f));
            EXPECT_EQ(appended.GetBlobSize(f), set->GetBlobSize(f));
            EXPECT_EQ(appended.CompareTo(set.get(), f), 0);
        }
        EXPECT_EQ(appended.TotalBlobSize(), set->TotalBlobSize());
        EXPECT_EQ(BlobCache().Contains(&appended), BlobCache().Contains(set.get()));
        // Both are counted at their size: the cache grew by twice one row's blob bytes.
        EXPECT_EQ(BlobCache().TotalSize() - cachedBefore, 2 * set->TotalBlobSize());
        auto copy = store.New();
        copy->Assign(appended);
        EXPECT_EQ(copy->GetRawData(wide), set->GetRawData(wide));
    }
}

// Appending is only for fields after every value already written: anything else is refused
// before the row's block is touched.
TEST(RecData, AppendingOutOfOrderOrTooLargeIsRefused) {
    // Nothing sets canReloadBlobs here, so the cache plays no part.
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    const int blob = FieldOf(owner, ftBlob);
    const int memo = FieldOf(owner, ftMemo);
    auto rec = store.New();
    TQNRecData::TRowWriter out(*rec);
    // After the memo field is written, only fields after it may be appended.
    out.Bytes(memo, "later", 5, false, 0);
    // The refusals are: an earlier field, the same field again, a setter on an earlier field, an
    // in-order value larger than SHARED_VALUE_SIZE, and a field index past the last field.
    EXPECT_ANY_THROW(out.Fixed(blob, 1, 0));
    EXPECT_ANY_THROW(out.Bytes(memo, "again", 5, false, 0));
    EXPECT_ANY_THROW(out.Set(blob, [](TQNRecData&) {}));
    const QByteArray large(TQNRecData::SHARED_VALUE_SIZE + 1, 'L');
    EXPECT_ANY_THROW(out.Bytes(memo + 1, large.constData(), large.size(), false, 0));
    EXPECT_ANY_THROW(out.Null(rec->FieldCount(), false, 0));
    // A refusal leaves the values written so far readable, the later fields empty.
    EXPECT_EQ(rec->GetRawData(memo), QByteArray("later"));
    EXPECT_TRUE(rec->GetRawData(blob).isEmpty());
    EXPECT_TRUE(rec->GetRawData(memo + 1).isEmpty());
    // A record that holds values is not written from its start.
    EXPECT_ANY_THROW(TQNRecData::TRowWriter{*rec});
}

// Rows whose values pass 64 KB switch to 32-bit offsets; whichever way a row gets there (a
// loader appending in field order, setters that move the values after them, one value
// growing past the line), every value reads back as written, copies between the two forms
// keep them, and an emptied record starts with 16-bit offsets again.
TEST(RecData, RowsPastSixtyFourKilobytesOfValuesReadBackWhole) {
    StoreOwnerFake owner;
    // At most SHARED_VALUE_SIZE bytes per value over 260 fields is enough to pass the 64 KB line.
    const int fieldCount = 260; // at most SHARED_VALUE_SIZE per value: 260 reach past 64 KB
    for (int f = 0; f < fieldCount; ++f)
        owner.fields.push_back({QStringLiteral("F%1").arg(f), ftString});
    ListStore store(&owner);
    // A row holds 16-bit offsets while its values total at most NARROW_VALUE_BYTES, and switches
    // to 32-bit offsets above that.
    const quint32 narrow = TQNRecData::NARROW_VALUE_BYTES;
    // Values of `total` bytes in all, spread evenly, each marked with its field.
    auto valuesOf = [&](quint32 total) {
        std::vector<QByteArray> values;
        for (int f = 0; f < fieldCount; ++f) {
            // The total is spread evenly, with the remainder given one byte per field from the
            // front. For 4000 bytes: 4000 / 260 = 15 remainder 100, so fields 0 to 99 get 16 bytes
            // and the rest get 15.
            const qsizetype size = total / fieldCount + (quint32(f) < total % fieldCount ? 1 : 0);
            QByteArray value(size, char('a' + f % 26));
            // Each value starts with its field number mod 100, zero-padded to two digits, so a
            // value read from the wrong field shows up.
            value.replace(0, 2, QByteArray::number(f % 100).rightJustified(2, '0'));
            values.push_back(value);
        }
        return values;
    };
    auto expectValues = [&](const TQNRecData& rec, const std::vector<QByteArray>& values) {
        for (int f = 0; f < fieldCount; ++f)
            ASSERT_EQ(rec.GetRawData(f), values[size_t(f)]) << "field " << f;
    };
    const std::vector<QByteArray> small = valuesOf(4000);
    auto smallRow = store.New();
    for (int f = 0; f < fieldCount; ++f)
        smallRow->SetRawData(f, small[size_t(f)]);

    // The totals sit just below, on, and one and two bytes past the line, plus one well beyond it.
    for (quint32 total : {narrow - 1, narrow, narrow + 1, narrow + 2, 66000u}) {
        SCOPED_TRACE(total);
        const bool wide = total > narrow;
        const std::vector<QByteArray> values = valuesOf(total);

        auto appended = store.New();
        {
            TQNRecData::TRowWriter out(*appended);
            for (int f = 0; f < fieldCount; ++f)
                out.Bytes(f, values[size_t(f)].constData(), values[size_t(f)].size(), false, 0);
            out.Finish();
        }
        EXPECT_EQ(appended->HasWideOffsets(), wide);
        expectValues(*appended, values);

        // Setting from the last field backwards means each new value pushes all later values
        // along, which exercises the move path instead of the append path.
        auto setBackwards = store.New(); // every value set moves the ones after it
        for (int f = fieldCount - 1; f >= 0; --f)
            setBackwards->SetRawData(f, values[size_t(f)]);
        EXPECT_EQ(setBackwards->HasWideOffsets(), wide);
        expectValues(*setBackwards, values);

        // One value in the middle grows the row past the line and shrinks back.
        auto grown = store.New();
        std::vector<QByteArray> before = values;
        // A one-byte value in the middle keeps this row just under the line; growing it to its
        // full value pushes the row over.
        before[130] = "x";
        for (int f = 0; f < fieldCount; ++f)
            grown->SetRawData(f, before[size_t(f)]);
        // The row's total is `total` with field 130's value replaced by one byte. It is wide only
        // when that total passes the line.
        EXPECT_EQ(grown->HasWideOffsets(), total - quint32(values[130].size()) + 1 > narrow);
        grown->SetRawData(130, values[130]);
        EXPECT_EQ(grown->HasWideOffsets(), wide);
        expectValues(*grown, values);
        grown->SetRawData(130, before[130]);
        expectValues(*grown, before);

        auto copy = store.New();
        copy->Assign(*appended);
        EXPECT_EQ(copy->HasWideOffsets(), wide);
        expectValues(*copy, values);
        // Assigning a narrow row onto a wide record must bring it back to narrow values.
        copy->Assign(*smallRow); // back from either form
        expectValues(*copy, small);
        EXPECT_EQ(copy->CompareTo(smallRow.get(), fieldCount - 1), 0);

        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        appended->SaveToStream(stream);
        stream.seek(0);
        auto loaded = store.New();
        ASSERT_TRUE(loaded->LoadFromStream(stream));
        expectValues(*loaded, values);

        appended->Reuse();
        // Reuse returns the record to 16-bit offsets, so the following narrow append starts fresh.
        EXPECT_FALSE(appended->HasWideOffsets());
        for (int f = 0; f < fieldCount; ++f)
            ASSERT_TRUE(appended->GetRawData(f).isEmpty()) << f;
        {
            TQNRecData::TRowWriter out(*appended);
            for (int f = 0; f < fieldCount; ++f)
                out.Bytes(f, small[size_t(f)].constData(), small[size_t(f)].size(), false, 0);
            out.Finish();
        }
        expectValues(*appended, small);
    }
}

// A bookmark finds its record from where it is built.
TEST(RecData, BookmarksLeadBackToTheirRecords) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    auto first = store.New();
    auto second = store.New();
    EXPECT_EQ(first->BookmarkData()->RecData(), first.get());
    EXPECT_EQ(second->BookmarkData()->RecData(), second.get());
}

// Text a loader keeps as UTF-8 reads as the UTF-16 a decoder makes of it, in every form a
// record hands out, whatever its characters or its length.
TEST(RecData, TextKeptAsUtf8ReadsAsItsUtf16) {
    StoreOwnerFake owner = AllTypesOwner();
    ListStore store(&owner);
    const int wide = FieldOf(owner, ftWideMemo);
    // Sixty copies of a five-byte piece make 300 bytes, longer than BLOB_PREVIEW_SIZE, so the
    // preview cuts the converted text.
    const QByteArray longText = QByteArray("\xc3\xa9t\xc3\xa9 ").repeated(60); // 300 bytes
    // The cases are empty text, ASCII, two- and three-byte characters, a leading byte order mark,
    // a sequence cut at the end, a byte that is never valid, a four-byte character placed after
    // eight ASCII bytes, and long text.
    const QByteArray cases[] = {"",
                                "plain ascii",
                                "\xc3\x9f and \xe2\x9c\x93",
                                "\xef\xbb\xbf"
                                "starts with a mark",
                                "cut short \xe2\x9c",
                                "bad \xff byte",
                                "eight!!!\xf0\x9f\x98\x80 after eight",
                                longText};
    for (const QByteArray& utf8 : cases) {
        SCOPED_TRACE(utf8.toStdString());
        // ConvertInitialBom keeps a leading mark as a character instead of dropping it. Stateless
        // turns an unfinished sequence at the end into a replacement character. The record must
        // produce the same UTF-16 as this decoder.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                           QStringConverter::Flag::Stateless);
        const QByteArray utf16 = StringToRaw(decoder.decode(utf8));
        auto rec = store.New();
        rec->SetHasData(wide, true);
        rec->SetUtf8Text(wide, utf8.constData(), utf8.size(), ftWideMemo);
        auto plain = store.New();
        plain->SetHasData(wide, true);
        plain->SetRawData(wide, utf16);

        EXPECT_EQ(rec->GetRawData(wide), utf16);
        EXPECT_EQ(rec->Flags(wide), plain->Flags(wide));
        EXPECT_EQ(rec->GetBlobSize(wide), utf16.size());
        // The preview is taken from the UTF-16 form, not from the stored UTF-8 bytes.
        EXPECT_EQ(rec->GetBlobPreview(wide), utf16.left(BLOB_PREVIEW_SIZE));
        EXPECT_EQ(rec->CompareTo(plain.get(), wide), 0);
        QByteArray buffer;
        ASSERT_TRUE(rec->GetField(wide, &buffer));
        EXPECT_EQ(buffer, utf16);

        auto copy = store.New();
        copy->Assign(*rec);
        EXPECT_EQ(copy->GetRawData(wide), utf16);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        rec->SaveToStream(stream);
        stream.seek(0);
        auto loaded = store.New();
        ASSERT_TRUE(loaded->LoadFromStream(stream));
        EXPECT_EQ(loaded->GetRawData(wide), utf16);
    }
}

// --- list store ---

TEST(ListData, AppendInsertDeleteAndSortByAField) {
    StoreOwnerFake owner;
    owner.fields = {{"N", ftLargeint}};
    ListStore store(&owner);
    auto add = [&](std::optional<qint64> n) {
        auto r = store.New();
        if (n) {
            const QByteArray b = Int64ToRaw(*n);
            r->SetField(0, &b);
        } else {
            r->SetField(0, nullptr);
        }
        // Append returns the 1-based number of the new row: 1, 2, 3 below.
        return store.Append(std::move(r));
    };
    EXPECT_EQ(add(3), 1);
    EXPECT_EQ(add(std::nullopt), 2);
    EXPECT_EQ(add(-5), 3);
    // Inserting and then deleting row 0 leaves the three appended rows in place and in order.
    store.Insert(0, store.New());
    store.Delete(0);
    EXPECT_EQ(store.GetCount(), 3);
    // An index past the end gives nullptr instead of asserting.
    EXPECT_EQ(store.GetItems(3), nullptr);
    // Storing no record asserts.
    EXPECT_THROW(store.SetItems(0, nullptr), EAssertionFailed);

    auto values = [&] {
        QStringList out;
        for (int i = 0; i < store.GetCount(); ++i) {
            TQNRecData* r = store.GetItems(i);
            out << (r->GetHasData(0) ? QString::number(RawToInt64(r->GetRawData(0)))
                                     : QStringLiteral("null"));
        }
        return out.join(u' ');
    };
    // A negative field index leaves the order as appended.
    store.Sort(-1, true); // no field: nothing happens
    EXPECT_EQ(values(), QStringLiteral("3 null -5"));
    store.Sort(0, true);
    // Ascending puts null first and compares as signed integers. Descending reverses that, so null
    // goes last.
    EXPECT_EQ(values(), QStringLiteral("null -5 3"));
    store.Sort(0, false);
    EXPECT_EQ(values(), QStringLiteral("3 -5 null"));
    EXPECT_EQ(store.SortField(), 0);
    EXPECT_FALSE(store.Ascending());
    // Sorting on request works even though the store reports itself as not sortable.
    EXPECT_FALSE(store.Sortable());
}

// --- blob cache ---

class BlobCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.fields = {{"ID", ftLargeint}, {"DATA", ftBlob}, {"PIC", ftGraphic}};
        // The limit is in bytes, 100, so blobs of tens of bytes are enough to cross it. The cache
        // is global, so TearDown restores the default limit and switch for other tests.
        BlobCache().SetLimit(100);
        SetBlobOptimizations(true);
    }
    void TearDown() override {
        BlobCache().SetLimit(MAX_BLOB_CACHE);
        SetBlobOptimizations(true);
    }
    // Every record this helper builds has a blob in field 1; field 2 is the graphic field.
    std::unique_ptr<TQNRecData> WithBlob(ListStore& store, int size) {
        auto r = store.New();
        r->SetHasData(1, true);
        r->SetRawData(1, QByteArray(size, 'b'));
        return r;
    }
    StoreOwnerFake owner;
};

TEST_F(BlobCacheTest, OldestReloadableBlobsAreDiscardedBeyondTheLimit) {
    owner.canReloadBlobs = true;
    ListStore store(&owner);
    // The default limit is 256 MiB.
    EXPECT_EQ(MAX_BLOB_CACHE, 268435456);
    auto r1 = WithBlob(store, 40);
    auto r2 = WithBlob(store, 40);
    EXPECT_EQ(BlobCache().Count(), 2);
    // 40 + 40 + 40 = 120 bytes is over 100, so the oldest listed record, r1, gives up its blob.
    auto r3 = WithBlob(store, 40); // 120 bytes: the oldest goes
    EXPECT_EQ(BlobCache().Count(), 2);
    EXPECT_FALSE(BlobCache().Contains(r1.get()));
    EXPECT_TRUE(r1->GetRawData(1).isEmpty());
    // A discarded blob keeps has-data but loses full-data, so it reads as present and is loaded
    // again on demand.
    EXPECT_FALSE(r1->GetFullData(1)); // loaded again on demand
    EXPECT_TRUE(r1->GetHasData(1));
    EXPECT_EQ(r2->GetRawData(1).size(), 40);
    EXPECT_EQ(r3->TotalBlobSize(), 40);
    // Destroying a record takes it out of the cache.
    r2.reset(); // a freed record leaves the cache
    EXPECT_EQ(BlobCache().Count(), 1);
}

TEST_F(BlobCacheTest, BlobsThatCannotBeLoadedAgainOrAreEditedStay) {
    // This owner cannot reload blobs, so its records are never dropped even at 120 bytes.
    ListStore memory(&owner); // cannot reload (an in-memory dataset)
    auto m1 = WithBlob(memory, 60);
    auto m2 = WithBlob(memory, 60);
    EXPECT_EQ(m1->GetRawData(1).size(), 60);
    EXPECT_EQ(m2->GetRawData(1).size(), 60);

    StoreOwnerFake sqlOwner = owner;
    sqlOwner.canReloadBlobs = true;
    ListStore result(&sqlOwner);
    auto edited = result.New();
    // A modified value stays in the cache whatever its age, because dropping it would lose the
    // edit.
    edited->SetNativeData(2, QByteArray(30, 'e')); // a modified picture
    edited->SetHasData(2, true);
    auto plain = WithBlob(result, 10);
    EXPECT_EQ(edited->GetRawData(2).size(), 30);
    EXPECT_EQ(plain->GetRawData(1).size(), 10); // newest: within the limit
    auto newest = WithBlob(result, 5);
    EXPECT_EQ(plain->GetRawData(1).size(), 10);
    EXPECT_EQ(edited->GetRawData(2).size(), 30);
    EXPECT_EQ(m1->GetRawData(1).size(), 60);

    // A reloadable, unmodified record older than the limit does go.
    BlobCache().SetLimit(4);
    auto trigger = WithBlob(result, 1);
    EXPECT_TRUE(plain->GetRawData(1).isEmpty());
    EXPECT_TRUE(newest->GetRawData(1).isEmpty());
    EXPECT_EQ(trigger->GetRawData(1).size(), 1);
    EXPECT_EQ(edited->GetRawData(2).size(), 30);
}

TEST_F(BlobCacheTest, ListedRecordsThatGrowOrShrinkAreCountedAtTheirSize) {
    owner.canReloadBlobs = true;
    ListStore store(&owner);
    const qint64 before = BlobCache().TotalSize();
    auto r1 = WithBlob(store, 40);
    // The cache counts a record at its current size, so a second blob on a listed record raises
    // the total by its 50 bytes.
    r1->SetRawData(2, QByteArray(50, 'p')); // the same record gains a picture
    EXPECT_EQ(BlobCache().TotalSize(), before + 90);
    auto r2 = WithBlob(store, 5);
    EXPECT_EQ(r1->TotalBlobSize(), 90); // 95 in all: within the limit
    // 90 + 5 + 6 = 101, over 100. Dropping r1, the oldest, leaves 11.
    auto r3 = WithBlob(store, 6);       // 101: r1 goes
    EXPECT_EQ(r1->TotalBlobSize(), 0);
    EXPECT_FALSE(BlobCache().Contains(r1.get()));
    EXPECT_EQ(BlobCache().TotalSize(), before + 11);
    // Discarding takes r2's 5 bytes out, and Init takes r3's 6 bytes out.
    r2->DiscardData(1);
    EXPECT_EQ(BlobCache().TotalSize(), before + 6);
    r3->Init();
    EXPECT_EQ(BlobCache().TotalSize(), before);
    r2.reset();
    r3.reset();
    EXPECT_EQ(BlobCache().TotalSize(), before);
}

// A record counted beyond 4 GiB of blobs is listed at 4 GiB (far over any limit) and takes
// that same figure out of the total when it is recounted or leaves.
TEST_F(BlobCacheTest, RecordsCountedPastFourGigabytesLeaveTheTotalAsItWas) {
    owner.canReloadBlobs = true;
    // A limit of 2^40 keeps every entry in the cache, so the totals below depend only on the cap.
    BlobCache().SetLimit(qint64(1) << 40);
    ListStore store(&owner);
    const qint64 before = BlobCache().TotalSize();
    // With optimizations off the records are not listed when built, so the test controls their
    // entries through Add.
    SetBlobOptimizations(false);
    auto r1 = WithBlob(store, 40);
    auto r2 = WithBlob(store, 40);
    SetBlobOptimizations(true);
    const qint64 fourGiB = 0xFFFFFFFF;
    // Counts of exactly 0xFFFFFFFF, one past it and 5 GiB are all listed at 0xFFFFFFFF, and the
    // same figure comes out on Remove.
    for (qint64 counted : {fourGiB, fourGiB + 1, qint64(5) << 30}) {
        SCOPED_TRACE(counted);
        BlobCache().Add(r1.get(), counted);
        EXPECT_EQ(BlobCache().TotalSize(), before + fourGiB);
        BlobCache().Remove(r1.get());
        EXPECT_EQ(BlobCache().TotalSize(), before);
    }
    BlobCache().Add(r2.get(), qint64(6) << 30);
    // A new value recounts the record at its real 30 bytes, replacing the capped figure instead of
    // adding to it.
    r2->SetRawData(1, QByteArray(30, 'c')); // recounted at its size
    EXPECT_EQ(BlobCache().TotalSize(), before + 30);
    r2.reset();
    EXPECT_EQ(BlobCache().TotalSize(), before);
}

TEST_F(BlobCacheTest, NothingIsListedWhileOptimizationsAreOff) {
    owner.canReloadBlobs = true;
    ListStore store(&owner);
    const int before = BlobCache().Count();
    SetBlobOptimizations(false);
    auto r1 = WithBlob(store, 500);
    auto r2 = WithBlob(store, 500);
    EXPECT_EQ(BlobCache().Count(), before);
    EXPECT_EQ(r1->GetRawData(1).size(), 500);
    auto empty = store.New();
    SetBlobOptimizations(true);
    // An empty blob is not listed, even with optimizations on.
    empty->SetRawData(1, {}); // an empty blob is not listed
    EXPECT_EQ(BlobCache().Count(), before);
}

TEST(NameValueContainer, CaseInsensitiveNamesReplaceAndDelete) {
    TNameValueContainer c;
    c.SetValuesByName(QStringLiteral("Key"), QStringLiteral("1"));
    // Names match regardless of case, so this replaces the value of "Key" instead of adding a
    // third entry.
    c.SetValuesByName(QStringLiteral("KEY"), QStringLiteral("2"));
    c.SetValuesByName(QStringLiteral("other"), QStringLiteral("3"));
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.ValuesByName(QStringLiteral("key")), QStringLiteral("2"));
    EXPECT_TRUE(c.ValuesByName(QStringLiteral("missing")).isEmpty());
    // Deleting a name that is not present does nothing.
    c.Delete(QStringLiteral("missing"));
    c.Delete(QStringLiteral("KEY"));
    EXPECT_EQ(c.Names(), QStringList({QStringLiteral("other")}));
    c.Clear();
    EXPECT_EQ(c.Count(), 0);

    TFieldInfoRecs fields;
    // Each call appends a record and returns its index.
    EXPECT_EQ(AddFieldInfoRec(fields), 0);
    EXPECT_EQ(AddFieldInfoRec(fields), 1);
    TTableInfoRecs tables;
    EXPECT_EQ(AddTableInfoRec(tables), 0);
    EXPECT_TRUE(tables[0].TableName.isEmpty());
}
