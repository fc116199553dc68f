#include "platform/text/CharsetDetector.h"

#include "platform/system/DelayLoad.h"
#include "platform/text/TextEncoding.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <memory>

rCharsetInfo UnknownCharset() {
    return {QStringLiteral("Unknown"), -1, QStringLiteral("Unknown")};
}

rCharsetInfo AsciiCharset() {
    return {QStringLiteral("ASCII"), CP_DEFAULT, QStringLiteral("ASCII")};
}

rCharsetInfo Utf8Charset() {
    return {QStringLiteral("UTF-8"), CP_UTF8, QStringLiteral("Unicode")};
}

namespace {

rCharsetInfo FromRow(const TCharsetRow& row) {
    return {QLatin1String(row.DetectorName), row.CodePage, QLatin1String(row.Language)};
}

rCharsetInfo FromCodePage(int codePage) {
    const TCharsetRow* row = FindCharsetByCodePage(codePage);
    return row ? FromRow(*row) : UnknownCharset();
}

// UTF-16 without a mark: text in the Latin range leaves a zero in every other byte, which no
// single-byte or multibyte text has. Most zeros on one side, and frequent, decide the order.
int Utf16ByNulPattern(QByteArrayView bytes) {
    const qsizetype pairs = bytes.size() / 2;
    if (pairs == 0)
        return 0;
    qsizetype zeroEven = 0, zeroOdd = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        zeroEven += bytes[2 * i] == 0;
        zeroOdd += bytes[2 * i + 1] == 0;
    }
    if (zeroOdd * 4 >= pairs && zeroEven * 10 <= zeroOdd)
        return CP_UTF16LE;
    if (zeroEven * 4 >= pairs && zeroOdd * 10 <= zeroEven)
        return CP_UTF16BE;
    return 0;
}

// Well-formed UTF-8 with at least one multi-byte character. Legacy text almost never forms
// valid sequences by chance, so this decides before the detector's statistics, which need far
// more text than a line of SQL to tell UTF-8 from a single-byte set.
bool IsMultibyteUtf8(QByteArrayView bytes, bool isPrefix) {
    const auto highByte = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (std::none_of(bytes.begin(), bytes.end(), highByte))
        return false;
    TUtf8Validator validator;
    if (!validator.Feed(bytes))
        return false;
    return validator.Finish() || isPrefix;
}

// 7-bit text that starts no escape sequence (ESC, or the "~{" of HZ): the detector runs none
// of its probers over it and answers ASCII, so its pass over the bytes is spared.
bool IsPlainAscii(QByteArrayView bytes) {
    const auto highByte = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (std::any_of(bytes.begin(), bytes.end(), highByte))
        return false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (std::memchr(p, '\x1B', size_t(end - p)))
        return false;
    for (; (p = static_cast<const char*>(std::memchr(p, '~', size_t(end - p)))); ++p)
        if (p + 1 < end && p[1] == '{')
            return false;
    return true;
}

// uchardet's entry points, bound when text first needs its statistics (most text is told
// by its marks, its NUL pattern or its UTF-8 before that).
struct TUchardetLibrary {
    decltype(&::uchardet_new) uchardet_new = nullptr;
    decltype(&::uchardet_delete) uchardet_delete = nullptr;
    decltype(&::uchardet_handle_data) uchardet_handle_data = nullptr;
    decltype(&::uchardet_data_end) uchardet_data_end = nullptr;
    decltype(&::uchardet_get_charset) uchardet_get_charset = nullptr;
};

bool BindAll(TDelayLoadedLibrary& library, TUchardetLibrary& api) {
    return TAVREL_BIND_ENTRY(library, api, uchardet_new) &&
           TAVREL_BIND_ENTRY(library, api, uchardet_delete) &&
           TAVREL_BIND_ENTRY(library, api, uchardet_handle_data) &&
           TAVREL_BIND_ENTRY(library, api, uchardet_data_end) &&
           TAVREL_BIND_ENTRY(library, api, uchardet_get_charset);
}

// Null when the library cannot be loaded: the text's charset is then unknown.
const TUchardetLibrary* Uchardet() {
    static const TDelayLoadedApi<TUchardetLibrary> library("libuchardet.so.0", BindAll);
    return library.Entries();
}

struct DetectorDeleter {
    void operator()(uchardet* detector) const { Uchardet()->uchardet_delete(detector); }
};

} // namespace

rCharsetInfo DetectCharset(QByteArrayView bytes, bool isPrefix) {
    if (bytes.isEmpty())
        return UnknownCharset();
    // The detector names both UTF-16 orders alike and takes a file holding only a mark for
    // WINDOWS-1252: marks are read here.
    int preambleLength = 0;
    if (const std::optional<TTextEncoding> marked = EncodingFromPreamble(bytes, preambleLength))
        return FromCodePage(marked->CodePage());
    if (const int utf16 = Utf16ByNulPattern(bytes))
        return FromCodePage(utf16);
    if (IsPlainAscii(bytes))
        return AsciiCharset();
    if (IsMultibyteUtf8(bytes, isPrefix))
        return Utf8Charset();

    const TUchardetLibrary* library = Uchardet();
    if (!library)
        return UnknownCharset();
    const std::unique_ptr<uchardet, DetectorDeleter> detector(library->uchardet_new());
    if (!detector ||
        library->uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0)
        return UnknownCharset();
    library->uchardet_data_end(detector.get());
    const char* name = library->uchardet_get_charset(detector.get());
    const QString charset = QString::fromLatin1(name ? name : "");
    if (charset.isEmpty())
        return UnknownCharset();
    if (charset.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0)
        return AsciiCharset();
    if (const TCharsetRow* row = FindCharsetByName(charset))
        return FromRow(*row);
    // A name the table does not know: reported as detected, with no code page to decode by.
    return {charset, -1, QStringLiteral("Unknown")};
}
