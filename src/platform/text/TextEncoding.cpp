#include "platform/text/TextEncoding.h"

#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

#include <map>

#include <cerrno>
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
