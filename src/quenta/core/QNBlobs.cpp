/*
 * Implements the blob stream and the blob, memo and wide-memo field overrides. A TQNBlobStream
 * copies a field's bytes from the dataset's active record into its own buffer and serves QIODevice
 * reads, writes and seeks from that copy. Only when it is destroyed after a change does it write
 * the whole copy back and mark the field changed. The field classes tell null from empty by
 * whether the record holds data.
 */
#include "quenta/core/QNBlobs.h"

#include "quenta/core/QNDataSet.h"

#include <cstring>
#include <new>

TQNBlobStream::TQNBlobStream(TField* field, TBlobStreamMode mode) : FField(field), FMode(mode) {
    QN_ASSERT(field != nullptr);
    FDataSet = dynamic_cast<TQNDataSet*>(field->DataSet());
    QN_ASSERT(FDataSet != nullptr);
    // Only memo and wide-memo streams round their capacity up to 64-byte steps in Realloc; every
    // other type grows to the exact size.
    FSystemAlloc = field->DataType() != ftMemo && field->DataType() != ftWideMemo;
    if (mode == bmWrite || mode == bmReadWrite) {
        if (field->ReadOnly())
            throw EDatabaseError(QString::fromLatin1(BlobFieldReadOnly) + field->DisplayName());
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
            throw EDatabaseError(QString::fromLatin1(BlobNotEditing));
    }
    // May be null when there is no active record: nothing is read, the write-mode reset is skipped
    // and the destructor stores nothing.
    FBuffer = FDataSet->ActiveRecData();
    const int index = field->Index();
    if (FBuffer != nullptr && (mode == bmRead || mode == bmReadWrite)) {
        const QByteArray bytes = FBuffer->GetBlobData(index);
        Realloc(bytes.size());
        FData = bytes;
    }
    if (FBuffer != nullptr && mode == bmWrite) {
        // Writing replaces the value: it is empty (not null) from here on.
        FModified = true;
        FBuffer->SetBlobData(index, {});
        FBuffer->SetHasData(index, true);
    }
    switch (mode) {
    case bmRead:
        open(QIODevice::ReadOnly);
        break;
    case bmWrite:
        open(QIODevice::WriteOnly);
        break;
    case bmReadWrite:
        open(QIODevice::ReadWrite);
        break;
    }
}

TQNBlobStream::~TQNBlobStream() {
    if (!FModified || FBuffer == nullptr)
        return;
    // A destructor must not throw, so a failure while storing the bytes or notifying the field
    // goes to the application's exception handler instead.
    try {
        const int index = FField->Index();
        FBuffer->SetBlobData(index, FData);
        FBuffer->SetHasData(index, true);
        FBuffer->SetModified(index, true);
        FField->DataChanged();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

bool TQNBlobStream::seek(qint64 pos) {
    if (pos < 0)
        return false;
    return QIODevice::seek(pos);
}

void TQNBlobStream::Truncate() {
    // A position past the end (after a seek) leaves the content as it is but still marks the
    // stream changed.
    const qint64 at = std::min<qint64>(pos(), FData.size());
    FData.truncate(at);
    FModified = true;
}

void TQNBlobStream::Realloc(qint64 newCapacity) {
    // A request for zero bytes drops the allocation only when the buffer holds no bytes; content
    // is never cut here.
    if (newCapacity <= 0) {
        if (FData.isEmpty())
            FData = QByteArray();
        return;
    }
    if (!FSystemAlloc)
        newCapacity = (newCapacity + 63) / 64 * 64;
    if (newCapacity <= FData.capacity())
        return;
    try {
        FData.reserve(newCapacity);
    } catch (const std::bad_alloc&) {
        throw EStreamError(QString::fromLatin1(BlobOutOfMemory));
    }
}

qint64 TQNBlobStream::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    // At or past the end it returns 0, which QIODevice takes as the end of the data.
    if (at >= FData.size())
        return 0;
    const qint64 n = std::min(maxSize, FData.size() - at);
    std::memcpy(data, FData.constData() + at, size_t(n));
    return n;
}

qint64 TQNBlobStream::writeData(const char* data, qint64 maxSize) {
    if (maxSize <= 0)
        return 0;
    const qint64 at = pos();
    const qint64 end = at + maxSize;
    if (end > FData.size()) {
        Realloc(end);
        // A seek beyond the end leaves a gap of zero bytes.
        FData.resize(end, '\0');
    }
    std::memcpy(FData.data() + at, data, size_t(maxSize));
    FModified = true;
    return maxSize;
}

// --- fields ---

namespace {

bool StoresNull(const TField& field) {
    // Only data and internal-calculated fields keep their value in the record, so only they store
    // null on Clear.
    return field.FieldKind() == fkData || field.FieldKind() == fkInternalCalc;
}

QString BytesAsWide(const QByteArray& bytes) {
    // An odd trailing byte is dropped: 5 bytes give 2 characters.
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

} // namespace

void TQNBlobField::Clear() {
    TBlobField::Clear();
    if (StoresNull(*this))
        SetData(nullptr);
}

bool TQNBlobField::IsNull() const {
    // Null is decided by GetData alone, not by the length of the bytes.
    return !GetData(nullptr);
}

QString TQNBlobField::AsWideString() const {
    return BytesAsWide(AsBytes());
}

Variant TQNBlobField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return TBlobField::GetAsVariant();
}

void TQNMemoField::Clear() {
    TMemoField::Clear();
    if (StoresNull(*this))
        SetData(nullptr);
}

bool TQNMemoField::IsNull() const {
    return !GetData(nullptr);
}

Variant TQNMemoField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return TMemoField::GetAsVariant();
}

QString TQNMemoField::GetText(bool) const {
    // The display flag is ignored: display and edit text are both the whole memo text.
    return AsString();
}

void TQNWideMemoField::Clear() {
    TWideMemoField::Clear();
    if (StoresNull(*this))
        SetData(nullptr);
}

bool TQNWideMemoField::IsNull() const {
    return !GetData(nullptr);
}

QString TQNWideMemoField::AsWideString() const {
    return BytesAsWide(AsBytes());
}

Variant TQNWideMemoField::GetAsVariant() const {
    if (IsNull())
        return Variant::null();
    return TWideMemoField::GetAsVariant();
}

QString TQNWideMemoField::GetText(bool) const {
    return AsWideString();
}

void RegisterBlobFieldClasses() {
    for (TFieldType type : {ftBlob, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob})
        SetDefaultFieldClass(type, &MakeField<TQNBlobField>);
    SetDefaultFieldClass(ftMemo, &MakeField<TQNMemoField>);
    SetDefaultFieldClass(ftWideMemo, &MakeField<TQNWideMemoField>);
    // The clob type shares the wide-memo class, so its bytes are also read as UTF-16 text.
    SetDefaultFieldClass(ftOraClob, &MakeField<TQNWideMemoField>);
}
