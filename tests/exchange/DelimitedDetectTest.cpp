// Delimiter and header detection, and what values read as.

#include "ExchangeTestSupport.h"
#include "support/TestSupport.h"

#include "exchange/UDelimitedDetect.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every call with the default name rewrites the same data.csv. The QFile closes when it goes out
// of scope, before the caller reads the path.
QString WriteFile(const testsupport::TempDir& dir, const QByteArray& bytes,
                  const QString& name = QStringLiteral("data.csv")) {
    const QString path = dir.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QChar Detect(const QByteArray& bytes) {
    // Each detection gets its own temporary directory, removed when the call returns.
    testsupport::TempDir dir;
    return FindDelimiter(WriteFile(dir, bytes), TTextEncoding::Utf8());
}

TEST(FindDelimiter, CountsValuesAndPrefersTheUsualDelimiters) {
    struct Case {
        const char* text;
        char16_t delimiter;
    };
    const Case cases[] = {
        {"1;2;3\n4;5;6\n7;8;9\n", u';'},
        {"name\nSmith\nJones\n", u','},
        {"1.5,2.5\n3.5,4.5\n", u','},
        {"2019-01-02,12:30:00\n2019-01-03,13:00:00\n", u','},
        {"a|b|c\nd|e|f\n", u'|'},
        {"a\tb\tc\nd\te\tf\n", u'\t'},
        {"\"a;b\";c\n\"d;e\";f\n", u';'},
        // A quote that is never closed makes no candidate read past the sample.
        {"id,text\n1,\"open\n2,x\n3,y\n", u','},
        // Failing records count with the values they have.
        {"a,b\"c,d\ne,f,g\n", u','},
        {"x#y#z\nu#v#w\n", u'#'},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detect(c.text), QChar(c.delimiter)) << c.text;
}

TEST(FindDelimiter, NeedsAFileAndAnEncoding) {
    testsupport::TempDir dir;
    const QString path = WriteFile(dir, "a;b\n");
    // Without an encoding, or without the file, the result is QChar(0).
    EXPECT_EQ(FindDelimiter(path, std::nullopt), QChar(0));
    EXPECT_EQ(FindDelimiter(dir.file(QStringLiteral("missing.csv")), TTextEncoding::Utf8()),
              QChar(0));
    QByteArray utf16;
    TTextEncoding::Utf16LE().Encode(QStringLiteral("a;b;c\nd;e;f\n"), utf16);
    // A UTF-16LE file with its byte-order mark is read through the given encoding and still finds
    // ';'.
    EXPECT_EQ(FindDelimiter(WriteFile(dir, "\xFF\xFE" + utf16, QStringLiteral("u.csv")),
                            TTextEncoding::Utf16LE()),
              QChar(u';'));
}

TEST(FindDelimiter, ReadsOnlyTheSampleOfALongText) {
    // A quote opened at the start and never closed: every candidate stops at the sample.
    QByteArray text = "a,\"b\n";
    // The text grows to at least three sample sizes with lines full of ';' and '|'. If detection
    // read past the sample, those would outnumber the single comma.
    while (text.size() < 3 * DelimiterSampleSize)
        text += "x;y;z|1|2\n";
    EXPECT_EQ(Detect(text), QChar(u','));
}

TEST(FirstLineHasFieldNames, NamesAreTextThatReadsAsNoNumberOrDate) {
    testsupport::TempDir dir;
    struct Case {
        const char* text;
        char16_t delimiter;
        bool names;
    };
    const Case cases[] = {
        {"id,name\n1,Smith\n", u',', true},
        {"1,Smith\n", u',', false},
        {"2019-01-01,x\n", u',', false},
        {" 7x,y\n", u',', false},
        {"a,1.5e3\n", u',', false},
        {"id;name\n", u';', true},
        {"id\tname\n", u'\t', true},
        {"id|name\n", u'|', false},
        {"", u',', true},
        {"a\"b,c\n", u',', true},
        {",name\n", u',', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstLineHasFieldNames(WriteFile(dir, c.text), TTextEncoding::Utf8(),
                                         QChar(c.delimiter)),
                  c.names)
            << c.text;
    // A missing file and a missing encoding both give false, whatever the text.
    EXPECT_FALSE(FirstLineHasFieldNames(dir.file(QStringLiteral("missing.csv")),
                                        TTextEncoding::Utf8(), u','));
    EXPECT_FALSE(FirstLineHasFieldNames(WriteFile(dir, "a,b"), std::nullopt, u','));
}

TEST(ValueTypes, NumbersReadAsTheEngineReadsThem) {
    struct Case {
        const char* text;
        bool integer;
        bool real;
    };
    const Case cases[] = {
        {"0", true, true},
        {"-12", true, true},
        {"+12", true, true},
        {" 12 ", true, true},
        {"\t5\n", true, true},
        {"3000000000", true, true},
        {"9223372036854775807", true, true},
        {"-9223372036854775808", true, true},
        {"9223372036854775808", false, false},
        {"12345678901234567890", false, false},
        {"00000000000000000000001", true, true},
        {"1.5", false, true},
        {".5", false, true},
        {"1.", false, true},
        {"1e5", false, true},
        {"-2.5E-3", false, true},
        {"1e400", false, false},
        {"1e-400", false, true},
        {"12345678901234567890.0", false, true},
        {"", false, false},
        {" ", false, false},
        {".", false, false},
        {"-", false, false},
        {"1e", false, false},
        {"0x10", false, false},
        {"inf", false, false},
        {"NaN", false, false},
        {"1,000", false, false},
        {"1 2", false, false},
        {"١٢", false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsInteger(text), c.integer) << c.text;
        EXPECT_EQ(IsFloat(text), c.real) << c.text;
    }
    // A date, a date with a time, and a time alone all pass; month 13 and plain words do not.
    EXPECT_TRUE(IsDateTime(u"2019-01-01"));
    EXPECT_TRUE(IsDateTime(u"2019-01-01 12:30:00"));
    EXPECT_TRUE(IsDateTime(u"12:30"));
    EXPECT_FALSE(IsDateTime(u"2019-13-01"));
    EXPECT_FALSE(IsDateTime(u"Smith"));
}

} // namespace
