#pragma once

// Records and record stores of the data-access core. A record (TQNRecData) is one row: per
// field a flag byte and the value's raw bytes; it is also the record buffer the dataset
// framework hands around. A store (TQNDataSetData) holds the rows of one open dataset; the
// dataset reaches it, and it reaches the dataset through TQNStoreOwner.
//
// Used on the user-interface thread only: records, stores and the blob cache take no locks.

#include "platform/db/DBCommon.h"
#include "platform/db/DateTime.h"
#include "platform/db/FieldType.h"
#include "platform/db/Guid.h"
#include "quenta/core/QNTuning.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

// How many first bytes of a blob left out of its row are read for what a cell shows (the
// picture-format test looks as far as a wrapper header of 78 bytes plus a signature).
inline constexpr qsizetype BLOB_PREVIEW_SIZE = 128;

// Bits of a field's flag byte.
inline constexpr quint8 FLAG_NOT_NULL = 1;  // the field has a value
inline constexpr quint8 FLAG_FULL_DATA = 2; // the value is loaded (a blob left out is not)
inline constexpr quint8 FLAG_MODIFIED = 4;  // changed since read or last posted

// The field types a record can store.
bool IsSupportedType(TFieldType type);
inline bool IsBlobFieldType(TFieldType type) {
    return type == ftBlob || type == ftGraphic;
}
// The stored type of any field type (an unsupported type maps to the one that holds it).
TFieldType DataTypeToSupportedDataType(TFieldType type);

// --- raw forms (little-endian; values of an unexpected length read as zero) ---
QByteArray WideCharToRaw(const QChar* text); // zero-terminated UTF-16
QByteArray WideStringToRaw(const QString& text);
bool RawToBool(const QByteArray& raw);
QByteArray BoolToRaw(bool value);
qint64 RawToInt64(const QByteArray& raw); // 1 to 8 bytes, zero-extended
QByteArray Int64ToRaw(qint64 value);
QByteArray CardinalToRaw(quint32 value);
// Currency fields keep the framework buffer's 8 bytes, which hold a double.
double RawToCurrency(const QByteArray& raw);
QByteArray CurrencyToRaw(double value);
double RawToFloat(const QByteArray& raw);
QByteArray FloatToRaw(double value);
TDateTime RawToDateTime(const QByteArray& raw);
QByteArray DateTimeToRaw(TDateTime value);
TGUID RawToGUID(const QByteArray& raw);
QByteArray GUIDToRaw(const TGUID& value);
QByteArray RawToAnsiString(const QByteArray& raw);
QByteArray AnsiStringToRaw(const QByteArray& text);
// UTF-16 text; an odd byte count rounds the character count up (the last byte is the low
// half of the last character).
QString RawToString(const QByteArray& raw);
QByteArray StringToRaw(const QString& text);
// Decodes UTF-8 into out, which has room for size units; returns the units written. A leading
// U+FEFF is a character, a sequence cut short or malformed is a replacement character.
qsizetype Utf8ToUtf16(const char* text, qsizetype size, QChar* out);

// --- what a store needs of its dataset ---
class TQNStoreOwner {
public:
    virtual ~TQNStoreOwner() = default;
    // The dataset's fields, by their position in its field list (the record slot).
    virtual int StoreFieldCount() const = 0;
    virtual TFieldType StoreFieldType(int field) const = 0;
    virtual QString StoreFieldName(int field) const = 0;
    // -1 when no field has that name (case-insensitive).
    virtual int StoreFieldIndex(const QString& name) const;
    // The key fields that identify a row, separated by ";".
    virtual QString StoreKeyFieldNames() const { return {}; }
    // The dataset's record count (an estimate for an SQL result not fetched to its end),
    // and whether it is exact.
    virtual int StoreRecordCount() = 0;
    virtual bool StoreRecordCountValid() { return true; }
    // The framework's number of record buffers.
    virtual int StoreBufferCount() const { return 1; }
    // SQL datasets: the store asks them for rows offset .. offset+limit-1 (they clear the
    // store and Append the rows), and raises their highest known row number.
    virtual bool StoreIsSQLDataSet() const { return false; }
    virtual void StoreLoadRecords(int offset, int limit) {
        (void)offset;
        (void)limit;
    }
    virtual int StoreLastRecNo() const { return -1; }
    virtual void StoreRaiseLastRecNo(int recNo) { (void)recNo; }
    // The driver's row loader: the result's last row has been stepped; a loading pass was
    // stopped (the rows loaded so far stay); whether blob values are fetched with their row.
    virtual void StoreEofReached() {}
    virtual void StoreAbort() {}
    virtual bool StoreCacheBlobs() const { return true; }
    // Whether an inserted row names every data column, nulls included.
    virtual bool StoreInsertNulls() const { return false; }
    // Whether a discarded blob can be loaded again (a result with a row key can; an
    // in-memory dataset cannot).
    virtual bool StoreCanReloadBlobs() const { return false; }
};

class TQNRecData;
class TQNDataSetData;

// The bookmark of a record; the store chooses its class. It is built inside its record
// (MakeBookmarkData), which is how it finds the record without keeping a pointer to it.
class TBookmarkData {
public:
    explicit TBookmarkData(TQNRecData* recData) { (void)recData; }
    virtual ~TBookmarkData() = default;
    TBookmarkData(const TBookmarkData&) = delete;
    TBookmarkData& operator=(const TBookmarkData&) = delete;

    // The record that holds the bookmark.
    TQNRecData* RecData() const;
    // Called when the record is filled from stored row position curRec (0-based).
    virtual void UpdateBookmark(int curRec) { (void)curRec; }
    // The bookmark bytes.
    virtual TBookmark GetBookmark() = 0;
    virtual void SetBookmarkData(const TBookmark& data) = 0;
    virtual int GetBookmarkSize() const = 0;
    // Back to the state of a new bookmark, for a record made ready for another row.
    virtual void Reset() {}
};

// A record keeps its bookmark inside itself (every held row has one): the class builds it in
// the space it is given, at most BOOKMARK_DATA_SPACE bytes (its virtual table and a number).
inline constexpr size_t BOOKMARK_DATA_SPACE = 16;
using TBookmarkDataClass = TBookmarkData* (*)(TQNRecData*, void*);
using TQNRecDataClass = std::unique_ptr<TQNRecData> (*)(TQNDataSetData*, TBookmarkDataClass);

template <typename B>
TBookmarkData* MakeBookmarkData(TQNRecData* recData, void* space) {
    static_assert(sizeof(B) <= BOOKMARK_DATA_SPACE && alignof(B) <= alignof(qint64),
                  "a bookmark class must fit the space a record keeps for it");
    return new (space) B(recData);
}

// The space of a record that its bookmark is built in. A base of the record, so that the
// bookmark's address leads back to its record by a plain cast.
struct TQNBookmarkSpace {
    alignas(qint64) unsigned char FBookmarkSpace[BOOKMARK_DATA_SPACE];
};

template <typename R>
std::unique_ptr<TQNRecData> MakeRecData(TQNDataSetData* data, TBookmarkDataClass bookmarkClass) {
    return std::make_unique<R>(data, bookmarkClass);
}

// One row. Fields are addressed by their position in the dataset's field list.
//
// A row is held in one block: per field a flag byte and a tag byte, per field the offset where
// its value ends, then the values themselves one after another in field order (numbers as
// their 8 bytes, text and small blobs as their bytes). A value larger than SHARED_VALUE_SIZE
// is kept by reference instead (its QByteArray is shared, not copied). The offsets are 16-bit
// while the values fit in NARROW_VALUE_BYTES and 32-bit (4-aligned) once they grow past it.
// A window or an in-memory dataset holds many rows, so what one row costs beyond its values'
// bytes is kept small: the record object fits a 80-byte allocator chunk.
class TQNRecData : public TRecordBuffer, private TQNBookmarkSpace {
public:
    // Asserts both are given; one flag byte and one raw value per field of the dataset.
    TQNRecData(TQNDataSetData* dataSetData, TBookmarkDataClass bookmarkClass);
    // Leaves the blob cache.
    ~TQNRecData() override;
    TQNRecData(const TQNRecData&) = delete;
    TQNRecData& operator=(const TQNRecData&) = delete;

    TQNDataSetData* DataSetData() const { return FDataSetData; }
    inline TQNStoreOwner* Owner() const;
    TBookmarkData* BookmarkData() const {
        return std::launder(
            reinterpret_cast<TBookmarkData*>(const_cast<unsigned char*>(FBookmarkSpace)));
    }
    TBookmarkFlag BookmarkFlag() const { return TBookmarkFlag(FBookmarkFlag); }
    void SetBookmarkFlag(TBookmarkFlag value) { FBookmarkFlag = quint8(value); }
    int FieldCount() const { return FFieldCount; }
    TFieldType FieldType(int field) const;
    quint8 Flags(int field) const { return quint8(FlagAt(field) & ~PRIVATE_FLAGS); }

    // Copies the source's flags of sourceField (with FLAG_MODIFIED) and its raw bytes.
    virtual void CopyFieldData(const TQNRecData& source, int field, int sourceField);
    virtual QByteArray GetNativeData(int field) const;
    // SetRawData, then marks the field modified.
    virtual void SetNativeData(int field, const QByteArray& bytes);
    // Clears every flag and empties every value.
    virtual void Init();
    // Back to the state of a new record of the same store (values, flags, bookmark, blob
    // cache), so a row loader can fill it instead of making another.
    virtual void Reuse();
    // Copies every flag (with FLAG_MODIFIED) and every raw value.
    virtual void Assign(const TQNRecData& source);
    // Copies the fields of the same name from a record of another dataset.
    virtual void CopyFrom(const TQNRecData& source);
    // The FLAG_NOT_NULL bit; when set and buffer is given, the value in record-buffer form:
    // text as its bytes (8-bit or UTF-16, no terminator), a Boolean as 1 byte, doubles
    // (float, currency, date-time) and 64-bit integers as 8 bytes, a GUID as 16 bytes.
    // Asserts for a type that has no such form (blobs, unsupported types).
    virtual bool GetField(int field, QByteArray* buffer) const;
    // Stores a value in record-buffer form (null without buffer) and marks the field
    // modified. Asserts for a type that has no such form.
    virtual void SetField(int field, const QByteArray* buffer);
    virtual QByteArray GetBlobData(int field) const;
    virtual void SetBlobData(int field, const QByteArray& bytes);
    // The bookmark's class keeps the row position (every move to a row sets it).
    void UpdateBookmark(int curRec) { BookmarkData()->UpdateBookmark(curRec); }

    bool GetHasData(int field) const { return Flags(field) & FLAG_NOT_NULL; }
    void SetHasData(int field, bool value) { SetFlag(field, FLAG_NOT_NULL, value); }
    bool GetFullData(int field) const { return Flags(field) & FLAG_FULL_DATA; }
    void SetFullData(int field, bool value) { SetFlag(field, FLAG_FULL_DATA, value); }
    bool GetModified(int field) const { return Flags(field) & FLAG_MODIFIED; }
    void SetModified(int field, bool value) { SetFlag(field, FLAG_MODIFIED, value); }
    void ClearModifiedFlag();
    // Empty for a value that is not loaded (a blob's first bytes are not its value).
    QByteArray GetRawData(int field) const;
    // How a record class keeps a value, for readers that turn every value of many rows into
    // a form of their own and want no copy on the way: UTF-8 text whose UTF-16 is the value,
    // the 8 bytes of a 64-bit integer or of a double, or the bytes of a binary value.
    enum class TStoredForm { None, Utf8, Int64, Double, Bytes };
    // The form and bytes of a non-null loaded value, valid until the record changes; None when
    // the record keeps the value in no such form (GetField has it then).
    virtual TStoredForm GetStoredValue(int field, const char*& data, qsizetype& size) const;
    // A blob's value left out of its row, known by its size and its first bytes (at most
    // BLOB_PREVIEW_SIZE of them): the field has data, FLAG_FULL_DATA stays clear until the
    // whole value is loaded. The count first bytes are copied.
    void SetBlobPreview(int field, const char* firstBytes, qsizetype count, qint64 size);
    // The value's size in bytes: the loaded value's, or the one a preview or a discard
    // recorded; 0 for a loaded null; -1 when unknown (a value left out unseen).
    qint64 GetBlobSize(int field) const;
    // The first bytes of the value (at most BLOB_PREVIEW_SIZE), loaded or not; empty when
    // unknown.
    QByteArray GetBlobPreview(int field) const;
    // Stores the bytes and sets FLAG_FULL_DATA; a non-empty blob puts the record in the
    // blob cache.
    void SetRawData(int field, const QByteArray& bytes);
    void SetRawData(int field, QByteArray&& bytes);
    // As SetRawData, for a row loader that already knows the field's stored type.
    void SetRawData(int field, QByteArray&& bytes, TFieldType type);
    // As SetRawData for a row loader: fill writes at most capacity bytes at the pointer it
    // is given and returns how many it wrote. A small value is written straight into the
    // row's block; a large one into a buffer of its own (the field's previous one when
    // nothing else shares it and it has room).
    template <typename Fill>
    void FillRawData(int field, qsizetype capacity, TFieldType type, Fill&& fill) {
        CheckField(field);
        if (capacity > SHARED_VALUE_SIZE) {
            QByteArray& raw = SharedBuffer(field, capacity);
            const qsizetype written = fill(raw.data());
            if (written != raw.size())
                raw.resize(written);
        } else {
            char* out = PrepareInline(field, capacity);
            const qsizetype written = fill(out);
            if (written != capacity)
                ResizeValue(field, quint32(written));
        }
        RawDataChanged(field, IsBlobFieldType(type));
    }
    // FillRawData with a copy of size bytes.
    void CopyRawData(int field, const void* bytes, qsizetype size, TFieldType type) {
        FillRawData(field, size, type, [&](char* out) {
            if (size > 0)
                std::memcpy(out, bytes, size_t(size));
            return size;
        });
    }
    // As SetRawData with the UTF-16 of UTF-8 text (decoded as Utf8ToUtf16 does); a short text
    // is kept as its UTF-8 bytes and decoded when read. Not for blob fields.
    void SetUtf8Text(int field, const char* text, qsizetype size, TFieldType type);
    // As SetRawData with the 8 bytes of an integer or double; not for blob fields.
    void SetFixedData(int field, qint64 bits);

    class TRowWriter;
    void SetData(int field, const char* buffer, int size);
    // Empties the value and clears FLAG_FULL_DATA (it will be loaded again on demand); a
    // loaded value leaves its size and first bytes behind.
    void DiscardData(int field);
    qint64 TotalBlobSize() const;
    void DiscardBlobs();
    // Whether the blob cache may discard this record's blobs: its dataset can load them
    // again and no blob of it is modified.
    bool CanDiscardBlobs() const;
    // Whether the blob cache lists the record (kept by the cache, so records that hold no
    // blob never look it up).
    bool InBlobCache() const { return FInBlobCache; }
    // Null before every value; then by type. Negative, zero or positive.
    int CompareTo(const TQNRecData* other, int field) const;
    // Per field: 1 flag byte, a 4-byte length, the raw bytes.
    void SaveToStream(QIODevice& stream) const;
    // Reads what SaveToStream wrote; false (record unchanged) for a short or damaged stream.
    bool LoadFromStream(QIODevice& stream);

    // Values above this size are kept by reference rather than copied into the row.
    static constexpr qsizetype SHARED_VALUE_SIZE = 256;
    // The most value bytes a block with 16-bit offsets holds.
    static constexpr quint32 NARROW_VALUE_BYTES = 0xFFFF;
    // Whether the block's offsets are 32-bit (its values passed NARROW_VALUE_BYTES since the
    // record was last emptied).
    bool HasWideOffsets() const { return FWideOffsets; }

    // The record a bookmark built in its space belongs to.
    static TQNRecData* FromBookmark(const TBookmarkData* bookmark) {
        auto* space = reinterpret_cast<TQNBookmarkSpace*>(const_cast<TBookmarkData*>(bookmark));
        return static_cast<TQNRecData*>(space);
    }

protected:
    // One byte per field that the record keeps for a derived class (the driver's storage
    // class); Assign copies it, nothing else reads it.
    quint8 FieldTag(int field) const { return FBlock[CheckedIndex(field) + FFieldCount]; }
    // The bytes of a non-null loaded value kept in the row as UTF-8 text; false otherwise.
    bool InlineUtf8(int field, const char*& data, qsizetype& size) const;
    // The 8 bytes of a non-null value kept as a number; false otherwise.
    bool FixedBytes(int field, const char*& data) const;
    // The bytes of a non-null loaded value kept as they are (not as UTF-8 text or a number);
    // false otherwise.
    bool PlainBytes(int field, const char*& data, qsizetype& size) const;
    void SetFieldTag(int field, quint8 value) { FBlock[CheckedIndex(field) + FFieldCount] = value; }
    void FillFieldTags(quint8 value) { std::memset(FBlock + FFieldCount, value, FFieldCount); }
    // The tag every field of an emptied record gets (Init, Reuse): the derived class's tag
    // for no value. Sets the tags of the record as it is.
    void SetEmptyTag(quint8 value) {
        FEmptyTag = value;
        FillFieldTags(value);
    }

private:
    // Private flag bits: the value is 8 bytes of a number; the value is not loaded and its
    // slot holds its size (8 bytes) then its first bytes; the field is of a blob type (kept
    // so that counting blob bytes asks no field types); the slot holds a pointer to a
    // QByteArray of the value's bytes; the slot holds UTF-8 text whose UTF-16 is the value.
    static constexpr quint8 FLAG_FIXED = 0x80;
    static constexpr quint8 FLAG_SIZED = 0x40;
    static constexpr quint8 FLAG_BLOB = 0x20;
    static constexpr quint8 FLAG_SHARED = 0x10;
    static constexpr quint8 FLAG_UTF8 = 0x08;
    // The bits that say how the slot holds the value.
    static constexpr quint8 FORM_FLAGS = FLAG_FIXED | FLAG_SIZED | FLAG_SHARED | FLAG_UTF8;
    static constexpr quint8 PRIVATE_FLAGS = FORM_FLAGS | FLAG_BLOB;
    // The most value bytes a reused record keeps room for.
    static constexpr quint32 REUSED_BUFFER_LIMIT = 4096;

    struct TValueView {
        const char* data;
        qsizetype size;
    };

    int CheckedIndex(int field) const {
        if (unsigned(field) >= FFieldCount)
            FieldOutOfRange(field);
        return field;
    }
    void CheckField(int field) const { (void)CheckedIndex(field); }
    quint8 FlagAt(int field) const { return FBlock[CheckedIndex(field)]; }
    quint8& FlagRef(int field) { return FBlock[field]; }
    // Inline: the row loader sets flags for every value it stores.
    void SetFlag(int field, quint8 bit, bool value) {
        quint8& flags = FBlock[CheckedIndex(field)];
        flags = value ? quint8(flags | bit) : quint8(flags & ~bit);
    }
    [[noreturn]] void FieldOutOfRange(int field) const;

    // Layout of the block: flags, tags, per field the end offset of its value (16-bit, or
    // 32-bit and 4-aligned), values. The block comes from malloc, so both forms are aligned.
    quint32 OffsetsStart() const {
        return FWideOffsets ? (2u * FFieldCount + 3u) & ~3u : 2u * FFieldCount;
    }
    quint32 OffsetsSize() const { return (FWideOffsets ? 4u : 2u) * FFieldCount; }
    quint32 ValuesStart() const { return OffsetsStart() + OffsetsSize(); }
    quint16* NarrowOffsets() const { return reinterpret_cast<quint16*>(FBlock + OffsetsStart()); }
    quint32* WideOffsets() const { return reinterpret_cast<quint32*>(FBlock + OffsetsStart()); }
    // Where the field's value ends and starts among the values.
    quint32 End(int field) const {
        return FWideOffsets ? WideOffsets()[field] : NarrowOffsets()[field];
    }
    quint32 Start(int field) const { return field == 0 ? 0 : End(field - 1); }
    // The value bytes of the row.
    quint32 ValueBytes() const { return FFieldCount == 0 ? 0 : End(FFieldCount - 1); }
    // Moves the ends of the field and every later one by delta (wrapping for a shrink).
    void ShiftEnds(int field, quint32 delta);
    // Sets the ends of the field and every later one (which are empty) to end.
    void SetEnds(int field, quint32 end) {
        if (FWideOffsets)
            std::fill(WideOffsets() + field, WideOffsets() + FFieldCount, end);
        else
            std::fill(NarrowOffsets() + field, NarrowOffsets() + FFieldCount, quint16(end));
    }
    char* Slot(int field) const {
        return reinterpret_cast<char*>(FBlock + ValuesStart() + Start(field));
    }
    quint32 SlotSize(int field) const { return End(field) - Start(field); }
    quint32 UsedBytes() const { return ValuesStart() + ValueBytes(); }
    QByteArray* SharedValue(int field) const {
        QByteArray* value;
        std::memcpy(&value, Slot(field), sizeof(value));
        return value;
    }
    // The bytes of a loaded value (a fixed value's 8, a shared one's, the slot's).
    TValueView View(int field) const;

    // Room for valueBytes of values, with 32-bit offsets when they need them; the block may
    // move.
    void Reserve(quint32 valueBytes) {
        if (valueBytes > NARROW_VALUE_BYTES && !FWideOffsets)
            WidenOffsets(valueBytes);
        else if (quint64(ValuesStart()) + valueBytes > FCapacity)
            Grow(valueBytes);
    }
    void Grow(quint32 valueBytes);
    // Turns 16-bit offsets into 32-bit ones with room for valueBytes; the values move up.
    void WidenOffsets(quint32 valueBytes);
    // Gives the field's slot size bytes (later values move); the block may move.
    void ResizeValue(int field, quint32 size);
    // Frees a shared value and clears the field's private bits, leaving an empty slot.
    void ReleaseValue(int field);
    void ReleaseValues();
    // Init without the virtual call: no values, flags cleared, tags the empty tag.
    void Empty();
    // The slot of a small value about to be written (its representation bits cleared).
    char* PrepareInline(int field, qsizetype size);
    // The field's own QByteArray of size bytes, detached, for a large value.
    QByteArray& SharedBuffer(int field, qsizetype size);
    // The slot of the next value of a record filled in field order: size bytes right after
    // the values before it, every later field left empty; the block may move. The field and
    // every later one must be empty (checked before anything is written).
    char* AppendSlot(int field, quint32 size) {
        const quint32 start = ValueBytes();
        if (Start(CheckedIndex(field)) != start)
            NotAppendable(field);
        const quint32 end = start + size;
        Reserve(end);
        SetEnds(field, end);
        return reinterpret_cast<char*>(FBlock + ValuesStart() + start);
    }
    [[noreturn]] void NotAppendable(int field) const;
    // Ends a row filled in field order: blobBytes are the blob bytes written into the block;
    // the record joins the blob cache with them, or is counted again when a setter listed it
    // on the way.
    void EndAppend(qint64 blobBytes);
    void StoreBytes(int field, const QByteArray& bytes);
    void StoreBytes(int field, QByteArray&& bytes);
    void RawDataChanged(int field, bool isBlob);

    TQNDataSetData* FDataSetData;
    quint8* FBlock = nullptr;
    // The blob cache's links: the record is listed while FInBlobCache, with the blob size it
    // was last counted with (TBlobCache::CountedSize).
    TQNRecData* FCachePrev = nullptr;
    TQNRecData* FCacheNext = nullptr;
    quint32 FCacheSize = 0;
    quint32 FCapacity = 0; // bytes of FBlock
    quint16 FFieldCount = 0;
    quint8 FBookmarkFlag = bfCurrent;
    bool FInBlobCache = false;
    // Set whenever a value is kept by reference, so rows without any skip the walk that
    // frees them.
    bool FHasShared = false;
    bool FWideOffsets = false;
    quint8 FEmptyTag = 0;

    friend class TBlobCache;
};

// A row loader's fast path. A record that Init or Reuse left empty is filled in rising field
// order, each value written right after the one before, so no value moves and no offset is
// written twice: the writer keeps where the values end and writes each field's end only, the
// ends of later fields when the row is done. A field must come after every field written
// before it (checked before anything is written); its flags are replaced, its tag is set.
// Values larger than SHARED_VALUE_SIZE, previews and converted text go through the record's
// setters inside Set. Blob bytes written here join the blob cache once, at Finish. Until
// Finish (or the writer's end, when a value fails) the record is not read.
class TQNRecData::TRowWriter {
public:
    explicit TRowWriter(TQNRecData& rec) : FRec(rec) { Resume(-1); }
    ~TRowWriter() { Complete(); }
    TRowWriter(const TRowWriter&) = delete;
    TRowWriter& operator=(const TRowWriter&) = delete;

    void Null(int field, bool isBlob, quint8 tag) {
        Slot(field, 0);
        Mark(field, isBlob ? quint8(FLAG_FULL_DATA | FLAG_BLOB) : FLAG_FULL_DATA, tag);
    }
    void Fixed(int field, qint64 bits, quint8 tag) {
        std::memcpy(Slot(field, sizeof(bits)), &bits, sizeof(bits));
        Mark(field, FLAG_NOT_NULL | FLAG_FULL_DATA | FLAG_FIXED, tag);
    }
    // UTF-8 text of at most SHARED_VALUE_SIZE bytes, kept as SetUtf8Text keeps it.
    void Utf8Text(int field, const char* text, qsizetype size, quint8 tag) {
        Copy(field, text, size);
        Mark(field, FLAG_NOT_NULL | FLAG_FULL_DATA | FLAG_UTF8, tag);
    }
    // At most SHARED_VALUE_SIZE bytes; isBlob for a field of a blob type (the bytes are
    // counted for the blob cache).
    void Bytes(int field, const void* bytes, qsizetype size, bool isBlob, quint8 tag) {
        Copy(field, bytes, size);
        if (isBlob)
            FBlobBytes += size;
        Mark(field,
             isBlob ? quint8(FLAG_NOT_NULL | FLAG_FULL_DATA | FLAG_BLOB)
                    : quint8(FLAG_NOT_NULL | FLAG_FULL_DATA),
             tag);
    }
    // Writes the field through the record's setters: set(record) runs on a whole record whose
    // later fields are empty, and the writer goes on after the field.
    template <typename Setter>
    void Set(int field, Setter&& set) {
        if (unsigned(field - FNext) >= unsigned(FCount - FNext))
            Refuse(FRec, FNext, FEnd, field);
        Complete();
        set(FRec);
        Resume(field);
    }
    // The row is done: later fields empty, the record in the blob cache when it holds blobs.
    void Finish() {
        Complete();
        FRec.EndAppend(FBlobBytes);
    }

private:
    // Where the next value goes: size bytes after the values written so far.
    Q_ALWAYS_INLINE char* Slot(int field, quint32 size) {
        // One comparison refuses a field before the next one or past the last.
        if (unsigned(field - FNext) >= unsigned(FCount - FNext))
            Refuse(FRec, FNext, FEnd, field);
        const quint32 end = FEnd + size;
        // Narrow offsets with room in the block: the usual case, written here; else the
        // record's own append, which grows the block or widens the offsets.
        if (end >= FRoom) {
            char* out = SlowSlot(FRec, FNext, FEnd, field, size);
            Resume(field);
            return out;
        }
        auto* ends = reinterpret_cast<quint16*>(FBlock + 2u * quint32(FCount));
        for (int i = FNext; i < field; ++i) // fields passed over stay empty
            ends[i] = quint16(FEnd);
        ends[field] = quint16(end);
        char* out = reinterpret_cast<char*>(FBlock + FValuesStart + FEnd);
        FEnd = end;
        FNext = field + 1;
        return out;
    }
    // The slow path and the refusal take the writer's state by value: the writer's address
    // never leaves the inlined code, so its state stays in registers across the engine's
    // calls between values.
    static char* SlowSlot(TQNRecData& rec, int next, quint32 end, int field, quint32 size);
    Q_ALWAYS_INLINE void Copy(int field, const void* bytes, qsizetype size) {
        if (size < 0 || size > SHARED_VALUE_SIZE)
            Refuse(FRec, FNext, FEnd, field);
        CopySmall(Slot(field, quint32(size)), static_cast<const char*>(bytes), size_t(size));
    }
    // A copy of at most SHARED_VALUE_SIZE bytes in a few overlapping moves. The compiler
    // expands a memcpy whose size it knows to be bounded into a string move, which costs more
    // to start than the short texts of a row take to copy.
    static void CopySmall(char* out, const char* in, size_t size) {
        if (size >= 16) {
            size_t i = 0;
            for (; i + 16 < size; i += 16)
                Move<16>(out + i, in + i);
            Move<16>(out + size - 16, in + size - 16);
        } else if (size >= 8) {
            Move<8>(out, in);
            Move<8>(out + size - 8, in + size - 8);
        } else if (size >= 4) {
            Move<4>(out, in);
            Move<4>(out + size - 4, in + size - 4);
        } else {
            for (size_t i = 0; i < size; ++i)
                out[i] = in[i];
        }
    }
    template <size_t N>
    static void Move(char* out, const char* in) {
        unsigned char chunk[N];
        std::memcpy(chunk, in, N);
        std::memcpy(out, chunk, N);
    }
    void Mark(int field, quint8 flags, quint8 tag) {
        FBlock[field] = flags;
        FBlock[FCount + field] = tag;
    }
    // The record whole again: the fields after the last written one are empty.
    Q_ALWAYS_INLINE void Complete() {
        if (FNext < FCount) {
            FRec.SetEnds(FNext, FEnd);
            FNext = FCount;
        }
    }
    // Goes on after the field (-1: from the start of an empty record). Inline: every loaded
    // row starts here.
    Q_ALWAYS_INLINE void Resume(int field) {
        if (field < 0 && FRec.ValueBytes() != 0)
            NotEmpty();
        FBlock = FRec.FBlock;
        FCount = FRec.FFieldCount;
        FEnd = FRec.ValueBytes();
        FNext = field + 1;
        FValuesStart = 4u * quint32(FCount); // flags, tags, 16-bit ends
        FRoom = FRec.FWideOffsets || FRec.FCapacity < FValuesStart
                    ? 0
                    : std::min(FRec.FCapacity - FValuesStart, NARROW_VALUE_BYTES) + 1;
    }
    [[noreturn]] static void NotEmpty();
    [[noreturn]] static void Refuse(TQNRecData& rec, int next, quint32 end, int field);

    // The record's block, field count and room as of the last Resume (only Set and the slow
    // path move the block or widen its offsets, and both resume after).
    TQNRecData& FRec;
    quint8* FBlock = nullptr;
    quint32 FEnd = 0;         // value bytes written
    quint32 FValuesStart = 0; // where the values start in the block (narrow offsets)
    quint32 FRoom = 0;        // one past the value bytes the fast path may write; 0: none
    int FCount = 0;
    int FNext = 0; // the first field whose end is not written
    qint64 FBlobBytes = 0;
};

// The abstract store of a dataset's rows.
class TQNDataSetData {
public:
    explicit TQNDataSetData(TQNStoreOwner* dataSet);
    virtual ~TQNDataSetData() = default;
    TQNDataSetData(const TQNDataSetData&) = delete;
    TQNDataSetData& operator=(const TQNDataSetData&) = delete;

    TQNStoreOwner* DataSet() const { return FDataSet; }

    // The record at a row position; null when there is none.
    virtual TQNRecData* GetItems(int index) = 0;
    // GetItems for a dataset that has just asked its record count and whether it is exact:
    // a store that holds the row need not ask them again (every move to a row asks).
    virtual TQNRecData* GetItemsCounted(int index, int count, bool countValid) {
        (void)count;
        (void)countValid;
        return GetItems(index);
    }
    virtual void SetItems(int index, std::unique_ptr<TQNRecData> record) = 0;
    virtual int GetCount() = 0;
    // Called before every record fetch.
    virtual void UpdateBufferCount() {}
    virtual void Clear() = 0;
    // Empties the store, handing over the records it held (for reuse); a store that cannot
    // hand them over frees them and returns none.
    virtual std::vector<std::unique_ptr<TQNRecData>> TakeRecords() {
        Clear();
        return {};
    }
    virtual std::unique_ptr<TQNRecData> CreateRecData(TQNRecDataClass recDataClass) = 0;
    // The row position a bookmark stands for; -1 when it finds none.
    virtual int GetBookmarkIndex(const TBookmark& bookmark) = 0;
    virtual void Delete(int index) = 0;
    // Stores a record at the end; returns its 1-based row number (-1 in the base).
    virtual int Append(std::unique_ptr<TQNRecData> record);
    virtual void Insert(int index, std::unique_ptr<TQNRecData> record);
    // Called after every post and delete.
    virtual void RecordUpdated() {}
    virtual bool Sortable() = 0;
    virtual bool AllRecordsLoaded() = 0;
    virtual int GetBookmarkSize() = 0;
    virtual bool BookmarkValid(const TBookmark& bookmark) = 0;
    virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) = 0;
    // The position of the last row, fetching to the end of a partly fetched result first;
    // -1 when there are no rows. A dataset moving to its last row starts after it.
    virtual int LastIndex();

    // The value bytes of the last row that needed more room than its record had: new
    // records start with that much, so a row is usually one allocation of the right size.
    quint32 RowBytesHint() const { return FRowBytesHint; }
    void SetRowBytesHint(quint32 value) { FRowBytesHint = value; }

protected:
    TQNStoreOwner* FDataSet;

private:
    quint32 FRowBytesHint = 0;
};

// The process-wide list of records holding blob data, newest last. While it holds more
// than its limit, the oldest records that can load their blobs again lose them.
inline constexpr qint64 MAX_BLOB_CACHE = 268435456;

class TBlobCache {
public:
    // Lists the record (when not yet listed) and trims; nothing while optimizations are off.
    void Add(TQNRecData* record);
    // As Add, for a record whose blob bytes the caller has counted (TotalBlobSize).
    void Add(TQNRecData* record, qint64 blobBytes);
    void Remove(TQNRecData* record);
    // A listed record's blobs changed size (records call this themselves).
    void Update(const TQNRecData* record);
    bool Contains(const TQNRecData* record) const;
    // The size a record is listed with: its blob bytes, at most 4 GiB (a record counted at
    // that is far over any limit, and the same figure leaves the total when it goes).
    static quint32 CountedSize(qint64 blobBytes) {
        return quint32(std::clamp<qint64>(blobBytes, 0, 0xFFFFFFFF));
    }
    int Count() const { return FCount; }
    // The blob bytes the listed records hold.
    qint64 TotalSize() const { return FTotal; }
    // Discards blobs, oldest first, until the listed records hold at most the limit.
    void Trim();
    qint64 Limit() const { return FLimit; }
    void SetLimit(qint64 value) { FLimit = value; }

private:
    void Unlink(TQNRecData* record);

    // Listed records linked through themselves, oldest first: listing and leaving take no
    // allocation or look-up.
    TQNRecData* FFirst = nullptr;
    TQNRecData* FLast = nullptr;
    int FCount = 0;
    // The sum of the listed sizes, so a cache under its limit is not walked on every add.
    qint64 FTotal = 0;
    bool FModified = false;
    qint64 FLimit = MAX_BLOB_CACHE;
};

// The process-wide cache (every loaded row holding a blob asks for it, so no guard is taken).
extern TBlobCache TheBlobCache;
inline TBlobCache& BlobCache() {
    return TheBlobCache;
}

inline TQNRecData* TBookmarkData::RecData() const {
    return TQNRecData::FromBookmark(this);
}

inline TQNStoreOwner* TQNRecData::Owner() const {
    return FDataSetData->DataSet();
}
