// Detection over buffers and files, the encoding chosen for a file, and loading into lines.

#include "platform/db/Exceptions.h"
#include "platform/text/Vmx_System_DetectEncoding.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

class DetectEncoding : public ::testing::Test {
protected:
    QString Write(const char* name, const QByteArray& bytes) {
        const QString file = dir.file(QLatin1String(name));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        return file;
    }
    rCharsetInfo Detect(const QString& file) {
        rCharsetInfo info{QStringLiteral("stale"), 12345, QString()};
        DetectCharsetInfo(file, info);
        return info;
    }

    testsupport::TempDir dir;
};

TEST_F(DetectEncoding, BuffersAndTheirAbsence) {
    rCharsetInfo info;
    DetectCharsetInfo(nullptr, 10, info);
    EXPECT_EQ(info, Utf8Charset());
    const QByteArray ascii("select 1;");
    DetectCharsetInfo(ascii.constData(), ascii.size(), info);
    EXPECT_EQ(info, AsciiCharset());
    DetectCharsetInfo(ascii.constData(), 0, info);
    EXPECT_EQ(info, UnknownCharset());
}

TEST_F(DetectEncoding, FilesByMarksAndMissingFiles) {
    EXPECT_EQ(Detect(Write("le.txt", QByteArray("\xFF\xFEh\0i\0", 6))).CodePage, 1200);
    EXPECT_EQ(Detect(Write("be.txt", QByteArray("\xFE\xFF\0h\0i", 6))).CodePage, 1201);
    EXPECT_EQ(Detect(Write("mark.txt", QByteArray("\xEF\xBB\xBF"))).CodePage, 65001);
    const rCharsetInfo missing = Detect(dir.file(QStringLiteral("missing.txt")));
    EXPECT_EQ(missing.Name, QStringLiteral("Unknown"));
    EXPECT_EQ(missing.CodePage, -1);
    EXPECT_EQ(Detect(dir.path()), UnknownCharset()); // a folder is no file
    EXPECT_EQ(Detect(Write("empty.txt", QByteArray())), UnknownCharset());
}

// 1,000,000 plain bytes, then one Latin-1 "é".
QByteArray MillionAndOne() {
    QByteArray bytes(1000000, 'a');
    for (qsizetype i = 79; i < bytes.size(); i += 80)
        bytes[i] = '\n';
    return bytes + QByteArray("\xE9");
}

TEST_F(DetectEncoding, DetectionReadsTheFirstMillionBytesButTheWholeFileDecides) {
    const QString file = Write("big.txt", MillionAndOne());
    ASSERT_EQ(QFileInfo(file).size(), 1000001);
    // The detector never sees the last byte.
    EXPECT_EQ(Detect(file), AsciiCharset());
    // Not valid UTF-8 as a whole: read as Windows-1252, which keeps the last byte.
    EXPECT_EQ(GetFileEncoding(file), TTextEncoding::Windows1252());
    QStringList lines;
    LoadStrings(lines, file);
    EXPECT_EQ(lines.size(), 1000000 / 80 + 1);
    EXPECT_EQ(lines.value(lines.size() - 2), QString(79, QLatin1Char('a')));
    EXPECT_EQ(lines.last(), QStringLiteral("é"));

    // The same start with a UTF-8 ending is UTF-8.
    const QString utf8 = Write("big8.txt", QByteArray(1000000, 'a') + QByteArray("\xC3\xA9"));
    EXPECT_EQ(GetFileEncoding(utf8), TTextEncoding::Utf8());
    LoadStrings(lines, utf8);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("aé")));
}

TEST_F(DetectEncoding, LoadedLinesKeepTheirCharacters) {
    QStringList lines{QStringLiteral("old")};
    const QString text = QStringLiteral("select 'Grüße', '東京', 'Москва';\r\n-- €\nlast");
    LoadStrings(lines, Write("utf8.sql", text.toUtf8()));
    EXPECT_EQ(lines, QStringList({"select 'Grüße', '東京', 'Москва';", "-- €", "last"}));

    // With a mark, without a mark (the zero bytes tell), and as a legacy code page.
    QByteArray le("\xFF\xFE");
    for (const QChar c : text)
        le += char(c.unicode() & 0xFF), le += char(c.unicode() >> 8);
    LoadStrings(lines, Write("le.sql", le));
    EXPECT_EQ(lines.first(), QStringLiteral("select 'Grüße', '東京', 'Москва';"));
    LoadStrings(lines, Write("le-nomark.sql", le.mid(2)));
    EXPECT_EQ(lines.first(), QStringLiteral("select 'Grüße', '東京', 'Москва';"));
    LoadStrings(lines, Write("marked.sql", QByteArray("\xEF\xBB\xBFone\ntwo\n")));
    EXPECT_EQ(lines, QStringList({"one", "two"}));

    EXPECT_THROW(LoadStrings(lines, dir.file(QStringLiteral("missing.sql"))), Exception);
}

// The bytes of text in a legacy code page.
QByteArray InCodePage(int codePage, const QString& text) {
    QByteArray bytes;
    EXPECT_TRUE(TTextEncoding::FromCodePage(codePage)->Encode(text, bytes));
    return bytes;
}

TEST_F(DetectEncoding, ValidUtf8LoadsAsUtf8HoweverShort) {
    const QString russian =
        QStringLiteral(
            "Съешь же ещё этих мягких французских булок, да выпей чаю. В чащах юга жил бы цитрус? "
            "Да, но фальшивый экземпляр! Широкая электрификация южных губерний даст мощный "
            "толчок подъёму сельского хозяйства.\n")
            .repeated(4);
    // A multi-byte character cut by the end of what the detector reads.
    const QByteArray cutAtMillion = QByteArray(999999, 'a') + QStringLiteral("Ж!").toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text; // the file's text as loaded, lines joined by LF
    };
    const Case cases[] = {
        {"one Cyrillic letter", QStringLiteral("select 'Ж';").toUtf8(), "select 'Ж';"},
        {"one accented letter", QStringLiteral("é").toUtf8(), "é"},
        {"one euro sign and a line break", QStringLiteral("-- €\n").toUtf8(), "-- €"},
        {"a four-byte character", QStringLiteral("select '😀';").toUtf8(), "select '😀';"},
        {"mixed scripts", QStringLiteral("select 'Grüße', '東京';").toUtf8(),
         "select 'Grüße', '東京';"},
        {"long Cyrillic", russian.toUtf8(), russian.chopped(1)},
        {"cut by the detection limit", cutAtMillion,
         QString(999999, QLatin1Char('a')) + QStringLiteral("Ж!")},
        {"not UTF-8: Windows-1252",
         QByteArray("select 'caf\xE9 cr\xE8me br\xFBl\xE9"
                    "e';"),
         "select 'café crème brûlée';"},
        {"not UTF-8: long Windows-1251", InCodePage(1251, russian), russian.chopped(1)},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ж").toUtf8(), "Ж"},
        {"UTF-16LE mark", QByteArray("\xFF\xFE\x16\x04", 4), "Ж"},
        {"UTF-16BE mark", QByteArray("\xFE\xFF\x04\x16", 4), "Ж"},
        {"ASCII only", QByteArray("select 1;\r\nselect 2;"), "select 1;\nselect 2;"},
    };
    for (const Case& c : cases) {
        QStringList lines{QStringLiteral("old")};
        const QString file = Write("case.sql", c.bytes);
        LoadStrings(lines, file);
        EXPECT_EQ(lines.join(QLatin1Char('\n')), c.text) << c.what;
        EXPECT_EQ(LoadTextUtf8(file), c.text.toUtf8()) << c.what;
    }
    // A sequence cut by the end of the whole file is no UTF-8: a single-byte set keeps it.
    QStringList lines;
    const QByteArray cut = QStringLiteral("select 'café").toUtf8() + QByteArray("\xC3");
    LoadStrings(lines, Write("cut.sql", cut));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().size(), cut.size());
    EXPECT_FALSE(lines.first().contains(QChar::ReplacementCharacter));
}

// The UTF-8 text of a file is its lines joined by line feeds, however its lines end, and the
// same as the lines LoadStrings gives.
TEST_F(DetectEncoding, Utf8TextJoinsTheLinesAsTheListDoes) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"\n", ""},
        {"\r\n", ""},
        {"a", "a"},
        {"a\r\nb", "a\nb"},
        {"a\nb\n", "a\nb"},
        {"a\rb\r\n\r\n", "a\nb\n"},
        {"a\n\r", "a\n"},
        {"\r\r", "\n"},
        {"\xEF\xBB\xBFone\r\ntwo\r\n", "one\ntwo"},
        {"\xEF\xBB\xBFone\ntwo", "one\ntwo"},
        {"\xEF\xBB\xBF", ""},
        {"-- \xE2\x82\xAC\r\nselect '\xD0\x96';\r", "-- \xE2\x82\xAC\nselect '\xD0\x96';"},
        // A mark claiming UTF-8 before bytes that are not: decoded as LoadStrings decodes it.
        {"\xEF\xBB\xBF"
         "caf\xE9\n",
         "caf\xEF\xBF\xBD"},
    };
    for (const auto& [bytes, text] : cases) {
        const QString file = Write("lines.sql", bytes);
        EXPECT_EQ(LoadTextUtf8(file), text) << bytes.toHex().toStdString();
        QStringList lines;
        LoadStrings(lines, file);
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toUtf8(), text) << bytes.toHex().toStdString();
    }
    EXPECT_THROW(LoadTextUtf8(dir.file(QStringLiteral("missing.sql"))), Exception);
}

TEST(TextLines, EveryKindOfLineBreak) {
    const std::pair<QString, QStringList> cases[] = {
        {QString(), {}},
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral("a\r\nb"), {"a", "b"}},
        {QStringLiteral("a\nb\n"), {"a", "b"}},
        {QStringLiteral("a\rb\r\n\r\n"), {"a", "b", ""}},
        {QStringLiteral("\n"), {""}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(TextToLines(text), lines) << text.toStdString();
}

} // namespace
