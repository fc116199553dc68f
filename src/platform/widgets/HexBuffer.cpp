/*
 * Implements the piece table: each piece names a run of bytes either in FOriginal or in the
 * append-only FAdded, and the pieces in order spell out the value. FSize always equals the sum of
 * the piece lengths. Find maps a position to a piece and offset, SplitAt cuts a piece so an edit
 * boundary falls on a piece start, and Insert and Remove work only on such boundaries. Overwrite
 * and OverwriteRange are built from those two. Bytes are copied out only when Data or Bytes
 * assembles them.
 */
#include "platform/widgets/HexBuffer.h"

#include <algorithm>
#include <cstring>

// Reset discards all edits; an empty value leaves no pieces, so every position maps to the end.
void THexBuffer::Reset(const QByteArray& original) {
    FOriginal = original;
    FAdded.clear();
    FPieces.clear();
    FSize = original.size();
    if (FSize > 0)
        FPieces.push_back({false, 0, FSize});
}

std::pair<size_t, qint64> THexBuffer::Find(qint64 position) const {
    qint64 start = 0;
    // The scan is linear in the number of pieces, not bytes. For example, with lengths 4 and 3,
    // position 5 gives (1, 1) and position 7 gives (2, 0), the end.
    for (size_t i = 0; i < FPieces.size(); ++i) {
        if (position < start + FPieces[i].length)
            return {i, position - start};
        start += FPieces[i].length;
    }
    return {FPieces.size(), 0};
}

size_t THexBuffer::SplitAt(qint64 position) {
    auto [index, offset] = Find(position);
    // A zero offset is already a piece start, including the end index, so no split is needed.
    if (offset == 0)
        return index;
    Piece& piece = FPieces[index];
    // The tail keeps the same source with its start shifted; e.g. {original, 0, 10} split at 4
    // becomes {0, 4} and {4, 6}.
    const Piece tail{piece.added, piece.start + offset, piece.length - offset};
    piece.length = offset;
    FPieces.insert(FPieces.begin() + std::ptrdiff_t(index) + 1, tail);
    return index + 1;
}

char THexBuffer::ByteAt(qint64 position) const {
    auto [index, offset] = Find(position);
    // Positions at or past the end read as 0.
    if (index >= FPieces.size())
        return 0;
    return PieceData(FPieces[index])[offset];
}

bool THexBuffer::IsChanged(qint64 position) const {
    auto [index, offset] = Find(position);
    // Changed means the byte comes from FAdded; a position at or past the end is not changed.
    return index < FPieces.size() && FPieces[index].added;
}

QByteArray THexBuffer::Bytes(qint64 position, qint64 count) const {
    QByteArray result;
    VisitRange(position, count,
               [&result](const char* data, qint64 length, bool) { result.append(data, length); });
    return result;
}

QByteArray THexBuffer::Data() const {
    // An unchanged value is the one given (shared, not copied).
    if (FPieces.size() == 1 && !FPieces[0].added && FPieces[0].length == FOriginal.size())
        return FOriginal;
    // The array is left uninitialized because the pieces, totalling FSize bytes, overwrite every
    // byte.
    QByteArray result(FSize, Qt::Uninitialized);
    char* out = result.data();
    for (const Piece& piece : FPieces) {
        std::memcpy(out, PieceData(piece), size_t(piece.length));
        out += piece.length;
    }
    return result;
}

void THexBuffer::Insert(qint64 position, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    // The position is clamped to [0, FSize], so an insert past the end appends.
    position = std::clamp<qint64>(position, 0, FSize);
    const qint64 addedStart = FAdded.size();
    // New bytes always go to the end of FAdded, even when merged into an existing piece.
    FAdded.append(bytes);
    const size_t index = SplitAt(position);
    // Typing runs on: the piece before ends where the new bytes start in the added buffer.
    if (index > 0) {
        Piece& before = FPieces[index - 1];
        // Bytes are merged only when the previous piece ends exactly where they begin in FAdded.
        // For example, typing three bytes one at a time at the same spot leaves one piece of
        // length 3.
        if (before.added && before.start + before.length == addedStart) {
            before.length += bytes.size();
            FSize += bytes.size();
            return;
        }
    }
    FPieces.insert(FPieces.begin() + std::ptrdiff_t(index), Piece{true, addedStart, bytes.size()});
    FSize += bytes.size();
}

void THexBuffer::Remove(qint64 position, qint64 count) {
    position = std::clamp<qint64>(position, 0, FSize);
    // The count is trimmed to the bytes left after position; a zero or negative count does
    // nothing.
    count = std::min(count, FSize - position);
    if (count <= 0)
        return;
    const size_t first = SplitAt(position);
    // The second split runs after the first, with a fresh Find, because the first may have
    // inserted a piece and shifted indices. The pieces between the two boundaries are then exactly
    // the removed range.
    const size_t last = SplitAt(position + count);
    FPieces.erase(FPieces.begin() + std::ptrdiff_t(first), FPieces.begin() + std::ptrdiff_t(last));
    FSize -= count;
}

void THexBuffer::Overwrite(qint64 position, char byte) {
    // Writing at or past the end appends one byte.
    if (position >= FSize) {
        Insert(FSize, QByteArray(1, byte));
        return;
    }
    auto [index, offset] = Find(position);
    const Piece& piece = FPieces[index];
    if (piece.added) {
        // Each added byte belongs to exactly one piece, so it may change in place.
        FAdded[piece.start + offset] = byte;
        return;
    }
    // An original byte is replaced by a one-byte added piece, so FOriginal itself is never
    // written.
    Remove(position, 1);
    Insert(position, QByteArray(1, byte));
}

void THexBuffer::OverwriteRange(qint64 position, const QByteArray& bytes) {
    position = std::clamp<qint64>(position, 0, FSize);
    // Only the bytes that exist past position are removed before all are inserted. For example,
    // with size 10, position 8 and 4 bytes, 2 are removed, 4 inserted, and the size becomes 12.
    Remove(position, std::min<qint64>(bytes.size(), FSize - position));
    Insert(position, bytes);
}
