/*
 * Finds the character set of files and buffers and loads text files either as decoded lines or as
 * UTF-8 bytes whose line breaks become line feeds. Detection sees at most MaxDetectionBytes of the
 * start. When it reports ASCII or Unknown, the whole content chooses between UTF-8 and
 * Windows-1252 by UTF-8 validation. ReadFileText gathers the bytes, the encoding and the
 * byte-order-mark length for LoadStrings and LoadTextUtf8. TUtf8FileReader needs Suits before
 * Read, because Suits sets the size, the mark length and the reused buffer that Read depends on.
 */
#include "platform/text/Vmx_System_DetectEncoding.h"

#include "platform/db/Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

[[noreturn]] void RaiseFileError(const QFile& file, const char* what) {
    throw Exception(QLatin1String(what) + QStringLiteral(" \"") + file.fileName() +
                    QStringLiteral("\". ") + file.errorString());
}

void OpenForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(file, "Cannot open file");
}

// QFile::read also answers empty at the end of the file, so only an empty result with an error set
// raises.
QByteArray ReadAtMost(QFile& file, qint64 size) {
    const QByteArray bytes = file.read(size);
    if (bytes.isEmpty() && size > 0 && file.error() != QFileDevice::NoError)
        RaiseFileError(file, "Cannot read file");
    return bytes;
}

// CP_DEFAULT and -1 are treated alike: callers then let the whole content choose between UTF-8 and
// Windows-1252.
bool IsAsciiOrUnknown(const rCharsetInfo& info) {
    return info.CodePage == CP_DEFAULT || info.CodePage == -1;
}

TTextEncoding EncodingOfCodePage(int codePage) {
    switch (codePage) {
    case CP_UTF16LE:
        return TTextEncoding::Utf16LE();
    case CP_UTF16BE:
        return TTextEncoding::Utf16BE();
    case CP_UTF8:
        return TTextEncoding::Utf8();
    default:
        break;
    }
    // A character set this system cannot convert: bytes kept as Windows-1252.
    return TTextEncoding::FromCodePage(codePage).value_or(TTextEncoding::Windows1252());
}

} // namespace

// A negative length is clamped to zero, so detection gets an empty view rather than a negative
// size.
void DetectCharsetInfo(const char* buffer, qsizetype length, rCharsetInfo& info) {
    if (!buffer) {
        info = Utf8Charset();
        return;
    }
    info = DetectCharset(QByteArrayView(buffer, std::max<qsizetype>(length, 0)));
}

// Unknown is set first, so a missing path or an empty file leaves it. For a 3 MB file the head is
// 1,000,000 bytes and detection is told more follows.
void DetectCharsetInfo(const QString& fileName, rCharsetInfo& info) {
    info = UnknownCharset();
    if (!QFileInfo(fileName).isFile())
        return;
    QFile file(fileName);
    OpenForReading(file);
    const QByteArray head = ReadAtMost(file, std::min(file.size(), MaxDetectionBytes));
    if (!head.isEmpty())
        info = DetectCharset(head, file.size() > head.size());
}

TTextEncoding EncodingForCharset(const rCharsetInfo& info, QByteArrayView allBytes) {
    if (IsAsciiOrUnknown(info))
        return IsValidUtf8(allBytes) ? TTextEncoding::Utf8() : TTextEncoding::Windows1252();
    return EncodingOfCodePage(info.CodePage);
}

// A path that is no file comes back Unknown and then fails to open below, which leaves the
// validator untouched, so Finish reports UTF-8.
TTextEncoding GetFileEncoding(const QString& fileName) {
    rCharsetInfo info;
    DetectCharsetInfo(fileName, info);
    if (!IsAsciiOrUnknown(info))
        return EncodingOfCodePage(info.CodePage);
    // The whole file decides, read in pieces so that a large file is never held at once.
    TUtf8Validator validator;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            // Pieces are 1 << 20 = 1,048,576 bytes; the validator carries a sequence split between
            // two pieces.
            const QByteArray piece = ReadAtMost(file, 1 << 20);
            if (piece.isEmpty() || !validator.Feed(piece))
                break;
        }
    }
    return validator.Finish() ? TTextEncoding::Utf8() : TTextEncoding::Windows1252();
}

namespace {

struct TFileText {
    QByteArray Bytes;
    TTextEncoding Encoding;
    qsizetype Skip = 0;       // the byte-order mark of the encoding
    bool CheckedUtf8 = false; // every byte was found valid UTF-8 to choose the encoding
};

// The whole file is read once: detection sees only the head, but EncodingForCharset validates
// every byte. Skip is set only when the bytes start with the chosen encoding's own mark.
TFileText ReadFileText(const QString& fileName) {
    QFile file(fileName);
    OpenForReading(file);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(file, "Cannot read file");
    const qsizetype head = std::min<qsizetype>(bytes.size(), MaxDetectionBytes);
    const rCharsetInfo info = DetectCharset(QByteArrayView(bytes).first(head), head < bytes.size());
    TTextEncoding encoding = EncodingForCharset(info, bytes);
    const QByteArray preamble = encoding.Preamble();
    const qsizetype skip = !preamble.isEmpty() && bytes.startsWith(preamble) ? preamble.size() : 0;
    // True only when EncodingForCharset validated all bytes; a code page that maps to UTF-8 is
    // taken without validation, so LoadTextUtf8 checks those bytes itself.
    const bool checked = IsAsciiOrUnknown(info) && encoding == TTextEncoding::Utf8();
    return {std::move(bytes), std::move(encoding), skip, checked};
}

// Moves the bytes from `from` on to the start, each CR LF and lone CR made a line feed, and
// drops one final line break: what splitting into lines and joining them by line feeds gives.
void JoinLinesInPlace(QByteArray& bytes, qsizetype from) {
    // Without a CR and with from 0 nothing moves and only the final line feed is dropped.
    // Otherwise out never passes i, so the copy in place is sound. Example: "a\r\nb\r" becomes
    // "a\nb\n", then "a\nb".
    const qsizetype n = bytes.size();
    const bool hasCr = bytes.indexOf('\r', from) >= 0;
    qsizetype out = 0;
    if (!hasCr && from == 0) {
        out = n;
    } else {
        char* data = bytes.data();
        for (qsizetype i = from; i < n; ++i) {
            if (data[i] == '\r') {
                data[out++] = '\n';
                if (i + 1 < n && data[i + 1] == '\n')
                    ++i;
            } else {
                data[out++] = data[i];
            }
        }
    }
    // Only one break is dropped: "a\n\n" gives "a\n", as the lines "a" and "" joined do.
    if (out > 0 && bytes.at(out - 1) == '\n')
        --out;
    bytes.truncate(out);
}

} // namespace

void LoadStrings(QStringList& list, const QString& fileName) {
    const TFileText text = ReadFileText(fileName);
    list = TextToLines(text.Encoding.Decode(QByteArrayView(text.Bytes).sliced(text.Skip)));
}

QByteArray LoadTextUtf8(const QString& fileName) {
    TFileText text = ReadFileText(fileName);
    // Bytes the decoder would change (a mark claiming UTF-8 before invalid bytes) go the long
    // way, so both ways give the same text.
    if (text.Encoding == TTextEncoding::Utf8() &&
        (text.CheckedUtf8 || IsValidUtf8(QByteArrayView(text.Bytes).sliced(text.Skip)))) {
        // Here the file's bytes are reused, and only the line breaks are rewritten.
        JoinLinesInPlace(text.Bytes, text.Skip);
        return std::move(text.Bytes);
    }
    // Invalid sequences become U+FFFD in this path.
    return TextToLines(text.Encoding.Decode(QByteArrayView(text.Bytes).sliced(text.Skip)))
        .join(QLatin1Char('\n'))
        .toUtf8();
}

// The file is opened at once, so a missing or unreadable file raises here rather than in Suits.
TUtf8FileReader::TUtf8FileReader(const QString& fileName) : FFile(fileName) {
    OpenForReading(FFile);
}

// A sequential device has no size to compare against. The buffer is at least 1 byte, so an empty
// file still has room to read into. It is at most MaxDetectionBytes, so the first read is the head
// that ReadFileText detects: a 300-byte file gets 300 bytes, a 5 MB file gets 1,000,000 bytes per
// piece.
bool TUtf8FileReader::Suits() {
    if (FFile.isSequential())
        return false;
    FSize = FFile.size();
    // The detection reads the start as ReadFileText does; the buffer then takes the rest.
    FBuffer.resize(qsizetype(std::clamp<qint64>(FSize, 1, MaxDetectionBytes)));
    const auto readPiece = [this] {
        const qint64 got = FFile.read(FBuffer.data(), FBuffer.size());
        if (got < 0)
            RaiseFileError(FFile, "Cannot read file");
        return QByteArrayView(FBuffer.constData(), qsizetype(got));
    };
    QByteArrayView piece = readPiece();
    qint64 total = piece.size();
    // A short first read means detection would see a different head than ReadFileText does.
    if (total != std::min(FSize, MaxDetectionBytes))
        return false;
    const rCharsetInfo info = DetectCharset(piece, total < FSize);
    // Only ASCII, Unknown or a code page that maps to UTF-8 can pass without decoding.
    if (!IsAsciiOrUnknown(info) && !(EncodingOfCodePage(info.CodePage) == TTextEncoding::Utf8()))
        return false;
    const QByteArray mark = TTextEncoding::Utf8().Preamble();
    FSkip = piece.startsWith(mark) ? mark.size() : 0;
    TUtf8Validator validator;
    if (!validator.Feed(piece.sliced(FSkip)))
        return false;
    while (!FFile.atEnd()) {
        piece = readPiece();
        if (piece.isEmpty())
            break;
        total += piece.size();
        if (!validator.Feed(piece))
            return false;
    }
    // Comparing with FSize catches a file that grew or shrank while it was read.
    return validator.Finish() && total == FSize;
}

// The file is validated again here because it may have changed since Suits. Total starts at FSkip
// so that it can be compared with FSize.
bool TUtf8FileReader::Read(const std::function<void(QByteArrayView)>& piece) {
    if (!FFile.seek(FSkip))
        return false;
    TUtf8Validator validator;
    qint64 total = FSkip;
    bool afterCr = false;  // the last piece ended in a CR: a line feed next belongs to it
    bool heldFeed = false; // a line feed not handed over yet: dropped if it ends the text
    for (;;) {
        const qint64 got = FFile.read(FBuffer.data(), FBuffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        total += got;
        const qsizetype n = qsizetype(got);
        char* data = FBuffer.data();
        if (!validator.Feed(QByteArrayView(data, n)))
            return false;
        // Line breaks made line feeds in place, as JoinLinesInPlace does.
        qsizetype from = afterCr && data[0] == '\n' ? 1 : 0;
        afterCr = false;
        qsizetype end = n;
        // Example: the pieces "a\r" and "\nb" give "a" and, with afterCr set, the second piece
        // skips its line feed; the held feed and "b" follow, making "a\nb".
        if (QByteArrayView(data, n).indexOf('\r', from) >= 0) {
            qsizetype out = 0;
            for (qsizetype i = from; i < n; ++i) {
                if (data[i] != '\r') {
                    data[out++] = data[i];
                    continue;
                }
                data[out++] = '\n';
                if (i + 1 == n)
                    afterCr = true;
                else if (data[i + 1] == '\n')
                    ++i;
            }
            // After compaction the text starts at 0 again.
            from = 0;
            end = out;
        }
        QByteArrayView text(data + from, end - from);
        // A piece that was only the line feed completing a CR hands nothing over and leaves
        // heldFeed as it was.
        if (text.isEmpty())
            continue;
        if (heldFeed)
            piece("\n");
        // A trailing line feed is held until more text comes, so exactly one final break is
        // dropped, as JoinLinesInPlace does.
        heldFeed = text.back() == '\n';
        if (heldFeed)
            text.chop(1);
        if (!text.isEmpty())
            piece(text);
    }
    return validator.Finish() && total == FSize;
}

// Empty text gives no lines, "a\n" gives ["a"], and "\n" gives [""].
QStringList TextToLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}
