#pragma once

// Text encodings by Windows code page number, and the one place that knows the locale's
// character set. Unicode forms are converted by Qt; every other character set by iconv.
//
// Settings and dialogs identify an encoding by its Windows code page number (1252, 65001,
// 1200...), so that number is the key here. Character sets that have no Windows code page
// get a number of their own (see the table in TextEncoding.cpp).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

// The code page numbers the system treats specially.
inline constexpr int CP_DEFAULT = 0; // the system's default: the locale's character set
inline constexpr int CP_UTF16LE = 1200;
inline constexpr int CP_UTF16BE = 1201;
inline constexpr int CP_WINDOWS1252 = 1252;
inline constexpr int CP_UTF32LE = 12000;
inline constexpr int CP_UTF32BE = 12001;
inline constexpr int CP_UTF8 = 65001;

// One row of the character-set table: the detector's name, the code page, the iconv name and
// the language the detector associates with it.
struct TCharsetRow {
    const char* DetectorName;
    int CodePage;
    const char* IconvName;
    const char* Language;
};

// The row of a character-set name as the detector or iconv spells it (case, "-" and "_"
// ignored), or null.
const TCharsetRow* FindCharsetByName(QStringView name);
// The row of a code page, or null.
const TCharsetRow* FindCharsetByCodePage(int codePage);

// The locale's character set (nl_langinfo(CODESET)), e.g. "UTF-8" or "ISO-8859-1".
QByteArray LocaleCharsetName();
// Makes LocaleCharsetName answer `name` until reset with an empty name (tests only).
void SetLocaleCharsetOverride(const QByteArray& name);

// An encoding: a value that converts between text and bytes. Decoding never fails (invalid
// sequences become U+FFFD); encoding reports characters that the encoding cannot hold.
class TTextEncoding {
public:
    static TTextEncoding Utf8();
    static TTextEncoding Utf16LE();
    static TTextEncoding Utf16BE();
    static TTextEncoding Windows1252();
    // The system's default encoding: the locale's character set. It writes no byte-order mark,
    // even when the locale's set is UTF-8.
    static TTextEncoding Locale();
    // The encoding of a code page; CP_DEFAULT gives Locale(). None for an unknown number or a
    // character set this system cannot convert.
    static std::optional<TTextEncoding> FromCodePage(int codePage);

    int CodePage() const { return FCodePage; }
    // The iconv name ("UTF-8", "CP1251").
    const QByteArray& Name() const { return FName; }
    bool IsUnicode() const { return FKind != Kind::Iconv; }
    // The byte-order mark written before the text: UTF-8 and the UTF-16/32 forms have one
    // (the locale's encoding none).
    QByteArray Preamble() const;

    QString Decode(QByteArrayView bytes) const;
    // False when a character cannot be written in this encoding; bytes is then unspecified.
    bool Encode(QStringView text, QByteArray& bytes) const;

    // The same conversion (the byte-order mark may differ).
    bool operator==(const TTextEncoding& other) const {
        return FKind == other.FKind && FName == other.FName;
    }

private:
    friend class TTextDecoder;
    enum class Kind { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Iconv };
    TTextEncoding(Kind kind, int codePage, QByteArray name)
        : FKind(kind), FCodePage(codePage), FName(std::move(name)) {}
    static std::optional<TTextEncoding> FromRow(const TCharsetRow& row);

    Kind FKind;
    int FCodePage;
    QByteArray FName;
    bool FHasPreamble = true;
};

// Where a decoder met bytes that are no text in its encoding: the index of the U+FFFD standing
// for them in the decoded text and the stream offset of their first byte.
struct TDecodeError {
    qsizetype CharIndex;
    qint64 ByteOffset;
};

// Decodes a byte stream that arrives in pieces, for readers that hold one block at a time. A
// character cut between two pieces is held back and completed by the next piece. Bytes that
// are no text in the encoding become U+FFFD, each such place reported with its stream offset,
// so that a reader can refuse text that did not decode instead of storing replacements. In the
// UTF-16 forms an unpaired surrogate counts as such a place.
class TTextDecoder {
public:
    explicit TTextDecoder(const TTextEncoding& encoding);
    ~TTextDecoder();
    TTextDecoder(const TTextDecoder&) = delete;
    TTextDecoder& operator=(const TTextDecoder&) = delete;

    // Appends the characters of the next piece to text and an entry per replaced sequence to
    // errors (CharIndex counts in text). With last, bytes of an unfinished character are
    // replaced too, and the decoder is at the end of its stream.
    void Decode(QByteArrayView bytes, bool last, QString& text, std::vector<TDecodeError>& errors);
    // Counts bytes the reader took off the stream itself (a byte-order mark) into the offsets.
    void Skip(qint64 count) { FOffset += count; }
    // The stream offset of the first byte not yet decoded (bytes held back included).
    qint64 Offset() const { return FOffset; }

private:
    struct TIconvState;

    qsizetype DecodeUtf8(QByteArrayView bytes, bool last, QString& text,
                         std::vector<TDecodeError>& errors);
    qsizetype DecodeUtf16(QByteArrayView bytes, bool last, QString& text,
                          std::vector<TDecodeError>& errors);
    qsizetype DecodeUtf32(QByteArrayView bytes, bool last, QString& text,
                          std::vector<TDecodeError>& errors);
    qsizetype DecodeIconv(QByteArrayView bytes, bool last, QString& text,
                          std::vector<TDecodeError>& errors);
    qsizetype DecodeAscii(QByteArrayView bytes, QString& text, std::vector<TDecodeError>& errors);

    TTextEncoding::Kind FKind;
    bool FAscii = false; // US-ASCII, decoded here rather than through iconv
    qint64 FOffset = 0;
    QByteArray FPending; // the start of a character cut at the end of the last piece
    QByteArray FWork;    // the pending bytes followed by the new piece
    std::unique_ptr<TIconvState> FIconv;
};

// The encoding whose byte-order mark starts the bytes (UTF-8, UTF-16 or UTF-32, either byte
// order), with the mark's length; none when there is no mark.
std::optional<TTextEncoding> EncodingFromPreamble(QByteArrayView bytes, int& preambleLength);

// Checks that bytes fed piece by piece are well-formed UTF-8 throughout (no overlong forms,
// surrogates or values past U+10FFFF); a sequence may be split between pieces.
class TUtf8Validator {
public:
    // False once the bytes so far are not UTF-8.
    bool Feed(QByteArrayView bytes);
    // Whether everything fed is UTF-8 and no sequence is left incomplete.
    bool Finish() const { return FValid && FPending == 0; }

private:
    bool FValid = true;
    int FPending = 0;                        // continuation bytes still expected
    unsigned char FLow = 0x80, FHigh = 0xBF; // range of the next continuation byte
};

// Whether the bytes are well-formed UTF-8 throughout.
bool IsValidUtf8(QByteArrayView bytes);
