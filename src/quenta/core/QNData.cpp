/*
 * Holds the value storage of a dataset row and the conversions between field values and their raw
 * byte forms. Each TQNRecData owns one malloc'd block with a flag byte per field at its start,
 * per-field end offsets in 16 or 32 bits, then the value bytes; a value above SHARED_VALUE_SIZE
 * lives in a heap QByteArray whose pointer fills its slot. Values arrive through StoreBytes,
 * SetUtf8Text, SetFixedData or the row writer and leave through GetRawData and View. Every blob
 * change is reported to the single TBlobCache, which lists rows holding loaded blobs oldest first
 * and, once over its limit, makes older rows drop the blob bytes they can reload. A record must
 * leave the cache before it is emptied for reuse or freed, as Reuse and the destructor do.
 */
#include "quenta/core/QNData.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// The numeric raw forms are the host's bytes copied with memcpy, so a build whose stored bytes
// would not be little-endian is refused.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "raw forms are copied as host values");

namespace {

// The value's object bytes as they are, e.g. 8 bytes for a qint64 or a double.
template <typename T>
QByteArray ToRaw(T value) {
    QByteArray raw(int(sizeof(T)), '\0');
    std::memcpy(raw.data(), &value, sizeof(T));
    return raw;
}

// Reads only an array of exactly sizeof(T) bytes; any other size gives a value-initialised T, so a
// 4-byte array read as a double yields 0.0.
template <typename T>
T FromRaw(const QByteArray& raw) {
    T value{};
    if (raw.size() == int(sizeof(T)))
        std::memcpy(&value, raw.constData(), sizeof(T));
    return value;
}

// Unsigned and lexicographic, the shorter first; but an empty array after every other.
int CompareBytes(const QByteArray& a, const QByteArray& b) {
    // An empty side decides alone: empty against "a" gives 1 - 0 = 1, so the empty array sorts
    // after.
    if (a.isEmpty() || b.isEmpty())
        return int(a.isEmpty()) - int(b.isEmpty());
    // memcmp compares as unsigned bytes; on an equal prefix the shorter sorts first, so "ab" comes
    // before "abc".
    const int n = std::min(a.size(), b.size());
    const int c = std::memcmp(a.constData(), b.constData(), size_t(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <typename T>
int CompareValues(T a, T b) {
    // Only operator< is used, so a NaN compares equal to every value.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Reads exactly size bytes, in steps so a damaged length cannot make it allocate wildly.
bool ReadExactly(QIODevice& stream, qint64 size, QByteArray& out) {
    out.clear();
    // A negative length read from a damaged header fails at once.
    if (size < 0)
        return false;
    // On a seekable device a length beyond what remains fails before anything is read; a
    // sequential device is read until a read returns nothing.
    if (!stream.isSequential() && size > stream.bytesAvailable())
        return false;
    while (out.size() < size) {
        // At most 64 KiB per read, so the array grows only as real bytes arrive.
        const QByteArray chunk = stream.read(std::min<qint64>(size - out.size(), 1 << 16));
        if (chunk.isEmpty())
            return false;
        out += chunk;
    }
    return true;
}

} // namespace

// --- supported types ---

bool IsSupportedType(TFieldType type) {
    // The types the store keeps unchanged; DataTypeToSupportedDataType maps every other type onto
    // one of these or onto ftUnknown.
    switch (type) {
    case ftString:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftWideString:
    case ftLargeint:
    case ftGuid:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// For example ftInteger becomes ftLargeint and ftBCD becomes ftFloat; nested, interface and
// dispatch types give ftUnknown, and any type not listed falls back to ftWideString.
TFieldType DataTypeToSupportedDataType(TFieldType type) {
    if (IsSupportedType(type))
        return type;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return ftLargeint;
    case ftBCD:
    case ftFMTBcd:
        return ftFloat;
    case ftBytes:
    case ftVarBytes:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftVariant:
        return ftBlob;
    case ftDataSet:
    case ftInterface:
    case ftIDispatch:
        return ftUnknown;
    case ftOraClob:
        return ftMemo;
    default:
        return ftWideString;
    }
}

// --- raw forms ---

QByteArray WideCharToRaw(const QChar* text) {
    // A null pointer gives an empty array rather than being scanned.
    if (text == nullptr)
        return {};
    int length = 0;
    while (text[length] != QChar(0))
        ++length;
    // The UTF-16 units without the terminator: "ab" gives 4 bytes.
    return QByteArray(reinterpret_cast<const char*>(text), length * 2);
}

QByteArray WideStringToRaw(const QString& text) {
    return StringToRaw(text);
}

bool RawToBool(const QByteArray& raw) {
    // True only for a single nonzero byte; an empty or longer array reads as false.
    return raw.size() == 1 && raw[0] != 0;
}
QByteArray BoolToRaw(bool value) {
    return QByteArray(1, value ? '\1' : '\0');
}

qint64 RawToInt64(const QByteArray& raw) {
    // Empty or longer than 8 bytes gives 0; a shorter array fills the low bytes and leaves the
    // rest zero, so the 4 bytes of -1 read as 4294967295.
    if (raw.isEmpty() || raw.size() > 8)
        return 0;
    quint64 value = 0;
    std::memcpy(&value, raw.constData(), size_t(raw.size()));
    return qint64(value);
}

QByteArray Int64ToRaw(qint64 value) {
    return ToRaw<qint64>(value);
}
QByteArray CardinalToRaw(quint32 value) {
    return ToRaw<quint32>(value);
}
double RawToCurrency(const QByteArray& raw) {
    return FromRaw<double>(raw);
}
QByteArray CurrencyToRaw(double value) {
    return ToRaw<double>(value);
}
double RawToFloat(const QByteArray& raw) {
    return FromRaw<double>(raw);
}
QByteArray FloatToRaw(double value) {
    return ToRaw<double>(value);
}
TDateTime RawToDateTime(const QByteArray& raw) {
    return FromRaw<double>(raw);
}
QByteArray DateTimeToRaw(TDateTime value) {
    return ToRaw<double>(value);
}

TGUID RawToGUID(const QByteArray& raw) {
    TGUID guid;
    // Bytes that do not parse as a GUID give a default-constructed TGUID.
    if (!TGUID::tryFromByteArray(raw, guid))
        return TGUID{};
    return guid;
}

QByteArray GUIDToRaw(const TGUID& value) {
    return value.toByteArray();
}
QByteArray RawToAnsiString(const QByteArray& raw) {
    return raw;
}
QByteArray AnsiStringToRaw(const QByteArray& text) {
    return text;
}

QString RawToString(const QByteArray& raw) {
    // Rounds up, so 5 bytes give 3 characters.
    const int chars = (raw.size() + 1) / 2;
    QString text(chars, QChar(0));
    // Copy only the bytes there are: an odd count leaves the last high byte zero.
    std::memcpy(text.data(), raw.constData(), size_t(raw.size()));
    return text;
}

// out needs room for size units, as each input byte yields at most one UTF-16 unit; the return is
// the number of units written.
qsizetype Utf8ToUtf16(const char* text, qsizetype size, QChar* out) {
    // ASCII, most of what tables hold, is widened here directly; from the first other byte
    // on, Qt's decoder takes over.
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    qsizetype i = 0;
    // Eight bytes at a time; any set high bit means a non-ASCII byte in the chunk, and the loop
    // below then widens the bytes before it one by one.
    for (; i + 8 <= size; i += 8) {
        quint64 chunk;
        std::memcpy(&chunk, in + i, 8);
        if (chunk & 0x8080808080808080ULL)
            break;
        for (int k = 0; k < 8; ++k)
            out[i + k] = QChar(char16_t(in[i + k]));
    }
    for (; i < size && in[i] < 0x80; ++i)
        out[i] = QChar(char16_t(in[i]));
    // All ASCII: as many units as bytes.
    if (i == size)
        return size;
    // Decoding starts at the first non-ASCII byte and writes straight after the widened prefix;
    // the end pointer minus out is the whole unit count.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    const QChar* last = decoder.appendToBuffer(out + i, QByteArrayView(text + i, size - i));
    return last - out;
}

QByteArray StringToRaw(const QString& text) {
    // Two bytes per UTF-16 unit, the inverse of RawToString for even-sized arrays.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// --- TQNStoreOwner ---

int TQNStoreOwner::StoreFieldIndex(const QString& name) const {
    // Case-insensitive linear search; the first match wins and no match gives -1.
    for (int i = 0; i < StoreFieldCount(); ++i)
        if (StoreFieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// --- TQNRecData ---

namespace {

// A block request that fills the allocator's chunk: glibc hands out 16-byte steps with 8
// bytes of its own.
quint32 BlockSize(quint32 needed) {
    // Rounds the request plus the allocator's 8 bytes up to 16 and takes the 8 back: 50 gives (50
    // + 23) & ~15 = 64, minus 8 = 56; 57 gives 80 - 8 = 72.
    return ((needed + 8u + 15u) & ~15u) - 8u;
}

} // namespace

// Every held row has a record: it stays within a 80-byte chunk of the allocator.
static_assert(sizeof(TQNRecData) <= 72, "a record must fit a 80-byte allocator chunk");

TQNRecData::TQNRecData(TQNDataSetData* dataSetData, TBookmarkDataClass bookmarkClass)
    : FDataSetData(dataSetData) {
    QN_ASSERT(dataSetData != nullptr && dataSetData->DataSet() != nullptr);
    QN_ASSERT(bookmarkClass != nullptr);
    const int count = dataSetData->DataSet()->StoreFieldCount();
    // FFieldCount is 16 bits wide, so a store with more fields is refused here.
    QN_ASSERT(count >= 0 && count <= 0xFFFF);
    FFieldCount = quint16(count);
    // Flags and tags start cleared and values empty, as Init leaves them.
    FCapacity =
        BlockSize(ValuesStart() + std::min(dataSetData->RowBytesHint(), REUSED_BUFFER_LIMIT));
    FBlock = static_cast<quint8*>(std::malloc(FCapacity));
    if (FBlock == nullptr)
        throw std::bad_alloc();
    // Only the header is zeroed; with all end offsets at 0 every value is empty, so the value
    // bytes need no clearing.
    std::memset(FBlock, 0, ValuesStart());
    // The bookmark object is built inside the record's own space; the assertion checks it sits
    // where BookmarkData reads it.
    TBookmarkData* bookmark = bookmarkClass(this, FBookmarkSpace);
    QN_ASSERT(bookmark == BookmarkData());
}

TQNRecData::~TQNRecData() {
    // Leaves the cache first so its list never points at a freed record.
    if (FInBlobCache)
        BlobCache().Remove(this);
    // Before the block is freed, as the heap value pointers are stored in it.
    ReleaseValues();
    // Built in place, so it is destroyed explicitly and never deleted.
    BookmarkData()->~TBookmarkData();
    std::free(FBlock);
}

TFieldType TQNRecData::FieldType(int field) const {
    QN_ASSERT(field >= 0 && field < FieldCount());
    return Owner()->StoreFieldType(field);
}

void TQNRecData::FieldOutOfRange(int field) const {
    QN_ASSERT_MSG(false, QStringLiteral("Field index %1 out of range").arg(field));
    std::abort(); // not reached: the check throws
}

void TQNRecData::Grow(quint32 valueBytes) {
    // Summed in 64 bits so a huge value size cannot wrap before the check.
    const quint64 needed = quint64(ValuesStart()) + valueBytes;
    if (needed > 0x7FFFFFFFu)
        throw std::bad_alloc();
    const quint32 size = BlockSize(quint32(needed));
    auto* block = static_cast<quint8*>(std::realloc(FBlock, size));
    if (block == nullptr)
        throw std::bad_alloc();
    FBlock = block;
    FCapacity = size;
    // Later records start with room for a row this size.
    FDataSetData->SetRowBytesHint(valueBytes);
}

void TQNRecData::WidenOffsets(quint32 valueBytes) {
    // The old width's values are read before FWideOffsets flips, as ValuesStart and the offset
    // area both depend on it.
    const quint32 used = ValueBytes();
    const quint32 oldValuesStart = ValuesStart();
    std::vector<quint32> ends(NarrowOffsets(), NarrowOffsets() + FFieldCount);
    FWideOffsets = true;
    // Grows only when the wider header plus the values exceed the block.
    if (quint64(ValuesStart()) + valueBytes > FCapacity)
        Grow(valueBytes); // keeps the bytes where they are
    // memmove, as the old and new value ranges overlap.
    std::memmove(FBlock + ValuesStart(), FBlock + oldValuesStart, used);
    if (!ends.empty())
        std::memcpy(WideOffsets(), ends.data(), ends.size() * sizeof(quint32));
}

// delta is unsigned; a shrink arrives wrapped, and both widths wrap back: a 16-bit end of 100 plus
// 2^32 - 10 stores 90.
void TQNRecData::ShiftEnds(int field, quint32 delta) {
    if (FWideOffsets) {
        quint32* ends = WideOffsets();
        for (int i = field; i < FFieldCount; ++i)
            ends[i] += delta;
    } else {
        quint16* ends = NarrowOffsets();
        for (int i = field; i < FFieldCount; ++i)
            ends[i] = quint16(ends[i] + delta);
    }
}

void TQNRecData::ResizeValue(int field, quint32 size) {
    const quint32 start = Start(field);
    const quint32 end = End(field);
    // The same size moves nothing.
    if (end - start == size)
        return;
    const quint32 total = ValueBytes();
    // Grows before moving, so the later values have room to move up.
    if (size > end - start)
        Reserve(total + (size - (end - start)));
    // Later values move up or down (a loader filling fields in order moves none); their
    // offsets follow. The difference wraps as an unsigned number for a shrinking value.
    if (end != total) {
        char* values = reinterpret_cast<char*>(FBlock + ValuesStart());
        // Example: start 10, end 20, 50 bytes used, new size 5: the 30 bytes from 20 move to 15
        // and later ends shift by -5.
        std::memmove(values + start + size, values + end, total - end);
    }
    ShiftEnds(field, size - (end - start));
}

void TQNRecData::ReleaseValue(int field) {
    // A shared value's heap array is freed; only the form flags are cleared, so null and modified
    // state stay.
    quint8& flags = FBlock[field];
    if (flags & FLAG_SHARED)
        delete SharedValue(field);
    flags = quint8(flags & ~FORM_FLAGS);
}

void TQNRecData::ReleaseValues() {
    // Rows without heap values skip the scan.
    if (!FHasShared)
        return;
    FHasShared = false;
    for (int i = 0; i < FFieldCount; ++i)
        if (FBlock[i] & FLAG_SHARED) {
            delete SharedValue(i);
            FBlock[i] = quint8(FBlock[i] & ~FLAG_SHARED);
        }
}

char* TQNRecData::PrepareInline(int field, qsizetype size) {
    // Release comes first: it reads the heap pointer from the slot whose bytes ResizeValue then
    // reuses.
    ReleaseValue(field);
    ResizeValue(field, quint32(size));
    return Slot(field);
}

QByteArray& TQNRecData::SharedBuffer(int field, qsizetype size) {
    if (FBlock[field] & FLAG_SHARED) {
        QByteArray& raw = *SharedValue(field);
        // A buffer of its own with room is written in place.
        if (!raw.isDetached() || raw.capacity() < size)
            raw = QByteArray(size, Qt::Uninitialized);
        else
            raw.resize(size);
        // Other form flags are cleared while FLAG_SHARED stays, as the slot still holds the
        // pointer.
        FBlock[field] = quint8(FBlock[field] & ~(FORM_FLAGS & ~FLAG_SHARED));
        return raw;
    }
    ReleaseValue(field);
    // The slot now holds just the pointer's bytes.
    ResizeValue(field, sizeof(QByteArray*));
    auto* raw = new QByteArray(size, Qt::Uninitialized);
    std::memcpy(Slot(field), &raw, sizeof(raw));
    FBlock[field] = quint8(FBlock[field] | FLAG_SHARED);
    // Tells ReleaseValues there is a heap array to free.
    FHasShared = true;
    return *raw;
}

void TQNRecData::StoreBytes(int field, const QByteArray& bytes) {
    // Large values go to the heap form; copying the QByteArray only shares its data.
    if (bytes.size() > SHARED_VALUE_SIZE) {
        QByteArray copy = bytes; // shared, not copied
        StoreBytes(field, std::move(copy));
        return;
    }
    char* out = PrepareInline(field, bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
}

void TQNRecData::StoreBytes(int field, QByteArray&& bytes) {
    // The two overloads split at the same size, so each passes to the other at most once.
    if (bytes.size() <= SHARED_VALUE_SIZE) {
        StoreBytes(field, std::as_const(bytes));
        return;
    }
    if (FBlock[field] & FLAG_SHARED) {
        *SharedValue(field) = std::move(bytes);
        FBlock[field] = quint8(FBlock[field] & ~(FORM_FLAGS & ~FLAG_SHARED));
        return;
    }
    ReleaseValue(field);
    ResizeValue(field, sizeof(QByteArray*));
    auto* raw = new QByteArray(std::move(bytes));
    std::memcpy(Slot(field), &raw, sizeof(raw));
    FBlock[field] = quint8(FBlock[field] | FLAG_SHARED);
    FHasShared = true;
}

TQNRecData::TValueView TQNRecData::View(int field) const {
    // A shared value is read from its heap array; every other form is the slot's bytes.
    const quint8 flags = FBlock[field];
    if (flags & FLAG_SHARED) {
        const QByteArray* raw = SharedValue(field);
        return {raw->constData(), raw->size()};
    }
    return {Slot(field), SlotSize(field)};
}

QByteArray TQNRecData::GetRawData(int field) const {
    const quint8 flags = FlagAt(field);
    // A value neither loaded nor fixed gives an empty array, so a kept preview never passes for
    // the whole value.
    if (!(flags & (FLAG_FULL_DATA | FLAG_FIXED)))
        return {};
    if (flags & FLAG_SHARED)
        return *SharedValue(field);
    const TValueView view = View(field);
    if (view.size == 0)
        return {};
    if (flags & FLAG_UTF8) {
        // Room for one unit per UTF-8 byte, then cut to what was written: "héllo" is 6 bytes, 5
        // units, 10 bytes.
        QByteArray raw(view.size * 2, Qt::Uninitialized);
        raw.truncate(Utf8ToUtf16(view.data, view.size, reinterpret_cast<QChar*>(raw.data())) * 2);
        return raw;
    }
    return QByteArray(view.data, view.size);
}

TQNRecData::TStoredForm TQNRecData::GetStoredValue(int field, const char*& data,
                                                   qsizetype& size) const {
    (void)field, (void)data, (void)size;
    return TStoredForm::None; // what a field holds here is known to the record class only
}

bool TQNRecData::InlineUtf8(int field, const char*& data, qsizetype& size) const {
    // Only a non-null, loaded value kept inline as UTF-8; shared, fixed or sized forms fail.
    constexpr quint8 Mask = FLAG_NOT_NULL | FLAG_FULL_DATA | FORM_FLAGS;
    if ((FlagAt(field) & Mask) != (FLAG_NOT_NULL | FLAG_FULL_DATA | FLAG_UTF8))
        return false;
    data = Slot(field);
    size = SlotSize(field);
    return true;
}

bool TQNRecData::PlainBytes(int field, const char*& data, qsizetype& size) const {
    // FLAG_SHARED is left out of the mask, as View reads heap values too.
    constexpr quint8 Mask = FLAG_NOT_NULL | FLAG_FULL_DATA | (FORM_FLAGS & ~FLAG_SHARED);
    if ((FlagAt(field) & Mask) != (FLAG_NOT_NULL | FLAG_FULL_DATA))
        return false;
    const TValueView view = View(field);
    data = view.data;
    size = view.size;
    return true;
}

bool TQNRecData::FixedBytes(int field, const char*& data) const {
    // Only the 8-byte fixed form; loaded state is not tested.
    constexpr quint8 Mask = FLAG_NOT_NULL | FORM_FLAGS;
    if ((FlagAt(field) & Mask) != (FLAG_NOT_NULL | FLAG_FIXED) || SlotSize(field) != 8)
        return false;
    data = Slot(field);
    return true;
}

void TQNRecData::SetUtf8Text(int field, const char* text, qsizetype size, TFieldType type) {
    // Long text and blob types are widened to UTF-16 at once, in a buffer of two bytes per input
    // byte; short text stays UTF-8 inline and is widened on read.
    if (size > SHARED_VALUE_SIZE || IsBlobFieldType(type)) {
        FillRawData(field, size * 2, type, [&](char* raw) {
            return Utf8ToUtf16(text, size, reinterpret_cast<QChar*>(raw)) * 2;
        });
        return;
    }
    CheckField(field);
    Q_ASSERT(type == FieldType(field));
    char* out = PrepareInline(field, size);
    if (size > 0)
        std::memcpy(out, text, size_t(size));
    // GetRawData widens only values carrying this flag.
    FBlock[field] = quint8(FBlock[field] | FLAG_UTF8);
    RawDataChanged(field, false);
}

void TQNRecData::CopyFieldData(const TQNRecData& source, int field, int sourceField) {
    CheckField(field);
    // Keeps this record's private flags, takes the source's others and marks the field modified.
    FBlock[field] =
        quint8((FBlock[field] & PRIVATE_FLAGS) | source.Flags(sourceField) | FLAG_MODIFIED);
    if (!source.GetFullData(sourceField)) {
        // A value that is not loaded stays not loaded (an empty copy would pass for it).
        const qint64 size = source.GetBlobSize(sourceField);
        // A size known and data present: the preview and size are copied, so the value still reads
        // as not loaded.
        if (size >= 0 && source.GetHasData(sourceField)) {
            const QByteArray preview = source.GetBlobPreview(sourceField);
            SetBlobPreview(field, preview.constData(), preview.size(), size);
            SetModified(field, true);
        } else {
            // Otherwise the field becomes empty with no loaded data.
            ReleaseValue(field);
            ResizeValue(field, 0);
            FBlock[field] = quint8(FBlock[field] & ~(PRIVATE_FLAGS | FLAG_FULL_DATA));
            if (FInBlobCache)
                BlobCache().Update(this);
        }
        return;
    }
    SetRawData(field, source.GetRawData(sourceField));
}

QByteArray TQNRecData::GetNativeData(int field) const {
    return GetRawData(field);
}

void TQNRecData::SetNativeData(int field, const QByteArray& bytes) {
    SetRawData(field, bytes);
    SetModified(field, true);
}

void TQNRecData::Init() {
    Empty();
}

void TQNRecData::Empty() {
    ReleaseValues();
    // Emptied, the row goes back to 16-bit offsets: the block has room, they take less. The
    // wider header is cleared whole, then the tags take the derived class's empty tag.
    std::memset(FBlock, 0, ValuesStart());
    FWideOffsets = false;
    // A zero tag needs no fill, as the header was just zeroed.
    if (FEmptyTag != 0)
        FillFieldTags(FEmptyTag);
    if (FInBlobCache)
        BlobCache().Update(this);
}

void TQNRecData::Reuse() {
    // Leaves the cache before Empty, which would only update a listed size.
    if (FInBlobCache)
        BlobCache().Remove(this);
    Empty();
    // A record that once held many value bytes does not keep their room.
    if (FCapacity > ValuesStart() + REUSED_BUFFER_LIMIT) {
        const quint32 size = BlockSize(ValuesStart() + FDataSetData->RowBytesHint());
        // When realloc fails the larger block is kept.
        if (auto* block = static_cast<quint8*>(std::realloc(FBlock, size))) {
            FBlock = block;
            FCapacity = size;
        }
    }
    FBookmarkFlag = bfCurrent;
    BookmarkData()->Reset();
}

void TQNRecData::Assign(const TQNRecData& source) {
    QN_ASSERT(source.FieldCount() == FieldCount());
    if (&source == this)
        return;
    // Frees this record's heap values before their pointers are overwritten.
    if (FHasShared)
        ReleaseValues();
    // The layout is the same: one copy of the used part of the block, then the shared values
    // get references of their own.
    const quint32 values = source.ValueBytes();
    // Set before Reserve, as ValuesStart depends on the offset width.
    FWideOffsets = source.FWideOffsets;
    Reserve(values);
    // Shared slots now hold the source's pointers; the loop below gives each its own array, so the
    // two records never free the same one.
    std::memcpy(FBlock, source.FBlock, source.UsedBytes());
    FHasShared = source.FHasShared;
    if (FHasShared)
        for (int i = 0; i < FFieldCount; ++i)
            if (FBlock[i] & FLAG_SHARED) {
                auto* raw = new QByteArray(*source.SharedValue(i));
                std::memcpy(Slot(i), &raw, sizeof(raw));
            }
    // Runs for every row a dataset moves to: the flag bytes eight (or four) at a time, the
    // last word overlapping the one before (setting a bit twice does no harm).
    quint8* flags = FBlock;
    const int count = FFieldCount;
    const auto mark = [flags](int at, auto word) {
        using Word = decltype(word);
        std::memcpy(&word, flags + at, sizeof(Word));
        word = Word(word | Word(0x0101010101010101ull * FLAG_MODIFIED));
        std::memcpy(flags + at, &word, sizeof(Word));
    };
    // Example: 10 fields mark 0–7 and then 2–9; 8 fields mark 0–7 once; 5 fields mark 0–3 and 1–4.
    if (count >= 8) {
        for (int i = 0; i + 8 < count; i += 8)
            mark(i, quint64());
        mark(count - 8, quint64());
    } else if (count >= 4) {
        mark(0, quint32());
        mark(count - 4, quint32());
    } else {
        for (int i = 0; i < count; ++i)
            flags[i] = quint8(flags[i] | FLAG_MODIFIED);
    }
    if (FInBlobCache)
        BlobCache().Update(this);
}

void TQNRecData::CopyFrom(const TQNRecData& source) {
    for (int i = 0; i < source.FieldCount(); ++i) {
        // Fields are matched by name, case-insensitively; a source field this store lacks is
        // skipped.
        const int field = Owner()->StoreFieldIndex(source.Owner()->StoreFieldName(i));
        if (field >= 0)
            CopyFieldData(source, field, i);
    }
}

bool TQNRecData::GetField(int field, QByteArray* buffer) const {
    const bool hasData = GetHasData(field);
    // A null buffer only asks whether the field has data.
    if (!hasData || buffer == nullptr)
        return hasData;
    const QByteArray& raw = GetRawData(field);
    // Each type is written in its canonical size, e.g. an ftLargeint always as 8 bytes and a
    // boolean as 1.
    switch (FieldType(field)) {
    case ftString:
    case ftMemo:
        *buffer = raw;
        break;
    case ftWideString:
    case ftWideMemo:
        *buffer = StringToRaw(RawToString(raw));
        break;
    case ftBoolean:
        *buffer = BoolToRaw(RawToBool(raw));
        break;
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
        *buffer = FloatToRaw(RawToFloat(raw));
        break;
    case ftCurrency:
        *buffer = CurrencyToRaw(RawToCurrency(raw));
        break;
    case ftLargeint:
        *buffer = Int64ToRaw(RawToInt64(raw));
        break;
    case ftGuid:
        *buffer = GUIDToRaw(RawToGUID(raw));
        break;
    default:
        QN_ASSERT_MSG(false, QStringLiteral("GetField: unsupported field type %1")
                                 .arg(FieldTypeName(FieldType(field))));
    }
    return true;
}

void TQNRecData::SetField(int field, const QByteArray* buffer) {
    QByteArray raw;
    const TFieldType type = FieldType(field);
    // The type is checked before the record changes.
    switch (type) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo:
    case ftBoolean:
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftCurrency:
    case ftLargeint:
    case ftGuid:
        break;
    default:
        QN_ASSERT_MSG(
            false, QStringLiteral("SetField: unsupported field type %1").arg(FieldTypeName(type)));
    }
    if (buffer != nullptr) {
        switch (type) {
        case ftWideString:
        case ftWideMemo:
            raw = StringToRaw(RawToString(*buffer));
            break;
        case ftBoolean:
            // Only the first byte decides a boolean.
            raw = BoolToRaw(!buffer->isEmpty() && (*buffer)[0] != 0);
            break;
        case ftFloat:
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftCurrency:
            // FromRaw needs exactly 8 bytes, so a buffer of any other size stores 0.
            raw = FloatToRaw(FromRaw<double>(*buffer));
            break;
        case ftLargeint:
            raw = Int64ToRaw(RawToInt64(*buffer));
            break;
        case ftGuid:
            raw = GUIDToRaw(RawToGUID(*buffer));
            break;
        default:
            raw = *buffer;
            break;
        }
    }
    // A null buffer leaves the field null with empty bytes.
    SetHasData(field, buffer != nullptr);
    SetModified(field, true);
    SetRawData(field, std::move(raw));
}

QByteArray TQNRecData::GetBlobData(int field) const {
    return GetRawData(field);
}

void TQNRecData::SetBlobData(int field, const QByteArray& bytes) {
    SetRawData(field, bytes);
}

void TQNRecData::ClearModifiedFlag() {
    for (int i = 0; i < FFieldCount; ++i)
        FBlock[i] = quint8(FBlock[i] & ~FLAG_MODIFIED);
}

void TQNRecData::SetRawData(int field, const QByteArray& bytes) {
    QN_ASSERT(field >= 0 && field < FieldCount());
    StoreBytes(field, bytes);
    RawDataChanged(field, IsBlobFieldType(FieldType(field)));
}

void TQNRecData::SetRawData(int field, QByteArray&& bytes) {
    QN_ASSERT(field >= 0 && field < FieldCount());
    StoreBytes(field, std::move(bytes));
    RawDataChanged(field, IsBlobFieldType(FieldType(field)));
}

void TQNRecData::SetRawData(int field, QByteArray&& bytes, TFieldType type) {
    QN_ASSERT(field >= 0 && field < FieldCount());
    // Checked in debug builds only.
    Q_ASSERT(type == FieldType(field)); // debug builds only: the loader calls this per value
    StoreBytes(field, std::move(bytes));
    RawDataChanged(field, IsBlobFieldType(type));
}

void TQNRecData::SetFixedData(int field, qint64 bits) {
    QN_ASSERT(field >= 0 && field < FieldCount());
    Q_ASSERT(!IsBlobFieldType(FieldType(field))); // blob sizes are counted from their bytes
    char* out = PrepareInline(field, sizeof(bits));
    std::memcpy(out, &bits, sizeof(bits));
    // RawDataChanged is not called, so the blob cache is not told.
    FBlock[field] = quint8((FBlock[field] & ~FLAG_BLOB) | FLAG_FIXED | FLAG_FULL_DATA);
}

void TQNRecData::NotAppendable(int field) const {
    QN_ASSERT_MSG(false, QStringLiteral("Field %1 cannot be appended: a later value is set or "
                                        "the value is too large")
                             .arg(field));
    std::abort(); // not reached: the check throws
}

void TQNRecData::TRowWriter::NotEmpty() {
    QN_ASSERT_MSG(false, QStringLiteral("A row is written in field order into an empty record"));
    std::abort(); // not reached: the check throws
}

char* TQNRecData::TRowWriter::SlowSlot(TQNRecData& rec, int next, quint32 end, int field,
                                       quint32 size) {
    // The pending end offset is stored before the slow path reads the offsets.
    if (next < rec.FFieldCount)
        rec.SetEnds(next, end);
    return rec.AppendSlot(field, size);
}

void TQNRecData::TRowWriter::Refuse(TQNRecData& rec, int next, quint32 end, int field) {
    if (next < rec.FFieldCount) // the values written so far stay readable
        rec.SetEnds(next, end);
    rec.NotAppendable(field);
}

void TQNRecData::EndAppend(qint64 blobBytes) {
    // A listed record only updates its counted size; an unlisted one joins when its row holds blob
    // bytes.
    if (FInBlobCache)
        BlobCache().Update(this);
    else if (blobBytes > 0)
        BlobCache().Add(this, blobBytes);
}

void TQNRecData::RawDataChanged(int field, bool isBlob) {
    quint8& flags = FBlock[field];
    // Marks the value loaded; the blob flag follows isBlob.
    flags = quint8(isBlob ? (flags | FLAG_FULL_DATA | FLAG_BLOB)
                          : (flags | FLAG_FULL_DATA) & ~FLAG_BLOB);
    if (isBlob) {
        if (FInBlobCache)
            BlobCache().Update(this);
        // Add ignores listed records, so a listed row is just re-sized by Update.
        if (View(field).size != 0)
            BlobCache().Add(this);
    }
}

void TQNRecData::SetData(int field, const char* buffer, int size) {
    // A null buffer or a size of 0 or less stores an empty value.
    if (buffer == nullptr || size <= 0)
        SetRawData(field, QByteArray());
    else
        SetRawData(field, QByteArray(buffer, size));
}

void TQNRecData::DiscardData(int field) {
    QN_ASSERT(field >= 0 && field < FieldCount());
    const quint8 flags = FBlock[field];
    if (flags & FLAG_FULL_DATA) {
        // What a cell shows of it stays: its size and first bytes.
        const qint64 size = GetBlobSize(field);
        const QByteArray preview = (flags & FLAG_FIXED) ? QByteArray() : GetBlobPreview(field);
        // The slot becomes an 8-byte size followed by the preview bytes; a fixed value keeps only
        // its size.
        char* out = PrepareInline(field, 8 + preview.size());
        std::memcpy(out, &size, 8);
        if (!preview.isEmpty())
            std::memcpy(out + 8, preview.constData(), size_t(preview.size()));
        FBlock[field] = quint8((FBlock[field] & ~FLAG_FULL_DATA) | FLAG_SIZED);
    }
    if (FInBlobCache && IsBlobFieldType(FieldType(field)))
        BlobCache().Update(this);
}

void TQNRecData::SetBlobPreview(int field, const char* firstBytes, qsizetype count, qint64 size) {
    QN_ASSERT(field >= 0 && field < FieldCount());
    // The preview can never exceed the full size.
    QN_ASSERT(count >= 0 && size >= count);
    char* out = PrepareInline(field, 8 + count);
    std::memcpy(out, &size, 8);
    if (count > 0)
        std::memcpy(out + 8, firstBytes, size_t(count));
    // Marked sized and not null but not loaded, so GetRawData yields nothing until the value is
    // loaded again.
    FBlock[field] = quint8((FBlock[field] & ~FLAG_FULL_DATA) | FLAG_SIZED | FLAG_NOT_NULL);
    if (FInBlobCache)
        BlobCache().Update(this);
}

qint64 TQNRecData::GetBlobSize(int field) const {
    const quint8 flags = FlagAt(field);
    if (flags & FLAG_FULL_DATA) {
        // A loaded null value has size 0.
        if (!(flags & FLAG_NOT_NULL))
            return 0;
        // Kept as UTF-8, the size is that of the widened UTF-16 bytes.
        if (flags & FLAG_UTF8)
            return GetRawData(field).size();
        return View(field).size;
    }
    // -1 means the size is unknown.
    if (!(flags & FLAG_SIZED))
        return -1;
    qint64 size;
    // A sized value keeps its full size in the slot's first 8 bytes.
    std::memcpy(&size, Slot(field), 8);
    return size;
}

QByteArray TQNRecData::GetBlobPreview(int field) const {
    const quint8 flags = FlagAt(field);
    if (flags & FLAG_FULL_DATA) {
        if (flags & FLAG_UTF8)
            return GetRawData(field).left(BLOB_PREVIEW_SIZE);
        const TValueView view = View(field);
        return QByteArray(view.data, std::min(view.size, BLOB_PREVIEW_SIZE));
    }
    if (!(flags & FLAG_SIZED))
        return {};
    // The bytes after the 8-byte size.
    return QByteArray(Slot(field) + 8, qsizetype(SlotSize(field)) - 8);
}

qint64 TQNRecData::TotalBlobSize() const {
    // Loaded blob values only: the first bytes kept of one that is not loaded do not count.
    qint64 total = 0;
    for (int i = 0; i < FFieldCount; ++i)
        if ((FBlock[i] & (FLAG_BLOB | FLAG_FULL_DATA | FLAG_FIXED)) == (FLAG_BLOB | FLAG_FULL_DATA))
            total += View(i).size;
    return total;
}

void TQNRecData::DiscardBlobs() {
    for (int i = 0; i < FieldCount(); ++i)
        if (IsBlobFieldType(FieldType(i)))
            DiscardData(i);
}

bool TQNRecData::CanDiscardBlobs() const {
    // A dataset that cannot reload blobs keeps them all.
    if (!Owner()->StoreCanReloadBlobs())
        return false;
    for (int i = 0; i < FieldCount(); ++i)
        if (IsBlobFieldType(FieldType(i)) && GetModified(i))
            return false;
    return true;
}

int TQNRecData::CompareTo(const TQNRecData* other, int field) const {
    QN_ASSERT(other != nullptr);
    QN_ASSERT(field >= 0 && field < FieldCount() && field < other->FieldCount());
    const bool a = GetHasData(field);
    const bool b = other->GetHasData(field);
    // Null sorts first: null against a value gives 0 - 1 = -1, two nulls are equal.
    if (!a || !b)
        return int(a) - int(b);
    const QByteArray& ra = GetRawData(field);
    const QByteArray& rb = other->GetRawData(field);
    switch (FieldType(field)) {
    case ftBoolean:
        return int(RawToBool(ra)) - int(RawToBool(rb));
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftCurrency: // the buffer holds a double
        return CompareValues(RawToFloat(ra), RawToFloat(rb));
    case ftLargeint:
        return CompareValues(RawToInt64(ra), RawToInt64(rb));
    default:
        return CompareBytes(ra, rb);
    }
}

void TQNRecData::SaveToStream(QIODevice& stream) const {
    // Per field: the flag byte, a 4-byte length, then the bytes as GetRawData returns them.
    for (int i = 0; i < FFieldCount; ++i) {
        const char flag = char(Flags(i));
        const QByteArray raw = GetRawData(i);
        stream.write(&flag, 1);
        stream.write(ToRaw<qint32>(qint32(raw.size())));
        stream.write(raw);
    }
}

bool TQNRecData::LoadFromStream(QIODevice& stream) {
    // Everything is read into temporaries first, so a short or damaged stream returns false with
    // the record unchanged.
    std::vector<quint8> flags(FFieldCount, 0);
    std::vector<QByteArray> raw(FFieldCount, QByteArray());
    for (size_t i = 0; i < flags.size(); ++i) {
        QByteArray head;
        if (!ReadExactly(stream, 5, head))
            return false;
        // Private flags are not taken from the stream.
        flags[i] = quint8(quint8(head[0]) & ~PRIVATE_FLAGS);
        if (!ReadExactly(stream, FromRaw<qint32>(head.mid(1)), raw[i]))
            return false;
    }
    // The flags as written (a blob saved unloaded stays unloaded).
    for (int i = 0; i < FFieldCount; ++i) {
        StoreBytes(i, std::move(raw[size_t(i)]));
        // StoreBytes has chosen the form; the flags are then replaced, keeping only FLAG_SHARED
        // from it and setting FLAG_BLOB by field type.
        FBlock[i] = quint8((FBlock[i] & FLAG_SHARED) | flags[size_t(i)] |
                           (IsBlobFieldType(FieldType(i)) ? FLAG_BLOB : 0));
    }
    if (FInBlobCache)
        BlobCache().Update(this);
    // Add ignores a listed record, so this joins only an unlisted row that holds loaded blob
    // bytes.
    if (TotalBlobSize() > 0)
        BlobCache().Add(this);
    return true;
}

// --- TQNDataSetData ---

TQNDataSetData::TQNDataSetData(TQNStoreOwner* dataSet) : FDataSet(dataSet) {
    QN_ASSERT(dataSet != nullptr);
}

int TQNDataSetData::Append(std::unique_ptr<TQNRecData>) {
    // The base store does not append: -1 means no row.
    return -1;
}

void TQNDataSetData::Insert(int, std::unique_ptr<TQNRecData>) {}

int TQNDataSetData::LastIndex() {
    // The count minus one, so an empty store gives -1.
    return GetCount() - 1;
}

// --- blob cache ---

// Constant-initialised and trivially destroyed: in place before any record exists, and
// records freed during shut-down still leave it safely.
constinit TBlobCache TheBlobCache;

void TBlobCache::Add(TQNRecData* record) {
    // Counts the record's loaded blob bytes for it.
    if (record != nullptr && !record->FInBlobCache) // a listed record is not counted again
        Add(record, record->TotalBlobSize());
}

void TBlobCache::Add(TQNRecData* record, qint64 blobBytes) {
    // With blob optimisations off no record is listed.
    if (!DataTuning().BlobOptimizations || record == nullptr || record->FInBlobCache)
        return;
    record->FInBlobCache = true;
    // Appended at the tail: the newest record is last.
    record->FCachePrev = FLast;
    record->FCacheNext = nullptr;
    if (FLast != nullptr)
        FLast->FCacheNext = record;
    else
        FFirst = record;
    FLast = record;
    ++FCount;
    record->FCacheSize = CountedSize(blobBytes);
    FTotal += record->FCacheSize;
    // Every loaded row holding a blob comes here: a cache under its limit is not walked.
    FModified = FTotal > FLimit;
    if (FModified)
        Trim();
}

void TBlobCache::Unlink(TQNRecData* record) {
    // Relinks its neighbours, moving the head or tail when the record is at an end.
    if (record->FCachePrev != nullptr)
        record->FCachePrev->FCacheNext = record->FCacheNext;
    else
        FFirst = record->FCacheNext;
    if (record->FCacheNext != nullptr)
        record->FCacheNext->FCachePrev = record->FCachePrev;
    else
        FLast = record->FCachePrev;
    record->FCachePrev = nullptr;
    record->FCacheNext = nullptr;
    record->FInBlobCache = false;
    // Its counted size leaves the total.
    FTotal -= record->FCacheSize;
    record->FCacheSize = 0;
    --FCount;
}

void TBlobCache::Remove(TQNRecData* record) {
    if (record == nullptr || !record->FInBlobCache)
        return;
    Unlink(record);
}

void TBlobCache::Update(const TQNRecData* record) {
    if (record == nullptr || !record->FInBlobCache)
        return;
    auto* listed = const_cast<TQNRecData*>(record);
    const quint32 size = CountedSize(record->TotalBlobSize());
    // Only the change in its counted size reaches the total.
    FTotal += qint64(size) - qint64(listed->FCacheSize);
    listed->FCacheSize = size;
}

bool TBlobCache::Contains(const TQNRecData* record) const {
    return record != nullptr && record->FInBlobCache;
}

void TBlobCache::Trim() {
    // Only runs after an Add pushed the total over the limit.
    if (!FModified)
        return;
    FModified = false;
    if (FTotal <= FLimit)
        return;
    qint64 sum = 0;
    bool over = false;
    // Walks newest to oldest, summing sizes; from the record that first passes the limit on,
    // records are trimmed: with a limit of 100 and newest sizes 40, 50, 30, 20 the third and
    // fourth go.
    for (TQNRecData* record = FLast; record != nullptr;) {
        TQNRecData* older = record->FCachePrev;
        if (!over) {
            sum += record->TotalBlobSize();
            over = sum > FLimit;
        }
        // Only blobs that can be loaded again go; edited ones and those of datasets that
        // cannot reload them stay.
        if (over && record->CanDiscardBlobs()) {
            // Drops the record's blob bytes and its listing; records that cannot reload them stay
            // listed and keep counting.
            record->DiscardBlobs(); // updates its listed size to 0
            Unlink(record);
        }
        record = older;
    }
}
