#include "platform/text/TextEncoding.h"

#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

#include <map>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// Every character set the detector names, and those a locale commonly uses. Character sets
// without a Windows code page keep a number of their own: the ISO 8859 parts follow the
// 2859x numbering, VISCII takes 61258. Rows may share a code page; the first one names it.
// clang-format off
const TCharsetRow CharsetRows[] = {
    {"UTF-8",             CP_UTF8,    "UTF-8",             "Unicode"},
    {"UTF-16LE",          CP_UTF16LE, "UTF-16LE",          "Unicode"},
    {"UTF-16BE",          CP_UTF16BE, "UTF-16BE",          "Unicode"},
    {"UTF-32LE",          CP_UTF32LE, "UTF-32LE",          "Unicode"},
    {"UTF-32BE",          CP_UTF32BE, "UTF-32BE",          "Unicode"},
    {"WINDOWS-1250",      1250,       "CP1250",            "Central European"},
    {"WINDOWS-1251",      1251,       "CP1251",            "Cyrillic"},
    {"WINDOWS-1252",      1252,       "CP1252",            "Western European"},
    {"WINDOWS-1253",      1253,       "CP1253",            "Greek"},
    {"WINDOWS-1254",      1254,       "CP1254",            "Turkish"},
    {"WINDOWS-1255",      1255,       "CP1255",            "Hebrew"},
    {"WINDOWS-1256",      1256,       "CP1256",            "Arabic"},
    {"WINDOWS-1257",      1257,       "CP1257",            "Baltic"},
    {"WINDOWS-1258",      1258,       "CP1258",            "Vietnamese"},
    {"TIS-620",           874,        "CP874",             "Thai"},
    {"ISO-8859-11",       874,        "CP874",             "Thai"},
    {"SHIFT_JIS",         932,        "CP932",             "Japanese"},
    {"EUC-JP",            51932,      "EUC-JP",            "Japanese"},
    {"ISO-2022-JP",       50220,      "ISO-2022-JP",       "Japanese"},
    {"GB18030",           54936,      "GB18030",           "Simplified Chinese"},
    {"HZ-GB-2312",        52936,      "HZ",                "Simplified Chinese"},
    {"ISO-2022-CN",       50227,      "ISO-2022-CN",       "Simplified Chinese"},
    {"BIG5",              950,        "CP950",             "Traditional Chinese"},
    {"EUC-TW",            51950,      "EUC-TW",            "Traditional Chinese"},
    {"EUC-KR",            51949,      "EUC-KR",            "Korean"},
    {"UHC",               949,        "CP949",             "Korean"},
    {"ISO-2022-KR",       50225,      "ISO-2022-KR",       "Korean"},
    {"IBM852",            852,        "IBM852",            "Central European"},
    {"IBM855",            855,        "IBM855",            "Cyrillic"},
    {"IBM866",            866,        "IBM866",            "Cyrillic"},
    {"KOI8-R",            20866,      "KOI8-R",            "Cyrillic"},
    {"KOI8-U",            21866,      "KOI8-U",            "Cyrillic"},
    {"MAC-CYRILLIC",      10007,      "MAC-CYRILLIC",      "Cyrillic"},
    {"MAC-CENTRALEUROPE", 10029,      "MAC-CENTRALEUROPE", "Central European"},
    {"ISO-8859-1",        28591,      "ISO-8859-1",        "Western European"},
    {"ISO-8859-2",        28592,      "ISO-8859-2",        "Central European"},
    {"ISO-8859-3",        28593,      "ISO-8859-3",        "South European"},
    {"ISO-8859-4",        28594,      "ISO-8859-4",        "Baltic"},
    {"ISO-8859-5",        28595,      "ISO-8859-5",        "Cyrillic"},
    {"ISO-8859-6",        28596,      "ISO-8859-6",        "Arabic"},
    {"ISO-8859-7",        28597,      "ISO-8859-7",        "Greek"},
    {"ISO-8859-8",        28598,      "ISO-8859-8",        "Hebrew"},
    {"ISO-8859-9",        28599,      "ISO-8859-9",        "Turkish"},
    {"ISO-8859-10",       28600,      "ISO-8859-10",       "Nordic"},
    {"ISO-8859-13",       28603,      "ISO-8859-13",       "Baltic"},
    {"ISO-8859-15",       28605,      "ISO-8859-15",       "Western European"},
    {"ISO-8859-16",       28606,      "ISO-8859-16",       "South-Eastern European"},
    {"VISCII",            61258,      "VISCII",            "Vietnamese"},
    {"US-ASCII",          20127,      "ANSI_X3.4-1968",    "ASCII"},
};
// clang-format on

// Names compared the way charset names are written loosely: case, "-", "_" and blanks ignored.
QString NameKey(QStringView name) {
    QString key;
    key.reserve(name.size());
    for (const QChar c : name)
        if (c != u'-' && c != u'_' && c != u' ')
            key += c.toUpper();
    return key;
}

// The byte order iconv writes UTF-16 in for this machine.
constexpr const char* HostUtf16 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

// Whether iconv converts the character set on this system (checked once per name).
bool IconvSupports(const QByteArray& name) {
    static QMutex mutex;
    static std::map<QByteArray, bool> known;
    QMutexLocker lock(&mutex);
    const auto it = known.find(name);
    if (it != known.end())
        return it->second;
    const iconv_t cd = iconv_open(HostUtf16, name.constData());
    const bool ok = cd != iconv_t(-1);
    if (ok)
        iconv_close(cd);
    known.emplace(name, ok);
    return ok;
}

// An iconv descriptor closed when the holder goes.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : FCd(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid())
            iconv_close(FCd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return FCd != iconv_t(-1); }
    iconv_t get() const { return FCd; }

private:
    iconv_t FCd;
};

QString IconvDecode(const QByteArray& name, QByteArrayView bytes) {
    IconvHandle cd(HostUtf16, name.constData());
    if (!cd.valid())
        return QString();
    QString result;
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char16_t buffer[4096];
    while (true) {
        char* out = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = inLeft > 0 ? iconv(cd.get(), &in, &inLeft, &out, &outLeft)
                                     : iconv(cd.get(), nullptr, nullptr, &out, &outLeft);
        const int error = rc == size_t(-1) ? errno : 0;
        result.append(reinterpret_cast<const QChar*>(buffer),
                      qsizetype((sizeof buffer - outLeft) / sizeof(char16_t)));
        if (error == E2BIG)
            continue;
        if (error == EILSEQ || error == EINVAL) {
            // A byte that starts no character of the set (or a truncated last sequence):
            // one replacement character, then on with the next byte.
            result.append(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
            continue;
        }
        if (inLeft == 0 && error == 0)
            break;
    }
    return result;
}

bool IconvEncode(const QByteArray& name, QStringView text, QByteArray& bytes) {
    bytes.clear();
    IconvHandle cd(name.constData(), HostUtf16);
    if (!cd.valid())
        return false;
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    char buffer[4096];
    bool flushed = false;
    while (!flushed) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc;
        if (inLeft > 0) {
            rc = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        } else {
            // Returns a stateful encoding (ISO-2022) to its initial shift state.
            rc = iconv(cd.get(), nullptr, nullptr, &out, &outLeft);
            flushed = rc != size_t(-1);
        }
        const int error = rc == size_t(-1) ? errno : 0;
        bytes.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (error != 0 && error != E2BIG)
            return false;
        // glibc counts characters it could only approximate as irreversible: refuse them.
        if (rc != size_t(-1) && rc > 0)
            return false;
    }
    return true;
}

QMutex& LocaleOverrideMutex() {
    static QMutex mutex;
    return mutex;
}

QByteArray& LocaleOverride() {
    static QByteArray name;
    return name;
}

} // namespace

const TCharsetRow* FindCharsetByName(QStringView name) {
    const QString key = NameKey(name);
    if (key.isEmpty())
        return nullptr;
    for (const TCharsetRow& row : CharsetRows)
        if (NameKey(QString::fromLatin1(row.DetectorName)) == key ||
            NameKey(QString::fromLatin1(row.IconvName)) == key)
            return &row;
    return nullptr;
}

const TCharsetRow* FindCharsetByCodePage(int codePage) {
    for (const TCharsetRow& row : CharsetRows)
        if (row.CodePage == codePage)
            return &row;
    return nullptr;
}

QByteArray LocaleCharsetName() {
    {
        QMutexLocker lock(&LocaleOverrideMutex());
        if (!LocaleOverride().isEmpty())
            return LocaleOverride();
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? QByteArray(codeset) : QByteArrayLiteral("ANSI_X3.4-1968");
}

void SetLocaleCharsetOverride(const QByteArray& name) {
    QMutexLocker lock(&LocaleOverrideMutex());
    LocaleOverride() = name;
}

// --- TTextEncoding ---

TTextEncoding TTextEncoding::Utf8() {
    return TTextEncoding(Kind::Utf8, CP_UTF8, "UTF-8");
}

TTextEncoding TTextEncoding::Utf16LE() {
    return TTextEncoding(Kind::Utf16LE, CP_UTF16LE, "UTF-16LE");
}

TTextEncoding TTextEncoding::Utf16BE() {
    return TTextEncoding(Kind::Utf16BE, CP_UTF16BE, "UTF-16BE");
}

TTextEncoding TTextEncoding::Windows1252() {
    return TTextEncoding(Kind::Iconv, CP_WINDOWS1252, "CP1252");
}

TTextEncoding TTextEncoding::Locale() {
    const QByteArray name = LocaleCharsetName();
    std::optional<TTextEncoding> encoding;
    if (const TCharsetRow* row = FindCharsetByName(QString::fromLatin1(name)))
        encoding = FromRow(*row);
    if (!encoding)
        encoding = IconvSupports(name) ? TTextEncoding(Kind::Iconv, CP_DEFAULT, name) : Utf8();
    encoding->FHasPreamble = false;
    return *encoding;
}

std::optional<TTextEncoding> TTextEncoding::FromCodePage(int codePage) {
    if (codePage == CP_DEFAULT)
        return Locale();
    if (const TCharsetRow* row = FindCharsetByCodePage(codePage))
        return FromRow(*row);
    return std::nullopt;
}

std::optional<TTextEncoding> TTextEncoding::FromRow(const TCharsetRow& row) {
    switch (row.CodePage) {
    case CP_UTF8:
        return Utf8();
    case CP_UTF16LE:
        return Utf16LE();
    case CP_UTF16BE:
        return Utf16BE();
    case CP_UTF32LE:
        return TTextEncoding(Kind::Utf32LE, CP_UTF32LE, "UTF-32LE");
    case CP_UTF32BE:
        return TTextEncoding(Kind::Utf32BE, CP_UTF32BE, "UTF-32BE");
    default:
        break;
    }
    const QByteArray name(row.IconvName);
    if (!IconvSupports(name))
        return std::nullopt;
    return TTextEncoding(Kind::Iconv, row.CodePage, name);
}

QByteArray TTextEncoding::Preamble() const {
    if (!FHasPreamble)
        return QByteArray();
    switch (FKind) {
    case Kind::Utf8:
        return QByteArrayLiteral("\xEF\xBB\xBF");
    case Kind::Utf16LE:
        return QByteArrayLiteral("\xFF\xFE");
    case Kind::Utf16BE:
        return QByteArrayLiteral("\xFE\xFF");
    case Kind::Utf32LE:
        return QByteArray("\xFF\xFE\x00\x00", 4);
    case Kind::Utf32BE:
        return QByteArray("\x00\x00\xFE\xFF", 4);
    case Kind::Iconv:
        break;
    }
    return QByteArray();
}

namespace {

QStringConverter::Encoding QtEncoding(int codePage) {
    switch (codePage) {
    case CP_UTF16LE:
        return QStringConverter::Utf16LE;
    case CP_UTF16BE:
        return QStringConverter::Utf16BE;
    case CP_UTF32LE:
        return QStringConverter::Utf32LE;
    case CP_UTF32BE:
        return QStringConverter::Utf32BE;
    default:
        return QStringConverter::Utf8;
    }
}

} // namespace

QString TTextEncoding::Decode(QByteArrayView bytes) const {
    if (FKind == Kind::Iconv)
        return IconvDecode(FName, bytes);
    // The caller decides about byte-order marks; the decoder keeps them as characters.
    QStringDecoder decoder(QtEncoding(FCodePage), QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool TTextEncoding::Encode(QStringView text, QByteArray& bytes) const {
    if (FKind == Kind::Iconv)
        return IconvEncode(FName, text, bytes);
    QStringEncoder encoder(QtEncoding(FCodePage), QStringConverter::Flag::Stateless);
    bytes = encoder.encode(text);
    return !encoder.hasError();
}

std::optional<TTextEncoding> EncodingFromPreamble(QByteArrayView bytes, int& preambleLength) {
    const auto starts = [&](QByteArrayView mark) { return bytes.startsWith(mark); };
    // UTF-32LE's mark begins with UTF-16LE's: test the longer one first.
    if (starts(QByteArrayView("\xFF\xFE\x00\x00", 4))) {
        preambleLength = 4;
        return TTextEncoding::FromCodePage(CP_UTF32LE);
    }
    if (starts(QByteArrayView("\x00\x00\xFE\xFF", 4))) {
        preambleLength = 4;
        return TTextEncoding::FromCodePage(CP_UTF32BE);
    }
    if (starts("\xEF\xBB\xBF")) {
        preambleLength = 3;
        return TTextEncoding::Utf8();
    }
    if (starts("\xFF\xFE")) {
        preambleLength = 2;
        return TTextEncoding::Utf16LE();
    }
    if (starts("\xFE\xFF")) {
        preambleLength = 2;
        return TTextEncoding::Utf16BE();
    }
    preambleLength = 0;
    return std::nullopt;
}

bool TUtf8Validator::Feed(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    for (; FValid && p < end; ++p) {
        // Runs of ASCII, the bulk of a script, go eight bytes at a time.
        if (FPending == 0) {
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                if (word & 0x8080808080808080u)
                    break;
                p += 8;
            }
            if (p == end)
                break;
        }
        const unsigned char c = *p;
        if (FPending > 0) {
            if (c < FLow || c > FHigh)
                FValid = false;
            --FPending;
            FLow = 0x80;
            FHigh = 0xBF;
            continue;
        }
        if (c < 0x80)
            continue;
        if (c >= 0xC2 && c <= 0xDF) {
            FPending = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            FPending = 2;
            if (c == 0xE0)
                FLow = 0xA0; // no overlong forms
            else if (c == 0xED)
                FHigh = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            FPending = 3;
            if (c == 0xF0)
                FLow = 0x90;
            else if (c == 0xF4)
                FHigh = 0x8F; // nothing past U+10FFFF
        } else {
            FValid = false;
        }
    }
    return FValid;
}

bool IsValidUtf8(QByteArrayView bytes) {
    TUtf8Validator validator;
    validator.Feed(bytes);
    return validator.Finish();
}

// --- TTextDecoder ---

namespace {

// Qt's decoder counts the characters it replaced; the count sits in its protected state.
class CountingDecoder : public QStringDecoder {
public:
    CountingDecoder(Encoding encoding)
        : QStringDecoder(encoding, Flag::Stateless | Flag::ConvertInitialBom) {}
    qsizetype InvalidChars() const { return state.invalidChars; }
};

// Decodes a piece with Qt's decoder into text; false (text unchanged) when it replaced bytes.
bool QtDecodeClean(QStringConverter::Encoding encoding, QByteArrayView bytes, QString& text) {
    CountingDecoder decoder(encoding);
    const qsizetype old = text.size();
    text.resize(old + decoder.requiredSpace(bytes.size()));
    const QChar* end = decoder.appendToBuffer(text.data() + old, bytes);
    text.resize(end - text.constData());
    if (decoder.InvalidChars() == 0)
        return true;
    text.resize(old);
    return false;
}

void AppendCodePoint(QString& text, char32_t codePoint) {
    if (codePoint >= 0x10000) {
        text.append(QChar::highSurrogate(codePoint));
        text.append(QChar::lowSurrogate(codePoint));
    } else {
        text.append(QChar(char16_t(codePoint)));
    }
}

void AppendReplacement(QString& text, std::vector<TDecodeError>& errors, qint64 offset) {
    errors.push_back({text.size(), offset});
    text.append(QChar::ReplacementCharacter);
}

// How many leading bytes of a UTF-8 piece end on a character boundary: a lead byte near the
// end whose sequence is still short of bytes is held back with the bytes after it.
qsizetype CompleteUtf8Length(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const auto b = uchar(bytes[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = b >= 0xC2 && b <= 0xDF   ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 1;
        return i + length > size ? i : size;
    }
    return size;
}

// UTF-8 decoded sequence by sequence, each maximal invalid part (a lead byte with the
// continuation bytes that fit it) replaced by one U+FFFD: the path for pieces in which the
// fast decoder met bad bytes. Same validity rules as TUtf8Validator.
void DecodeUtf8Exactly(QByteArrayView bytes, qint64 offset, QString& text,
                       std::vector<TDecodeError>& errors) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar b = p[i];
        if (b < 0x80) {
            text.append(QChar(b));
            ++i;
            continue;
        }
        int needed = 0;
        char32_t codePoint = 0;
        uchar low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
            codePoint = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            codePoint = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0; // no overlong forms
            else if (b == 0xED)
                high = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            codePoint = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        }
        qsizetype j = i + 1;
        bool ok = needed > 0;
        for (int k = 0; ok && k < needed; ++k) {
            if (j >= n || p[j] < low || p[j] > high) {
                ok = false;
                break;
            }
            codePoint = (codePoint << 6) | (p[j] & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++j;
        }
        if (ok)
            AppendCodePoint(text, codePoint);
        else
            AppendReplacement(text, errors, offset + i);
        i = j;
    }
}

} // namespace

struct TTextDecoder::TIconvState {
    explicit TIconvState(const QByteArray& name) : cd(HostUtf16, name.constData()) {}
    IconvHandle cd;
};

TTextDecoder::TTextDecoder(const TTextEncoding& encoding) : FKind(encoding.FKind) {
    // Plain ASCII is the commonest legacy choice for large data files; iconv would cost more
    // than the reading of the file.
    FAscii = FKind == TTextEncoding::Kind::Iconv && encoding.FCodePage == 20127;
    if (FKind == TTextEncoding::Kind::Iconv && !FAscii) {
        FIconv = std::make_unique<TIconvState>(encoding.FName);
        // Checked when the encoding was made; a failure here leaves every byte replaced.
        if (!FIconv->cd.valid())
            FIconv.reset();
    }
}

TTextDecoder::~TTextDecoder() = default;

void TTextDecoder::Decode(QByteArrayView bytes, bool last, QString& text,
                          std::vector<TDecodeError>& errors) {
    QByteArrayView work = bytes;
    if (!FPending.isEmpty()) {
        FWork = FPending;
        FWork.append(bytes.data(), bytes.size());
        work = FWork;
    }
    qsizetype used = 0;
    switch (FKind) {
    case TTextEncoding::Kind::Utf8:
        used = DecodeUtf8(work, last, text, errors);
        break;
    case TTextEncoding::Kind::Utf16LE:
    case TTextEncoding::Kind::Utf16BE:
        used = DecodeUtf16(work, last, text, errors);
        break;
    case TTextEncoding::Kind::Utf32LE:
    case TTextEncoding::Kind::Utf32BE:
        used = DecodeUtf32(work, last, text, errors);
        break;
    case TTextEncoding::Kind::Iconv:
        used = FAscii ? DecodeAscii(work, text, errors) : DecodeIconv(work, last, text, errors);
        break;
    }
    FOffset += used;
    if (used < work.size())
        FPending = work.sliced(used).toByteArray();
    else
        FPending.clear();
}

qsizetype TTextDecoder::DecodeUtf8(QByteArrayView bytes, bool last, QString& text,
                                   std::vector<TDecodeError>& errors) {
    const qsizetype complete = CompleteUtf8Length(bytes);
    // Qt's decoder is the fast path; where it replaced bytes (or the stream ends inside a
    // character) the piece is decoded again by the exact decoder, which tells where.
    if (last && complete < bytes.size()) {
        DecodeUtf8Exactly(bytes, FOffset, text, errors);
        return bytes.size();
    }
    const QByteArrayView part = bytes.first(complete);
    if (!QtDecodeClean(QStringConverter::Utf8, part, text))
        DecodeUtf8Exactly(part, FOffset, text, errors);
    return complete;
}

qsizetype TTextDecoder::DecodeUtf16(QByteArrayView bytes, bool last, QString& text,
                                    std::vector<TDecodeError>& errors) {
    const bool littleEndian = FKind == TTextEncoding::Kind::Utf16LE;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    qsizetype complete = bytes.size() & ~qsizetype(1);
    // A high surrogate at the end waits for its partner in the next piece.
    if (!last && complete >= 2) {
        const char16_t unit = littleEndian ? char16_t(p[complete - 2] | p[complete - 1] << 8)
                                           : char16_t(p[complete - 2] << 8 | p[complete - 1]);
        if (QChar::isHighSurrogate(unit))
            complete -= 2;
    }
    const qsizetype old = text.size();
    if (!QtDecodeClean(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                       bytes.first(complete), text)) {
        // Not expected from whole units; decoded unit by unit all the same.
        for (qsizetype i = 0; i < complete; i += 2)
            text.append(QChar(littleEndian ? char16_t(p[i] | p[i + 1] << 8)
                                           : char16_t(p[i] << 8 | p[i + 1])));
    }
    // Qt passes unpaired surrogates through: they are no text either.
    QChar* chars = text.data();
    const qsizetype size = text.size();
    for (qsizetype i = old; i < size; ++i) {
        const char16_t unit = chars[i].unicode();
        if ((unit & 0xF800) != 0xD800)
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        errors.push_back({i, FOffset + 2 * (i - old)});
        chars[i] = QChar::ReplacementCharacter;
    }
    if (last && complete < bytes.size()) {
        AppendReplacement(text, errors, FOffset + complete);
        complete = bytes.size();
    }
    return complete;
}

qsizetype TTextDecoder::DecodeUtf32(QByteArrayView bytes, bool last, QString& text,
                                    std::vector<TDecodeError>& errors) {
    const bool littleEndian = FKind == TTextEncoding::Kind::Utf32LE;
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype complete = bytes.size() & ~qsizetype(3);
    for (qsizetype i = 0; i < complete; i += 4) {
        const char32_t codePoint =
            littleEndian
                ? char32_t(p[i] | p[i + 1] << 8 | p[i + 2] << 16 | char32_t(p[i + 3]) << 24)
                : char32_t(char32_t(p[i]) << 24 | p[i + 1] << 16 | p[i + 2] << 8 | p[i + 3]);
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            AppendReplacement(text, errors, FOffset + i);
        else
            AppendCodePoint(text, codePoint);
    }
    if (last && complete < bytes.size()) {
        AppendReplacement(text, errors, FOffset + complete);
        return bytes.size();
    }
    return complete;
}

qsizetype TTextDecoder::DecodeAscii(QByteArrayView bytes, QString& text,
                                    std::vector<TDecodeError>& errors) {
    const qsizetype old = text.size();
    text.append(QLatin1StringView(bytes.data(), bytes.size()));
    // Every byte is one character; one above 127 is none in ASCII: a replacement, as iconv
    // makes it.
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII go eight bytes at a time.
        while (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, p + i, sizeof(word));
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        for (const qsizetype stop = std::min(i + 8, size); i < stop; ++i)
            if (p[i] >= 0x80) {
                errors.push_back({old + i, FOffset + i});
                text[old + i] = QChar::ReplacementCharacter;
            }
    }
    return size;
}

qsizetype TTextDecoder::DecodeIconv(QByteArrayView bytes, bool last, QString& text,
                                    std::vector<TDecodeError>& errors) {
    if (!FIconv) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            AppendReplacement(text, errors, FOffset + i);
        return bytes.size();
    }
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    qsizetype produced = text.size();
    text.resize(produced + bytes.size() + 16);
    const auto consumed = [&] { return qint64(in - bytes.data()); };
    while (inLeft > 0 || last) {
        const bool flushing = inLeft == 0;
        char* out = reinterpret_cast<char*>(text.data() + produced);
        size_t outLeft = size_t(text.size() - produced) * sizeof(char16_t);
        // Flushing returns a stateful character set (ISO-2022) to its initial shift state.
        const size_t rc = flushing ? iconv(FIconv->cd.get(), nullptr, nullptr, &out, &outLeft)
                                   : iconv(FIconv->cd.get(), &in, &inLeft, &out, &outLeft);
        const int error = rc == size_t(-1) ? errno : 0;
        produced = reinterpret_cast<QChar*>(out) - text.constData();
        if (error == E2BIG) {
            text.resize(text.size() * 2 + 16);
            continue;
        }
        if (flushing)
            break;
        if (error == EILSEQ || (error == EINVAL && last)) {
            // A byte that starts no character (or a character the stream ends inside of):
            // one replacement, then on with the next byte.
            if (produced >= text.size())
                text.resize(text.size() * 2 + 16);
            errors.push_back({produced, FOffset + consumed()});
            text[produced++] = QChar::ReplacementCharacter;
            ++in;
            --inLeft;
            continue;
        }
        if (error == EINVAL)
            break; // the rest is the start of a character: it waits for the next piece
    }
    text.resize(produced);
    return consumed();
}
