#include "quenta/sql/QNSQLiteParser.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string_view>

namespace {

const char* TypeName(TTokenType type) {
    static const char* names[] = {"unknown", "predicate", "number", "comma", "dot",
                                  "open",    "close",     "semi",   "param", "literal"};
    return names[type];
}

// Each token as "value/type", with "/q" for a quoted one.
QStringList Describe(TTokenizer& tokenizer) {
    QStringList result;
    for (int i = 0; i < tokenizer.TokenCount(); ++i) {
        TToken* t = tokenizer.Tokens(i);
        QString item = t->Value() + u'/' + QLatin1String(TypeName(t->TokenType()));
        if (t->IsIdent())
            item += QLatin1String("/q");
        result << item;
    }
    return result;
}

struct Case {
    std::u16string_view text;
    QStringList expected;
};

// One row per character class of the scanner and per consequence other parts rely on.
const Case kCases[] = {
    {u"", {}},
    {u" \t\r\n ", {}},
    {u"select [my col] from t",
     {"select/unknown", "[my col]/unknown/q", "from/unknown", "t/unknown"}},
    {u"'it''s'", {"'it''s'/literal/q"}},
    {u"''", {"''/literal/q"}},
    {u"\"a\"\"b\"", {"\"a\"\"b\"/unknown/q"}},
    {u"'a' 'b'", {"'a'/literal/q", "'b'/literal/q"}},
    {u"abc\"def\"x", {"abc/unknown", "\"def\"/unknown/q", "x/unknown"}},
    // Unterminated quotes and brackets begin an ordinary token.
    {u"'abc", {"'abc/unknown"}},
    {u"x \"abc def", {"x/unknown", "\"abc/unknown", "def/unknown"}},
    {u"[abc", {"[abc/unknown"}},
    {u"[a]]", {"[a]/unknown/q", "]/unknown"}},
    {u"[a\"b]", {"[a\"b]/unknown/q"}},
    // Backticks quote a name as double quotes do.
    {u"`my col`", {"`my col`/unknown/q"}},
    {u"`a``b;c`.d", {"`a``b;c`/unknown/q", "./dot", "d/unknown"}},
    {u"x`a--b`", {"x/unknown", "`a--b`/unknown/q"}},
    {u"`abc def", {"`abc/unknown", "def/unknown"}},
    // Comments.
    {u"a/*c*/b", {"a/unknown", "b/unknown"}},
    {u"a /* never closed", {"a/unknown"}},
    {u"/*/ x */y", {"y/unknown"}},
    {u"a--c\nb", {"a/unknown", "b/unknown"}},
    // Only a line feed ends a line comment, as for the engine.
    {u"a--c\rb", {"a/unknown"}},
    {u"a--c\r\nb", {"a/unknown", "b/unknown"}},
    {u"a//c\nb", {"a/unknown", "b/unknown"}},
    // A TAB does not end a line comment.
    {u"-- c\tx", {}},
    {u"-- c\tx\ny", {"y/unknown"}},
    {u"// c\tx\ny", {"y/unknown"}},
    {u"SELECT 1; --\tSELECT 2; DELETE FROM t;", {"SELECT/unknown", "1/number", ";/semi"}},
    // Punctuation, numbers, words.
    {u"a.b", {"a/unknown", "./dot", "b/unknown"}},
    {u"f(a,b);", {"f/unknown", "(/open", "a/unknown", ",/comma", "b/unknown", ")/close", ";/semi"}},
    {u"1.5", {"1.5/number"}},
    {u"12.34.5", {"12.34.5/number"}},
    {u".5", {"./dot", "5/number"}},
    {u"1e5", {"1/number", "e5/unknown"}},
    {u"x1", {"x1/unknown"}},
    {u"x1.5", {"x1/unknown", "./dot", "5/number"}},
    // Operators.
    {u"a+b", {"a+b/unknown"}},
    {u"a*b", {"a*b/unknown"}},
    {u"a||b", {"a||b/unknown"}},
    {u"a/b", {"a/b/unknown"}},
    {u"a - b", {"a/unknown", "-/unknown", "b/unknown"}},
    {u"a + b", {"a/unknown", "+/unknown", "b/unknown"}},
    {u"a / b", {"a/unknown", "//unknown", "b/unknown"}},
    {u"a-b", {"a/unknown", "-b/unknown"}},
    {u"!=", {"!/unknown", "=/predicate"}},
    {u">=", {">=/predicate"}},
    {u"<>", {"<>/predicate"}},
    {u"a=b", {"a/unknown", "=/predicate", "b/unknown"}},
    {u"a<=>b", {"a/unknown", "<=>/predicate", "b/unknown"}},
    // Parameters.
    {u":name", {":name/param"}},
    {u"@name", {"@name/param"}},
    {u"$name", {"$name/param"}},
    {u"?1", {"?1/param"}},
    {u"?", {"?/param"}},
    {u"a = ?", {"a/unknown", "=/predicate", "?/param"}},
    {u"x:y", {"x:y/unknown"}},
    {u":a=1", {":a/param", "=/predicate", "1/number"}},
    {u"@\"x\"", {"@/param", "\"x\"/unknown/q"}},
    // Characters above 127 and other signs belong to words.
    {u"caf\u00e9 #x ~y", {"caf\u00e9/unknown", "#x/unknown", "~y/unknown"}},
    // A form feed separates words, as for the engine.
    {u"create\ftrigger", {"create/unknown", "trigger/unknown"}},
    // A NUL ends the text, as it does for the engine.
    {std::u16string_view(u"a b\0c d", 7), {"a/unknown", "b/unknown"}},
};

TEST(TokenizerTest, CharacterClasses) {
    for (const Case& c : kCases) {
        const QString text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
        TTokenizer tokenizer;
        tokenizer.SetText(text);
        EXPECT_EQ(Describe(tokenizer), c.expected) << text.toStdString();
        // Positions and sizes always cover the token's own text.
        for (int i = 0; i < tokenizer.TokenCount(); ++i) {
            TToken* t = tokenizer.Tokens(i);
            EXPECT_EQ(text.mid(t->StartPos() - 1, t->Size()), t->Value()) << text.toStdString();
        }
    }
}

TEST(TokenizerTest, PositionsCountUtf16Units) {
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("select [my col] from t"));
    ASSERT_EQ(tokenizer.TokenCount(), 4);
    EXPECT_TRUE(tokenizer.Tokens(1)->IsIdent());
    EXPECT_EQ(tokenizer.Tokens(1)->Value(), QStringLiteral("[my col]"));
    EXPECT_EQ(tokenizer.Tokens(1)->StartPos(), 8);
    EXPECT_EQ(tokenizer.Tokens(1)->Size(), 8);
    EXPECT_EQ(tokenizer.Tokens(3)->StartPos(), 22);

    // A character outside the basic plane counts two units.
    tokenizer.SetText(QString::fromUtf16(u"a\U0001F600b c"));
    ASSERT_EQ(tokenizer.TokenCount(), 2);
    EXPECT_EQ(tokenizer.Tokens(0)->Size(), 4);
    EXPECT_EQ(tokenizer.Tokens(1)->StartPos(), 6);
    EXPECT_EQ(tokenizer.Tokens(1)->Value(), QStringLiteral("c"));

    tokenizer.SetText(QStringLiteral(" \t\r\n a"));
    ASSERT_EQ(tokenizer.TokenCount(), 1);
    EXPECT_EQ(tokenizer.Tokens(0)->StartPos(), 6);
}

// Counts the scans, to show when the tokens are computed.
class CountingTokenizer : public TTokenizer {
public:
    int scans = 0;

protected:
    void InternalGetTokens() override {
        ++scans;
        TTokenizer::InternalGetTokens();
    }
};

TEST(TokenizerTest, TokenisesLazilyOncePerText) {
    CountingTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("select a from t"));
    EXPECT_EQ(tokenizer.scans, 0);
    EXPECT_EQ(tokenizer.TokenCount(), 4);
    EXPECT_EQ(tokenizer.Tokens(3)->Value(), QStringLiteral("t"));
    EXPECT_EQ(tokenizer.scans, 1);

    tokenizer.SetText(QStringLiteral("select a from t"));
    EXPECT_EQ(tokenizer.TokenCount(), 4);
    EXPECT_EQ(tokenizer.scans, 1);

    // Letter case counts as a change.
    tokenizer.SetText(QStringLiteral("SELECT a from t"));
    EXPECT_EQ(tokenizer.Tokens(0)->Value(), QStringLiteral("SELECT"));
    EXPECT_EQ(tokenizer.scans, 2);

    // An empty text is never scanned.
    tokenizer.SetText(QString());
    EXPECT_EQ(tokenizer.TokenCount(), 0);
    EXPECT_EQ(tokenizer.scans, 2);
}

// Tokens view the tokenizer's text instead of copying it: what the caller does with its own
// string afterwards, and a merged keyword's joined words, leave their texts as they were.
TEST(TokenizerTest, TokenTextsStayWithTheTokenizer) {
    QString text = QStringLiteral("select a from t");
    TSQLParser parser;
    parser.SetText(text);
    ASSERT_EQ(parser.TokenCount(), 4);
    text[0] = u'S';                         // the caller's copy parts from the parser's
    text = QStringLiteral("delete from u"); // and is let go
    EXPECT_EQ(parser.Tokens(0)->Value(), QStringLiteral("select"));
    EXPECT_EQ(parser.Tokens(3)->View(), u"t");

    parser.SetText(QStringLiteral("CREATE TABLE if  not\nexists x (a)"));
    ASSERT_GE(parser.TokenCount(), 3);
    EXPECT_EQ(parser.Tokens(1)->SQLToken(), stIfNotExists);
    EXPECT_EQ(parser.Tokens(1)->Value(), QStringLiteral("if not exists"));
    EXPECT_EQ(parser.Tokens(1)->Size(), 14); // "if  not\nexists" as written
    EXPECT_EQ(parser.Tokens(2)->Value(), QStringLiteral("x"));
}

TEST(TokenizerTest, TokensOutsideTheListThrow) {
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("a b"));
    EXPECT_THROW(tokenizer.Tokens(2), std::out_of_range);
    EXPECT_THROW(tokenizer.Tokens(-1), std::out_of_range);
    EXPECT_THROW(tokenizer.Delete(2), std::out_of_range);
}

TEST(TokenizerTest, DeleteRemovesOneToken) {
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("a b c d e"));
    tokenizer.Delete(1);
    tokenizer.Delete(3);
    tokenizer.Delete(0);
    QStringList values;
    for (int i = 0; i < tokenizer.TokenCount(); ++i)
        values << tokenizer.Tokens(i)->Value();
    EXPECT_EQ(values, QStringList({"c", "d"}));
}

TEST(TokenListTest, DeletingAnywhereKeepsTheOrder) {
    // The list keeps a gap that moves with deletions; check it against a plain list.
    TTokenList list;
    QStringList mirror;
    for (int i = 0; i < 40; ++i) {
        auto token = std::make_unique<TToken>();
        token->SetValue(QString::number(i));
        list.Add(std::move(token));
        mirror << QString::number(i);
    }
    const int order[] = {5, 5, 6, 20, 2, 0, 30, 29, 7, 8, 1};
    for (int index : order) {
        list.Delete(index);
        mirror.removeAt(index);
        auto token = std::make_unique<TToken>();
        token->SetValue(QStringLiteral("x%1").arg(index));
        list.Add(std::move(token));
        mirror << QStringLiteral("x%1").arg(index);
        QStringList values;
        for (int i = 0; i < list.Count(); ++i)
            values << list[i]->Value();
        ASSERT_EQ(values, mirror);
    }
}

} // namespace
