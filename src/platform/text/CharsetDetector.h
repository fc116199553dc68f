#pragma once

// Finds the character set of bytes that declare none: byte-order marks first, then the
// pattern of zero bytes that UTF-16 without a mark leaves, then the universal detector
// (uchardet) for everything else.

#include <QByteArrayView>
#include <QString>

// The detector's answer: the character set's name, its code page (TextEncoding.h) and the
// language the character set is used for.
struct rCharsetInfo {
    QString Name;
    int CodePage = -1;
    QString Language;

    bool operator==(const rCharsetInfo&) const = default;
};

// The three answers the callers test for.
rCharsetInfo UnknownCharset(); // "Unknown", -1, "Unknown": nothing detected
rCharsetInfo AsciiCharset();   // "ASCII", 0, "ASCII": 7-bit text, any ASCII-based set fits
rCharsetInfo Utf8Charset();    // "UTF-8", 65001, "Unicode"

// The character set of the bytes; empty bytes give UnknownCharset(). Well-formed UTF-8 that
// holds any byte above 127 is UTF-8 whatever the detector would guess (on a short text it
// guesses a single-byte set). isPrefix: the bytes are the start of a longer text, so a
// sequence cut off at their end is no fault.
rCharsetInfo DetectCharset(QByteArrayView bytes, bool isPrefix = false);
