#pragma once

// The bytes a hex editor edits, kept as a piece table: the value it was given stays as it is
// (shared, never copied) and every typed or pasted byte goes into an append-only buffer of
// its own; the value is a list of pieces of the two. An edit costs the same whatever the
// value's size, and the bytes are assembled into one array only when asked for (Data).
// A byte is "changed" when it comes from the added buffer.

#include <QByteArray>

#include <vector>

class THexBuffer {
public:
    THexBuffer() = default;
    explicit THexBuffer(const QByteArray& original) { Reset(original); }

    void Reset(const QByteArray& original);
    qint64 Size() const { return FSize; }
    bool IsEmpty() const { return FSize == 0; }

    char ByteAt(qint64 position) const;
    bool IsChanged(qint64 position) const;
    // Up to count bytes from position (fewer at the end).
    QByteArray Bytes(qint64 position, qint64 count) const;
    // Calls visit(data, length, changed) for each run of bytes in [position, position+count).
    template <typename Visit>
    void VisitRange(qint64 position, qint64 count, Visit visit) const;
    // The whole value, assembled.
    QByteArray Data() const;

    void Insert(qint64 position, const QByteArray& bytes);
    void Remove(qint64 position, qint64 count);
    // Replaces the byte at position (appends at the end).
    void Overwrite(qint64 position, char byte);
    // Writes bytes over the value from position on, extending it past the end.
    void OverwriteRange(qint64 position, const QByteArray& bytes);

    int PieceCount() const { return int(FPieces.size()); }

private:
    struct Piece {
        bool added;
        qint64 start;
        qint64 length;
    };
    const char* PieceData(const Piece& piece) const {
        return (piece.added ? FAdded.constData() : FOriginal.constData()) + piece.start;
    }
    // The piece holding position and the offset inside it; (count, 0) for the end.
    std::pair<size_t, qint64> Find(qint64 position) const;
    // Splits so that a piece starts at position; returns its index.
    size_t SplitAt(qint64 position);

    QByteArray FOriginal;
    QByteArray FAdded;
    std::vector<Piece> FPieces;
    qint64 FSize = 0;
};

template <typename Visit>
void THexBuffer::VisitRange(qint64 position, qint64 count, Visit visit) const {
    if (position < 0 || position >= FSize || count <= 0)
        return;
    auto [index, offset] = Find(position);
    qint64 remaining = std::min(count, FSize - position);
    for (; index < FPieces.size() && remaining > 0; ++index, offset = 0) {
        const Piece& piece = FPieces[index];
        const qint64 length = std::min(piece.length - offset, remaining);
        visit(PieceData(piece) + offset, length, piece.added);
        remaining -= length;
    }
}
