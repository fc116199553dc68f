// Detection of the character set of bytes: marks, UTF-16 without marks, the detector's names.

#include "platform/text/CharsetDetector.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray() + high + low : QByteArray() + low + high;
    }
    return bytes;
}

TEST(CharsetDetector, MarksAndUtf16WithoutMarksComeBeforeTheDetector) {
    const QString text = QStringLiteral("select * from customers where name = 'x';\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        int codePage;
        const char* name;
    };
    const Case cases[] = {
        {"FF FE", QByteArray("\xFF\xFE") + Utf16(text, false), CP_UTF16LE, "UTF-16LE"},
        {"FE FF", QByteArray("\xFE\xFF") + Utf16(text, true), CP_UTF16BE, "UTF-16BE"},
        {"UTF-8 mark only", QByteArray("\xEF\xBB\xBF"), CP_UTF8, "UTF-8"},
        {"UTF-16LE mark only", QByteArray("\xFF\xFE"), CP_UTF16LE, "UTF-16LE"},
        {"UTF-16LE without mark", Utf16(text, false), CP_UTF16LE, "UTF-16LE"},
        {"UTF-16BE without mark", Utf16(text, true), CP_UTF16BE, "UTF-16BE"},
        {"ASCII", text.toLatin1(), CP_DEFAULT, "ASCII"},
        {"UTF-8", QStringLiteral("Grüße aus Köln, 東京, Москва\n").toUtf8(), CP_UTF8, "UTF-8"},
        {"short UTF-8", QStringLiteral("select 'Ж';").toUtf8(), CP_UTF8, "UTF-8"},
    };
    for (const Case& c : cases) {
        const rCharsetInfo info = DetectCharset(c.bytes);
        EXPECT_EQ(info.CodePage, c.codePage) << c.what;
        EXPECT_EQ(info.Name, QLatin1String(c.name)) << c.what;
    }
}

TEST(CharsetDetector, ASequenceCutAtTheEndIsUtf8OnlyInAPrefix) {
    const QByteArray cut = QStringLiteral("select 'café").toUtf8() + QByteArray("\xC3");
    EXPECT_EQ(DetectCharset(cut, true), Utf8Charset());
    EXPECT_NE(DetectCharset(cut, false), Utf8Charset());
}

TEST(CharsetDetector, SevenBitTextIsAsciiUnlessAnEscapeSequenceMayStart) {
    const QByteArray plain[] = {
        "select 1;\n",
        QByteArray("select 1;\0 -- tab\there\x01\x7F", 24),
        "~ {x~} { ~",
        QByteArray(300000, 'x') + "\r\n",
    };
    for (const QByteArray& bytes : plain)
        EXPECT_EQ(DetectCharset(bytes), AsciiCharset()) << bytes.left(20).toHex().toStdString();
    // The detector still reads text where an escape sequence may start.
    const QByteArray escaped = "select '\x1B$B$3$s$K$A$O\x1B(B';\n";
    EXPECT_EQ(DetectCharset(escaped).Name, QStringLiteral("ISO-2022-JP"));
    EXPECT_EQ(DetectCharset("a ~{<:Z:2~} b").Name, QStringLiteral("ASCII"));
}

TEST(CharsetDetector, TheThreeFixedRows) {
    EXPECT_EQ(DetectCharset(QByteArray()), UnknownCharset());
    EXPECT_EQ(UnknownCharset(), (rCharsetInfo{"Unknown", -1, "Unknown"}));
    EXPECT_EQ(AsciiCharset(), (rCharsetInfo{"ASCII", 0, "ASCII"}));
    EXPECT_EQ(Utf8Charset(), (rCharsetInfo{"UTF-8", 65001, "Unicode"}));
}

TEST(CharsetDetector, LegacySetsGetTheirCodePageAndDecodeBack) {
    const QString russian = QStringLiteral(
        "Съешь же ещё этих мягких французских булок, да выпей чаю. В чащах юга жил бы цитрус? "
        "Да, но фальшивый экземпляр! Широкая электрификация южных губерний даст мощный "
        "толчок подъёму сельского хозяйства.\n");
    QByteArray bytes;
    ASSERT_TRUE(TTextEncoding::FromCodePage(1251)->Encode(russian.repeated(4), bytes));
    const rCharsetInfo info = DetectCharset(bytes);
    EXPECT_EQ(info.CodePage, 1251);
    EXPECT_EQ(info.Language, QStringLiteral("Cyrillic"));
    EXPECT_EQ(TTextEncoding::FromCodePage(info.CodePage)->Decode(bytes), russian.repeated(4));
}

} // namespace
