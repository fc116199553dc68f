// The decoding buffer and the CSV and TSV parsers, each case read at block sizes that cut the
// text everywhere (1, 2, 3 bytes) and at the full block size.

#include "ExchangeTestSupport.h"

#include "exchange/UTextBuffers.h"

#include <gtest/gtest.h>

using namespace exchangetest;

namespace {

class BlockSizes : public testing::TestWithParam<qsizetype> {
protected:
    std::vector<ReadRecord> Csv(const QByteArray& bytes, QChar delimiter = QLatin1Char(',')) {
        return ReadAll(bytes, TTextEncoding::Utf8(), delimiter, GetParam());
    }
    std::vector<ReadRecord> Tsv(const QByteArray& bytes) {
        return ReadAll(bytes, TTextEncoding::Utf8(), QLatin1Char('\t'), GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Parsers, BlockSizes, testing::Values(1, 2, 3, 0x10000));

TEST_P(BlockSizes, CsvValuesQuotesAndNulls) {
    struct Case {
        const char* text;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"a,\"b,c\",d", {{V("a"), V("b,c"), V("d")}}},
        {"a,,b", {{V("a"), Null, V("b")}}},
        {"\"\"", {{V("")}}},
        {",", {{Null, Null}}},
        {"a,\"say \"\"hi\"\"\"", {{V("a"), V("say \"hi\"")}}},
        {"\"x\" ,z", {{V("x"), V("z")}}},
        {"\"line\r\nbreak\",2\n3", {{V("line\r\nbreak"), V("2")}, {V("3")}}},
        {"a,b\n", {{V("a"), V("b")}}},
        {"a,b,\n", {{V("a"), V("b"), Null}}},
        {"x;y", {{V("x;y")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Values(Csv(c.text)), c.rows) << c.text;
    EXPECT_EQ(Values(Csv("x;y", QLatin1Char(';'))), (std::vector<Row>{{V("x"), V("y")}}));
}

TEST_P(BlockSizes, LineEndsAreAlikeAndEmptyLinesAreSkipped) {
    const std::vector<Row> expected = {{V("a"), V("b")}, {V("c"), V("d")}};
    for (const char* text : {"a,b\nc,d", "a,b\r\nc,d\r\n", "a,b\rc,d\r", "a,b\n\nc,d\n\n",
                             "a,b\r\n\r\nc,d", "\r\n\ra,b\r\r\nc,d", "a,b\n\r\nc,d"}) {
        const std::vector<ReadRecord> records = Csv(text);
        EXPECT_EQ(Values(records), expected) << QByteArray(text).toPercentEncoding().data();
        for (const ReadRecord& r : records)
            EXPECT_TRUE(r.error.isEmpty());
    }
    // A CR-only file is one record per line.
    QByteArray many;
    for (int i = 0; i < 500; ++i)
        many += QByteArray::number(i) + ",x\r";
    EXPECT_EQ(Csv(many).size(), 500u);
}

TEST_P(BlockSizes, RecordsKnowTheLineTheyBeginOn) {
    const std::vector<ReadRecord> records = Csv("a\r\n\r\n\"two\nlines\",b\r\nc\n\rd\re\r\n");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[1].line, 3);
    EXPECT_EQ(records[2].line, 5);
    EXPECT_EQ(records[3].line, 7); // "\n\r" is two line ends
    EXPECT_EQ(records[4].line, 8);
}

TEST_P(BlockSizes, MalformedRecordsFailAfterBeingReadWhole) {
    const std::vector<ReadRecord> records =
        Csv("1,ab\"c,d\n2,\"5\" inches,x\n3,ok\n4,\"open,\nstill open");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].error,
              QStringLiteral("CSV parser error: unexpected double-quote character."));
    EXPECT_EQ(records[0].values, (Row{V("1"), V("abc"), V("d")}));
    EXPECT_EQ(
        records[1].error,
        QStringLiteral("CSV parser error: unexpected character after a closing double-quote."));
    EXPECT_EQ(records[1].values.size(), 3u);
    EXPECT_TRUE(records[2].error.isEmpty());
    EXPECT_EQ(records[2].values, (Row{V("3"), V("ok")}));
    // An unclosed quote takes the rest of the text and names the line it was opened on.
    EXPECT_EQ(records[3].line, 4);
    EXPECT_EQ(records[3].error, QStringLiteral("CSV parser error: the double-quoted value begun "
                                               "on line 4 is not closed."));
    EXPECT_EQ(records[3].values, (Row{V("4"), V("open,\nstill open")}));
}

TEST_P(BlockSizes, NulIsData) {
    const QByteArray text("a\0b,c\nd,\0\n", 10);
    EXPECT_EQ(
        Values(Csv(text)),
        (std::vector<Row>{{QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), V("c")},
                          {V("d"), QString(QChar(0))}}));
    EXPECT_EQ(Values(Tsv(text)),
              (std::vector<Row>{{QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b,c"))},
                                {QString(QStringLiteral("d,") + QChar(0))}}));
}

TEST_P(BlockSizes, TsvHasNoQuotingAndNoNull) {
    struct Case {
        const char* text;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"a\t\r\n", {{V("a"), V("")}}},
        {"a\tb\r\nc\td", {{V("a"), V("b")}, {V("c"), V("d")}}},
        {"\"q\"\t\t\"", {{V("\"q\""), V(""), V("\"")}}},
        {"a\r\n\r\nb\rc\n", {{V("a")}, {V("b")}, {V("c")}}},
        {"\tx", {{V(""), V("x")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Values(Tsv(c.text)), c.rows) << c.text;
}

TEST_P(BlockSizes, CharactersCutByBlocksAreReadWhole) {
    // "€" (3 bytes) and a surrogate pair (4 bytes) at every offset against the block edge.
    for (int lead = 0; lead < 6; ++lead) {
        const QByteArray prefix(lead, 'x');
        const QByteArray text =
            prefix + "\xE2\x82\xAC,\xF0\x9D\x84\x9E\n" + prefix + "\xF0\x9D\x84\x9E";
        const std::vector<ReadRecord> records = Csv(text);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].values, (Row{QString::fromUtf8(prefix + "\xE2\x82\xAC"),
                                          QString::fromUtf8("\xF0\x9D\x84\x9E")}));
        EXPECT_EQ(records[1].values, (Row{QString::fromUtf8(prefix + "\xF0\x9D\x84\x9E")}));
        EXPECT_TRUE(records[0].error.isEmpty() && records[1].error.isEmpty());
    }
}

TEST_P(BlockSizes, UnicodeFormsSkipTheirMarkAndKeepPairs) {
    const QString text = QStringLiteral("\u20ACa,b\n\U0001D11E,c");
    const std::vector<Row> expected = {{V("€a"), V("b")}, {V("\U0001D11E"), V("c")}};
    for (const TTextEncoding& encoding :
         {TTextEncoding::Utf8(), TTextEncoding::Utf16LE(), TTextEncoding::Utf16BE(),
          *TTextEncoding::FromCodePage(CP_UTF32LE), *TTextEncoding::FromCodePage(CP_UTF32BE)}) {
        QByteArray bytes;
        ASSERT_TRUE(encoding.Encode(text, bytes));
        const std::vector<ReadRecord> records =
            ReadAll(encoding.Preamble() + bytes, encoding, QLatin1Char(','), GetParam());
        EXPECT_EQ(Values(records), expected) << encoding.Name().data();
    }
    // Without the mark the first value keeps every character.
    EXPECT_EQ(Values(Csv("a,b")), (std::vector<Row>{{V("a"), V("b")}}));
    // The locale's encoding writes no mark, so it keeps one it meets.
    SetLocaleCharsetOverride("UTF-8");
    const std::vector<ReadRecord> local =
        ReadAll("\xEF\xBB\xBFx", TTextEncoding::Locale(), QLatin1Char(','), GetParam());
    SetLocaleCharsetOverride(QByteArray());
    EXPECT_EQ(Values(local), (std::vector<Row>{{QString(QChar(0xFEFF)) + QLatin1Char('x')}}));
}

TEST_P(BlockSizes, LegacyCodePagesDecodeAcrossBlocks) {
    const TTextEncoding cp1251 = *TTextEncoding::FromCodePage(1251);
    EXPECT_EQ(Values(ReadAll("\xCF\xF0\xE8,\xE2\xE5\xF2\n", cp1251, QLatin1Char(','), GetParam())),
              (std::vector<Row>{{V("При"), V("вет")}}));
    // Double-byte characters of Shift-JIS cut by the block edge.
    const TTextEncoding sjis = *TTextEncoding::FromCodePage(932);
    EXPECT_EQ(Values(ReadAll("\x82\xA0\x82\xA2,x\x82\xA0", sjis, QLatin1Char(','), GetParam())),
              (std::vector<Row>{{V("あい"), V("xあ")}}));
}

TEST_P(BlockSizes, BadBytesFailTheirRecordWithTheirOffset) {
    const std::vector<ReadRecord> records = Csv("ok,1\nbad\xFF,2\n\xE2\x82,3\nfine,\xE2\x82");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[0].error.isEmpty());
    EXPECT_EQ(records[1].error,
              QStringLiteral("The text holds bytes that are not valid UTF-8 (at byte offset 8)."));
    EXPECT_EQ(records[1].values, (Row{V("bad\uFFFD"), V("2")}));
    EXPECT_EQ(records[2].error,
              QStringLiteral("The text holds bytes that are not valid UTF-8 (at byte offset 12)."));
    // A character the text ends inside of.
    EXPECT_EQ(records[3].error,
              QStringLiteral("The text holds bytes that are not valid UTF-8 (at byte offset 22)."));
    // Unpaired surrogates are no UTF-16 text either; an odd last byte neither.
    const std::vector<ReadRecord> utf16 =
        ReadAll(QByteArray("a\0\0\xD8,\0\n\0b\0,\0\0\xDC\n\0c\0x", 19), TTextEncoding::Utf16LE(),
                QLatin1Char(','), GetParam());
    ASSERT_EQ(utf16.size(), 3u);
    EXPECT_EQ(
        utf16[0].error,
        QStringLiteral("The text holds bytes that are not valid UTF-16LE (at byte offset 2)."));
    EXPECT_EQ(utf16[1].error, QStringLiteral("The text holds bytes that are not valid UTF-16LE "
                                             "(at byte offset 12)."));
    EXPECT_EQ(utf16[2].error, QStringLiteral("The text holds bytes that are not valid UTF-16LE "
                                             "(at byte offset 18)."));
}

TEST_P(BlockSizes, ARecordOverTheLimitIsReadToItsEndAndFails) {
    // The limits count what a reader of the file sees: characters (a pair of UTF-16 surrogates
    // is one) and values.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QString line;
        QString error;
    } cases[] = {
        {"1," + QString(1500, u'x'), ""},
        {QString(4096, u'x'), ""},
        {emoji.repeated(4096), ""},
        {QString(4097, u'x'), "The record holds more than 4096 characters; it was not read."},
        {"\"" + QString(3000, u'q') + "\r\n" + QString(3000, u'q') + "\"",
         "The record holds more than 4096 characters; it was not read."},
        {emoji.repeated(4095) + "\u00e9\u00e9", "The record holds more than 4096 characters; it "
                                                "was not read."},
        {QString(99, u','), ""},
        {QString(100, u','), "The record holds more than 100 values; it was not read."},
        {"2,y", ""},
    };
    QString text;
    for (const Case& c : cases)
        text += c.line + "\n";
    const std::vector<ReadRecord> records =
        ReadAll(text.toUtf8(), TTextEncoding::Utf8(), QLatin1Char(','), GetParam(), 4096, 100);
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].error, cases[i].error);
        if (cases[i].error.isEmpty()) {
            EXPECT_EQ(records[i].values.size(), size_t(cases[i].line.count(u',') + 1));
        }
    }
    EXPECT_EQ(records.back().values, (Row{V("2"), V("y")}));
}

TEST(TextBuffer, ACharacterCutByTheFullBlockIsReadWhole) {
    for (qsizetype lead : {TBuffer::DefaultBlockSize - 1, TBuffer::DefaultBlockSize - 2,
                           TBuffer::DefaultBlockSize - 3}) {
        const QByteArray text = QByteArray(lead, 'x') + "\xF0\x9D\x84\x9E\xE2\x82\xAC,y";
        const std::vector<ReadRecord> records =
            ReadAll(text, TTextEncoding::Utf8(), QLatin1Char(','), TBuffer::DefaultBlockSize);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0].error.isEmpty());
        EXPECT_EQ(
            records[0].values,
            (Row{QString(lead, QLatin1Char('x')) + QStringLiteral("\U0001D11E\u20AC"), V("y")}));
    }
}

TEST(TextParser, ReadValuesRaisesTheParserErrorAndGoesOn) {
    QBuffer buffer;
    buffer.setData("a\"b\nc,,\"\"\n");
    buffer.open(QIODevice::ReadOnly);
    TCSVParser parser(&buffer, TTextEncoding::Utf8());
    TVariantArray values;
    EXPECT_THROW(parser.ReadValues(values), ECSVParserError);
    EXPECT_EQ(values.size(), 1);
    parser.ReadValues(values);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0], Variant(QStringLiteral("c")));
    EXPECT_TRUE(values[1].isNull());
    EXPECT_EQ(values[2], Variant(QString()));
    EXPECT_FALSE(parser.Eof());
    parser.ReadValues(values);
    EXPECT_TRUE(values.isEmpty());
    EXPECT_TRUE(parser.Eof());
}

TEST(TextParser, TheParserClassFollowsTheDelimiter) {
    QBuffer buffer;
    buffer.setData("a\tb,c\n");
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<TTextParser> tsv = CreateTextParser(&buffer, TTextEncoding::Utf8(), u'\t');
    EXPECT_NE(dynamic_cast<TTSVParser*>(tsv.get()), nullptr);
    TVariantArray values;
    tsv->ReadValues(values);
    EXPECT_EQ(values, (TVariantArray{QStringLiteral("a"), QStringLiteral("b,c")}));
    EXPECT_NE(dynamic_cast<TCSVParser*>(
                  ParserClassFor(QLatin1Char(';'))(&buffer, TTextEncoding::Utf8(), 16).get()),
              nullptr);
}

TEST(TextBuffer, PreamblesAreComparedInWhole) {
    EXPECT_TRUE(ContainsPreamble("\xEF\xBB\xBFx", "\xEF\xBB\xBF"));
    EXPECT_FALSE(ContainsPreamble("\xEF\xBB", "\xEF\xBB\xBF"));
    EXPECT_TRUE(ContainsPreamble("abc", ""));
    // A stream read from the middle has no mark to skip.
    QBuffer buffer;
    buffer.setData("x\xEF\xBB\xBFy");
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(1);
    TBuffer text(&buffer, TTextEncoding::Utf8(), 2);
    QChar c;
    ASSERT_TRUE(text.GetChar(c));
    EXPECT_EQ(c, QChar(0xFEFF));
}

} // namespace
