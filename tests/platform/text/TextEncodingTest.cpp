// Encodings by code page, the locale's encoding, byte-order marks and UTF-8 validation.

#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const char* text, qsizetype size) {
    return QByteArray(text, size);
}

TEST(TextEncoding, LegacyCodePagesRoundTrip) {
    struct Case {
        int codePage;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {1251, QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет")},
        {1252, QByteArray("caf\xE9 \x80"), QStringLiteral("café €")},
        {28591, QByteArray("\xE9\xE0"), QStringLiteral("éà")},
        {932, QByteArray("\x82\xA0\x82\xA2"), QStringLiteral("あい")},
        {20866, QByteArray("\xF0\xD2\xC9"), QStringLiteral("При")},
    };
    for (const Case& c : cases) {
        const std::optional<TTextEncoding> encoding = TTextEncoding::FromCodePage(c.codePage);
        ASSERT_TRUE(encoding.has_value()) << c.codePage;
        EXPECT_EQ(encoding->CodePage(), c.codePage);
        EXPECT_EQ(encoding->Decode(c.bytes), c.text) << c.codePage;
        QByteArray back;
        EXPECT_TRUE(encoding->Encode(c.text, back)) << c.codePage;
        EXPECT_EQ(back, c.bytes) << c.codePage;
        EXPECT_TRUE(encoding->Preamble().isEmpty());
    }
}

TEST(TextEncoding, UnknownCodePagesAndCharactersOutsideTheSetAreRefused) {
    EXPECT_FALSE(TTextEncoding::FromCodePage(12345).has_value());
    QByteArray bytes;
    EXPECT_FALSE(TTextEncoding::Windows1252().Encode(QStringLiteral("Жук"), bytes));
    // A lone surrogate has no UTF-8 form either.
    EXPECT_FALSE(TTextEncoding::Utf8().Encode(QString(QChar(0xD800)), bytes));
}

TEST(TextEncoding, InvalidBytesDecodeAsReplacementsAndDecodingGoesOn) {
    // 0x81 0x20 is no Shift-JIS character; the text after it survives.
    const QString text = TTextEncoding::FromCodePage(932)->Decode(QByteArray("a\x81 b\x82\xA0"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("a\uFFFD")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("b\u3042")));
    EXPECT_EQ(TTextEncoding::Utf8().Decode(QByteArray("x\xFFy")), QStringLiteral("x\uFFFDy"));
}

TEST(TextEncoding, UnicodeFormsHaveTheirMarksButTheLocaleEncodingWritesNone) {
    EXPECT_EQ(TTextEncoding::Utf8().Preamble(), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(TTextEncoding::Utf16LE().Preamble(), QByteArray("\xFF\xFE"));
    EXPECT_EQ(TTextEncoding::Utf16BE().Preamble(), QByteArray("\xFE\xFF"));
    SetLocaleCharsetOverride("UTF-8");
    EXPECT_TRUE(TTextEncoding::Locale().Preamble().isEmpty());
    EXPECT_EQ(TTextEncoding::Locale(), TTextEncoding::Utf8());
    SetLocaleCharsetOverride("ISO-8859-1");
    EXPECT_EQ(TTextEncoding::Locale().CodePage(), 28591);
    EXPECT_EQ(TTextEncoding::FromCodePage(CP_DEFAULT)->Decode(QByteArray("\xE9")),
              QStringLiteral("é"));
    SetLocaleCharsetOverride("ANSI_X3.4-1968");
    EXPECT_EQ(TTextEncoding::Locale().CodePage(), 20127);
    SetLocaleCharsetOverride(QByteArray());
    EXPECT_EQ(LocaleCharsetName().isEmpty(), false);
}

TEST(TextEncoding, Utf16AndUtf32Decode) {
    EXPECT_EQ(TTextEncoding::Utf16LE().Decode(Bytes("h\0i\0", 4)), QStringLiteral("hi"));
    EXPECT_EQ(TTextEncoding::Utf16BE().Decode(Bytes("\0h\0i", 4)), QStringLiteral("hi"));
    const std::optional<TTextEncoding> utf32 = TTextEncoding::FromCodePage(CP_UTF32LE);
    ASSERT_TRUE(utf32.has_value());
    EXPECT_EQ(utf32->Decode(Bytes("\x00\xF6\x01\x00", 4)), QStringLiteral("\U0001F600"));
}

TEST(TextEncoding, PreamblesAreRecognisedLongestFirst) {
    struct Case {
        QByteArray bytes;
        int codePage; // 0: none
        int length;
    };
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBFx"), CP_UTF8, 3},
        {QByteArray("\xFF\xFEx\0", 4), CP_UTF16LE, 2},
        {QByteArray("\xFE\xFF\0x", 4), CP_UTF16BE, 2},
        {QByteArray("\xFF\xFE\0\0", 4), CP_UTF32LE, 4},
        {QByteArray("\0\0\xFE\xFF", 4), CP_UTF32BE, 4},
        {QByteArray("\xEF\xBB"), 0, 0},
        {QByteArray("plain"), 0, 0},
    };
    for (const Case& c : cases) {
        int length = -1;
        const std::optional<TTextEncoding> encoding = EncodingFromPreamble(c.bytes, length);
        EXPECT_EQ(encoding ? encoding->CodePage() : 0, c.codePage) << c.bytes.toHex().data();
        EXPECT_EQ(length, c.length) << c.bytes.toHex().data();
    }
}

TEST(TextEncoding, Utf8ValidationFollowsTheStandard) {
    const std::pair<QByteArray, bool> cases[] = {
        {QByteArray("plain ascii"), true},
        {QByteArray("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), true}, // é € 😀
        {QByteArray("\xC0\x80"), false},                            // overlong NUL
        {QByteArray("\xE0\x80\xAF"), false},                        // overlong "/"
        {QByteArray("\xED\xA0\x80"), false},                        // a surrogate
        {QByteArray("\xF4\x90\x80\x80"), false},                    // past U+10FFFF
        {QByteArray("\xC3"), false},                                // cut short
        {QByteArray("\xE9t\xE9"), false},                           // Latin-1
        {QByteArray("\x80"), false},                                // lone continuation
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes.toHex().data();
    // The same bytes at every place in a long ASCII text, which is read in blocks of eight.
    for (const auto& [bytes, valid] : cases) {
        for (int at = 0; at <= 20; ++at) {
            QByteArray text(20, 'a');
            text.insert(at, bytes);
            EXPECT_EQ(IsValidUtf8(text), valid) << bytes.toHex().data() << " at " << at;
        }
    }

    // A sequence split between two pieces is still one character.
    TUtf8Validator validator;
    EXPECT_TRUE(validator.Feed(QByteArray("ab\xE2\x82")));
    EXPECT_FALSE(validator.Finish());
    EXPECT_TRUE(validator.Feed(QByteArray("\xAC")));
    EXPECT_TRUE(validator.Finish());
    EXPECT_FALSE(validator.Feed(QByteArray("\xAC")));
    EXPECT_FALSE(validator.Finish());
}

TEST(TextEncoding, NamesAreFoundAsTheDetectorOrIconvWritesThem) {
    ASSERT_NE(FindCharsetByName(u"windows-1251"), nullptr);
    EXPECT_EQ(FindCharsetByName(u"windows-1251")->CodePage, 1251);
    EXPECT_EQ(FindCharsetByName(u"CP1251")->CodePage, 1251);
    EXPECT_EQ(FindCharsetByName(u"eucJP")->CodePage, 51932);
    EXPECT_EQ(FindCharsetByName(u"Shift_JIS")->CodePage, 932);
    EXPECT_EQ(FindCharsetByName(u"no-such-set"), nullptr);
    EXPECT_EQ(FindCharsetByCodePage(874)->DetectorName, std::string("TIS-620"));
}

} // namespace

namespace {

struct Decoded {
    QString text;
    std::vector<qint64> errorOffsets;
};

// Feeds the bytes in pieces of `piece` bytes.
Decoded DecodeInPieces(const TTextEncoding& encoding, const QByteArray& bytes, qsizetype piece) {
    TTextDecoder decoder(encoding);
    Decoded result;
    std::vector<TDecodeError> errors;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        decoder.Decode(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)), false,
                       result.text, errors);
    decoder.Decode({}, true, result.text, errors);
    for (const TDecodeError& error : errors) {
        EXPECT_EQ(result.text[error.CharIndex], QChar::ReplacementCharacter);
        result.errorOffsets.push_back(error.ByteOffset);
    }
    EXPECT_EQ(decoder.Offset(), bytes.size());
    return result;
}

} // namespace

TEST(TextDecoder, PiecesDecodeLikeTheWholeAndBadBytesAreLocated) {
    struct Case {
        TTextEncoding encoding;
        QByteArray bytes;
        QString text;
        std::vector<qint64> errors;
    };
    const Case cases[] = {
        {TTextEncoding::Utf8(),
         "a\xE2\x82\xAC\xF0\x9D\x84\x9E"
         "b",
         QStringLiteral("a€\U0001D11Eb"),
         {}},
        // A lead byte followed by no continuation: the byte after it survives.
        {TTextEncoding::Utf8(),
         "a\xE2"
         "b",
         QStringLiteral("a\uFFFDb"),
         {1}},
        {TTextEncoding::Utf8(),
         "\xED\xA0\x80x\xC0\xAF",
         QStringLiteral("\uFFFD\uFFFD\uFFFDx\uFFFD\uFFFD"),
         {0, 1, 2, 4, 5}},
        {TTextEncoding::Utf8(), "ok\xE2\x82", QStringLiteral("ok\uFFFD"), {2}},
        {TTextEncoding::Utf16BE(),
         QByteArray("\xD8\x34\xDD\x1E\0a\xDD\x1E\0", 9),
         QStringLiteral("\U0001D11Ea\uFFFD\uFFFD"),
         {6, 8}},
        {*TTextEncoding::FromCodePage(932), "\x82\xA0x\x81 y", QStringLiteral("あx\uFFFD y"), {3}},
        // Plain ASCII: every byte above 127 is one replacement, wherever the pieces are cut.
        {*TTextEncoding::FromCodePage(20127),
         "abcdefgh\x80ijklmnopqrstuvw\xFFxyz",
         QStringLiteral("abcdefgh\uFFFDijklmnopqrstuvw\uFFFDxyz"),
         {8, 24}},
        // A stateful set keeps its shift state across pieces.
        {*TTextEncoding::FromCodePage(50220), "\x1B$B$\"$$\x1B(Bz", QStringLiteral("あいz"), {}},
    };
    for (const Case& c : cases)
        for (qsizetype piece : {1, 2, 3, 64}) {
            const Decoded decoded = DecodeInPieces(c.encoding, c.bytes, piece);
            EXPECT_EQ(decoded.text, c.text) << c.encoding.Name().data() << " piece " << piece;
            EXPECT_EQ(decoded.errorOffsets, c.errors)
                << c.encoding.Name().data() << " piece " << piece;
        }
}
