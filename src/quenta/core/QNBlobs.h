#pragma once

// The core's blob field classes and its blob stream. Blob, memo and wide-memo fields keep
// null apart from an empty value, show memo texts whole, and read and write their bytes
// through TQNBlobStream, which works on the dataset's active record.

#include "platform/db/Fields.h"

#include <QByteArray>
#include <QIODevice>

class TQNDataSet;
class TQNRecData;

// A stream that cannot grow.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* BlobFieldReadOnly = "Field is ReadOnly ";
inline constexpr const char* BlobNotEditing = "Not editing ";
inline constexpr const char* BlobOutOfMemory =
    "Out of memory while expanding internal memory stream";

// The bytes of a blob field of the active record. Reading modes start with the record's
// bytes; write mode starts empty and counts as a change even when nothing is written. A
// changed stream stores its whole content into the record when it is freed.
class TQNBlobStream : public QIODevice {
public:
    // Raises "Field is ReadOnly <name>" or "Not editing " for a writing mode on a read-only
    // field or outside the edit and insert states. Without an active record the stream stays
    // empty and stores nothing.
    TQNBlobStream(TField* field, TBlobStreamMode mode);
    ~TQNBlobStream() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return FData.size(); }
    bool seek(qint64 pos) override;
    // Cuts the content at the current position.
    void Truncate();
    bool Modified() const { return FModified; }
    // The capacity for newCapacity bytes: memo streams grow in steps of 64 bytes; 0 frees
    // the memory. Raises the out-of-memory stream error when it cannot grow.
    void Realloc(qint64 newCapacity);
    qint64 Capacity() const { return FData.capacity(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    TField* FField;
    TQNDataSet* FDataSet = nullptr;
    TQNRecData* FBuffer = nullptr;
    TBlobStreamMode FMode;
    bool FModified = false;
    bool FSystemAlloc = true;
    QByteArray FData;
};

class TQNBlobField : public TBlobField {
public:
    // Empties the value, then stores null (data and internal-calculated fields).
    void Clear() override;
    // Whether the record holds no value (an empty blob with a value is not null).
    bool IsNull() const override;
    // The bytes taken as UTF-16 text (byte count div 2 characters).
    QString AsWideString() const;

protected:
    Variant GetAsVariant() const override;
};

class TQNMemoField : public TMemoField {
public:
    void Clear() override;
    bool IsNull() const override;

protected:
    Variant GetAsVariant() const override;
    // The whole text, for display and editing.
    QString GetText(bool displayText) const override;
};

class TQNWideMemoField : public TWideMemoField {
public:
    void Clear() override;
    bool IsNull() const override;
    QString AsWideString() const;

protected:
    Variant GetAsVariant() const override;
    QString GetText(bool displayText) const override;
};

// Installs the blob classes as the defaults of the blob-like, memo and wide-memo types.
void RegisterBlobFieldClasses();
