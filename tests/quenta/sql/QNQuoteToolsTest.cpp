/*
 * Tests the identifier-quoting helpers: quoting and unquoting single names, parsing and comparing
 * qualified object names, splitting and joining field lists, the TObjectName round trip and SQL
 * string literals. QuoteIdentifier and its relatives choose brackets or double quotes from a
 * process-wide quote pair, so each test that depends on it installs a pair through the QuotePair
 * guard first. Two tests check the output against a real SQLite file from testsupport, either by
 * creating and dropping a table under each quoted name or by selecting a literal back. That ties
 * the expected strings to what the engine actually reads.
 */
#include "quenta/sql/QNQuoteTools.h"

#include "support/LocaleSupport.h"
#include "support/TestSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Sets the process-wide quote pair for one test and restores it.
class QuotePair {
public:
    // Captures the current pair before replacing it, so the destructor restores it when the scope
    // ends and later tests see the pair they expect. Guards nest, as the two inner scopes of
    // WithDoubleQuotesAndOddPairs show.
    explicit QuotePair(const QString& pair) : old_(Quotes()) { SetQuotes(pair); }
    ~QuotePair() { SetQuotes(old_); }

private:
    // The pair that was active before this guard; the destructor puts it back.
    QString old_;
};

// One input and its expected output, both written as UTF-8 and converted with QString::fromUtf8 at
// the check.
struct Case {
    const char* in;
    const char* out;
};

} // namespace

TEST(QuoteIdentifier, WithBrackets) {
    QuotePair q(QStringLiteral("[]"));
    // With brackets as the pair, a name already wrapped in either style is kept. A name holding
    // "]" falls back to double quotes, with any inner double quote doubled. A text that starts and
    // ends with a quote character but is not one identifier is bracketed whole.
    const Case cases[] = {
        {"my table", "[my table]"},
        {"[a]", "[a]"},           // already quoted
        {"\"a b\"", "\"a b\""},   // already quoted with the other style
        {"a]b", "\"a]b\""},       // "]" cannot live in brackets
        {"a\"]b", "\"a\"\"]b\""}, // nor can it here; inner quote doubled
        {"[a]b]", "\"[a]b]\""},   // looks quoted but is not one identifier
        {"\"x\" ; drop table t; \"", "[\"x\" ; drop table t; \"]"}, // begins and ends with "
        {"'a'b'", "['a'b']"},
        {"\"", "[\"]"},
        {"", "[]"},
        {"a[b", "[a[b]"},
    };
    // Streaming c.in names the failing input in the report, since all cases share one EXPECT.
    for (const Case& c : cases)
        EXPECT_EQ(QuoteIdentifier(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // QuoteRawIdentifier takes its argument as a name, never as already quoted. The raw [a] cannot
    // sit inside brackets, so it gets double quotes, while t gets the bracket pair.
    EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("[a]")), QStringLiteral("\"[a]\""));
    EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("t")), QStringLiteral("[t]"));
}

TEST(QuoteIdentifier, WithDoubleQuotesAndOddPairs) {
    {
        // With double quotes as the pair, an inner double quote is doubled, so my"table becomes
        // "my""table".
        QuotePair q(QStringLiteral("\"\""));
        EXPECT_EQ(QuoteIdentifier(QStringLiteral("my\"table")), QStringLiteral("\"my\"\"table\""));
        EXPECT_EQ(QuoteIdentifier(QStringLiteral("a]b")), QStringLiteral("\"a]b\""));
        // Bracket-quoted input is still recognised as already quoted under the double-quote pair.
        EXPECT_EQ(QuoteIdentifier(QStringLiteral("[a]")), QStringLiteral("[a]"));
        // The raw name "a" ends up with three quote characters on each side: one from the pair and
        // two from the doubled inner quote.
        EXPECT_EQ(QuoteRawIdentifier(QStringLiteral("\"a\"")), QStringLiteral("\"\"\"a\"\"\""));
    }
    {
        // With a pair string of one character, the case expects the name back unquoted even though
        // it holds a blank.
        QuotePair q(QStringLiteral("["));
        EXPECT_EQ(QuoteIdentifier(QStringLiteral("my table")), QStringLiteral("my table"));
    }
}

// The engine itself must read every quoted name back as exactly the original name.
TEST(QuoteIdentifier, EngineReadsQuotedNamesBackUnchanged) {
    testsupport::TempDir dir;
    testsupport::SQLiteFile db(dir.file(QStringLiteral("q.db")));
    // Each name exercises one quoting rule: blanks, each quote character, a keyword, a leading
    // digit, letters above 127, a dot and text that closes a quote early.
    const char* names[] = {"plain",
                           "my table",
                           "a]b",
                           "a\"b",
                           "[a]",
                           "\"a\"",
                           "a'b",
                           "order",
                           "x\"; drop table t; \"",
                           "1abc",
                           "\u00e4\u00f6\u00fc",
                           "a.b"};
    // Both pairs are tried because the quoted text differs by pair, and the engine must accept
    // either.
    for (const QString& pair : {QStringLiteral("[]"), QStringLiteral("\"\"")}) {
        QuotePair q(pair);
        for (const char* raw : names) {
            const QString name = QString::fromUtf8(raw);
            for (const QString& quoted :
                 {QuoteRawIdentifier(name), QuoteRawIdentifierIfNeeded(name)}) {
                db.exec(QStringLiteral("CREATE TABLE %1 (c)").arg(quoted));
                // sqlite_schema holds the name as the engine parsed it, so a count of 1 for the
                // raw name proves the round trip. The raw name goes into a string literal here, so
                // its single quotes are doubled, e.g. a'b becomes a''b.
                EXPECT_EQ(
                    db.scalar(
                        QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = '%1'")
                            .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''")))),
                    QStringLiteral("1"))
                    << raw << " as " << quoted.toStdString();
                // Dropping under the same quoted text empties the schema again. Otherwise the
                // second form's CREATE of the same name in the next iteration would fail.
                db.exec(QStringLiteral("DROP TABLE %1").arg(quoted));
            }
        }
    }
}

TEST(QuoteIdentifierIfNeeded, QuotesOnlyWhatNeedsIt) {
    QuotePair q(QStringLiteral("[]"));
    // The if-needed form strips quotes from names that are valid bare and quotes the rest. That
    // covers names with a leading digit, an ASCII character that is not a letter, digit or
    // underscore, or keyword text, in any letter case, as [Select] shows. An empty name stays
    // empty.
    const Case cases[] = {
        {"abc", "abc"},
        {"[abc]", "abc"},
        {"\"abc\"", "abc"},
        {"1abc", "[1abc]"},
        {"ab-c", "[ab-c]"},
        {"", ""},
        {"\u00e4\u00f6\u00fc", "\u00e4\u00f6\u00fc"}, // letters above 127 never force quoting
        {"a_b1", "a_b1"},
        {"order", "[order]"}, // SQL keywords are quoted
        {"[Select]", "[Select]"},
        {"\"[a]\"", "\"[a]\""}, // the unquoted text is a raw name: quoted as such
        {"a\tb", "[a\tb]"},
        {"a@b", "[a@b]"},
        {"a`b", "[a`b]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteIdentifierIfNeeded(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(QuoteIdentifier, ValidQuotedAndUnquoted) {
    // An empty name counts as valid. A blank, the DEL character 0x7f or a leading digit makes a
    // name invalid.
    EXPECT_TRUE(IsValidIdentifier(QString()));
    EXPECT_TRUE(IsValidIdentifier(QStringLiteral("_a1")));
    EXPECT_FALSE(IsValidIdentifier(QStringLiteral("a b")));
    EXPECT_FALSE(IsValidIdentifier(QStringLiteral("a\x7f")));
    EXPECT_FALSE(IsValidIdentifier(QStringLiteral("9")));
    // Backticks count as a quote style, and a lone single quote counts as both its opening and
    // closing character. An unclosed bracket or mismatched ends do not count.
    EXPECT_TRUE(IsQuotedIdentifier(QStringLiteral("`a`")));
    EXPECT_TRUE(IsQuotedIdentifier(QStringLiteral("'")));
    EXPECT_FALSE(IsQuotedIdentifier(QStringLiteral("[a")));
    EXPECT_FALSE(IsQuotedIdentifier(QStringLiteral("\"a'")));
    // Unquoting strips one outer pair and undoubles the matching quote inside, e.g. 'it''s' gives
    // it's. [a]] keeps one ], and a lone double quote gives empty text.
    const Case cases[] = {
        {"abc", "abc"},
        {"[a b]", "a b"},
        {"\"my\"\"t\"", "my\"t"},
        {"`a``b`", "a`b"},
        {"'it''s'", "it's"},
        {"[a]]", "a]"},
        {"\"", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnQuoteIdentifier(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The keyword test ignores letter case but matches the whole word only, so orders is no
    // keyword.
    EXPECT_TRUE(IsSQLKeyword(QStringLiteral("Order")));
    EXPECT_FALSE(IsSQLKeyword(QStringLiteral("orders")));
}

TEST(ObjectNames, ParseQuoteAndCompare) {
    QuotePair q(QStringLiteral("[]"));
    // Each text gives its database and object parts unquoted. Blanks around the parts are dropped,
    // a third part is ignored and a single part has no database.
    const struct {
        const char* text;
        const char* db;
        const char* object;
    } parsed[] = {
        {"[my db].[t.1]", "my db", "t.1"},
        {"main.t", "main", "t"},
        {"t", "", "t"},
        {" main . \"a.b\" ", "main", "a.b"},
        {"`x.y`.'p.q'.extra", "x.y", "p.q"},
        {"\"a\"\"b\".c", "a\"b", "c"},
        {"", "", ""},
    };
    for (const auto& p : parsed) {
        // Seeding both outputs with junk checks that ParseObject overwrites them, clearing db when
        // the text has no database part.
        QString db = QStringLiteral("junk"), object = QStringLiteral("junk");
        ParseObject(QString::fromUtf8(p.text), db, object);
        EXPECT_EQ(db, QString::fromUtf8(p.db)) << p.text;
        EXPECT_EQ(object, QString::fromUtf8(p.object)) << p.text;
        // ExtractObjectName must agree with ParseObject's object part for every case.
        EXPECT_EQ(ExtractObjectName(QString::fromUtf8(p.text)), QString::fromUtf8(p.object));
    }

    // QuoteObject quotes each given part with the pair and leaves out an empty database together
    // with its dot.
    EXPECT_EQ(QuoteObject(QStringLiteral("main"), QStringLiteral("t")),
              QStringLiteral("[main].[t]"));
    EXPECT_EQ(QuoteObject(QString(), QStringLiteral("t")), QStringLiteral("[t]"));
    EXPECT_EQ(QuoteObject(QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("f")),
              QStringLiteral("[main].[t].[f]"));
    EXPECT_EQ(QuoteObject(QString(), QStringLiteral("t"), QStringLiteral("f")),
              QStringLiteral("[t].[f]"));
    // The one-argument form parses the text first. It keeps parts that are already quoted, such as
    // "a]b", and quotes bare ones, such as main.
    EXPECT_EQ(QuoteObject(QStringLiteral("[my db].[t.1]")), QStringLiteral("[my db].[t.1]"));
    EXPECT_EQ(QuoteObject(QStringLiteral("main.\"a]b\"")), QStringLiteral("[main].\"a]b\""));
    // The if-needed form drops quotes from parts that need none.
    EXPECT_EQ(QuoteObjectIfNeeded(QStringLiteral("[main].[t1]")), QStringLiteral("main.t1"));
    EXPECT_EQ(QuoteObjectIfNeeded(QStringLiteral("main"), QStringLiteral("my t")),
              QStringLiteral("main.[my t]"));
    // "[x]" names the raw [x], which needs quoting but cannot take brackets, so it stays
    // double-quoted.
    EXPECT_EQ(QuoteObjectIfNeeded(QStringLiteral("\"[x]\"")), QStringLiteral("\"[x]\""));

    // SameObject compares the parsed, unquoted parts with ASCII letter case folded.
    EXPECT_TRUE(SameObject(QStringLiteral("[Main].[T1]"), QStringLiteral("main.t1")));
    // Letter case folds in ASCII only, as the engine folds names.
    EXPECT_TRUE(SameObject(QStringLiteral("\"Arger\""), QStringLiteral("[arger]")));
    EXPECT_FALSE(SameObject(QStringLiteral("\"\u00c4rger\""), QStringLiteral("[\u00e4rger]")));
    // A missing database part does not match main, so both sides must have the same parts.
    EXPECT_FALSE(SameObject(QStringLiteral("main.t1"), QStringLiteral("t1")));
    // "[a]" is the raw name [a], not a.
    EXPECT_FALSE(SameObject(QStringLiteral("\"[a]\""), QStringLiteral("a")));
    const QStringList list{QStringLiteral("main.a"), QStringLiteral("[My Table]"),
                           QStringLiteral("\"my table\"")};
    // IndexOfQuotedObject gives the first entry naming the same object. [My Table] at index 1
    // matches before "my table" at 2. The name a matches nothing, since main.a carries a database.
    EXPECT_EQ(IndexOfQuotedObject(list, QStringLiteral("MY TABLE")), 1);
    EXPECT_EQ(IndexOfQuotedObject(list, QStringLiteral("a")), -1);
    // ContainsIdentifier compares the same way, so [main].[A] finds main.a.
    EXPECT_TRUE(ContainsIdentifier(list, QStringLiteral("[main].[A]")));
    EXPECT_FALSE(ContainsIdentifier(list, QStringLiteral("b")));
}

TEST(FieldLists, SplitAndJoin) {
    QuotePair q(QStringLiteral("[]"));
    // Splitting honours every quote style and trims blanks outside quotes. Empty middle entries
    // are kept but a trailing empty one is dropped, and each entry comes back unquoted. Brackets
    // inside brackets use the doubled form, so [[a]] gives [a].
    const struct {
        const char* fields;
        QStringList expected;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {" [a;b] ; \"c;d\" ;e", {"a;b", "c;d", "e"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
        {"", {}},
        {"\"x[\";y", {"x[", "y"}}, // a bracket inside double quotes does not nest
        {"[[a]];b", {"[a]", "b"}},
    };
    for (const auto& c : cases) {
        QStringList list;
        FieldsToList(QString::fromUtf8(c.fields), list);
        EXPECT_EQ(list, c.expected) << c.fields;
    }
    QStringList commas;
    // The separator is a parameter, and a comma inside brackets does not split.
    FieldsToList(QStringLiteral("a, [b,c]"), commas, QLatin1Char(','));
    EXPECT_EQ(commas, QStringList({QStringLiteral("a"), QStringLiteral("b,c")}));
    int pos = 0;
    // ExtractFieldName returns the first field and moves pos past its separator: x is one
    // character, so pos becomes 2.
    EXPECT_EQ(ExtractFieldName(QStringLiteral("x;y"), pos), QStringLiteral("x"));
    EXPECT_EQ(pos, 2);

    const QStringList names{QStringLiteral("id"), QStringLiteral("my name"),
                            QStringLiteral("order")};
    // The bool forces quoting of every name, while false quotes only names that need it. The
    // default separator joins with a comma and a blank, while an explicit one joins with no blank.
    EXPECT_EQ(ListToFields(names, false), QStringLiteral("id, [my name], [order]"));
    EXPECT_EQ(ListToFields(names, true), QStringLiteral("[id], [my name], [order]"));
    EXPECT_EQ(ListToFields(names, false, QLatin1Char(';')), QStringLiteral("id;[my name];[order]"));
    QStringList inPlace = names;
    // QuoteFieldList rewrites the list in place with the always-quote rule.
    QuoteFieldList(inPlace);
    EXPECT_EQ(inPlace.at(0), QStringLiteral("[id]"));
    inPlace = names;
    // The if-needed variant leaves id bare and quotes the blank and the keyword.
    QuoteFieldListIfNeeded(inPlace);
    EXPECT_EQ(inPlace, QStringList({QStringLiteral("id"), QStringLiteral("[my name]"),
                                    QStringLiteral("[order]")}));
}

// Names reported by the engine are raw: whatever they look like, the object-name type quotes
// them as themselves, and its text reads back as the same parts. Blanks inside quotes stay.
TEST(ObjectNames, RawNamesRoundTripThroughTheirText) {
    for (const QString& pair : {QStringLiteral("[]"), QStringLiteral("\"\"")}) {
        QuotePair q(pair);
        const char* raws[] = {"t",    "a.b", "[a]", " lead", "trail ", "x]y",
                              "q\"q", "%1",  "`b`", "order", "main"};
        // The databases include an empty one and the raw [d], so Text() must also round-trip a
        // missing database part and a database name that itself looks quoted.
        for (const char* db : {"", "main", "my db", "[d]"})
            for (const char* raw : raws) {
                const TObjectName name(QString::fromUtf8(db), QString::fromUtf8(raw));
                const TObjectName back = TObjectName::FromText(name.Text());
                EXPECT_EQ(back.Database, name.Database) << db << " / " << raw;
                EXPECT_EQ(back.Name, name.Name) << db << " / " << raw;
                const TObjectName again = TObjectName::FromText(name.Quoted());
                EXPECT_EQ(again.Name, name.Name) << raw;
            }
    }
    QuotePair q(QStringLiteral("[]"));
    // The raw [a] takes double quotes because brackets cannot hold it.
    EXPECT_EQ(TObjectName("[a]").Quoted(), "\"[a]\"");
    // QuotedColumn prefixes the quoted table name; an empty TObjectName gives the column alone.
    EXPECT_EQ(TObjectName("t").QuotedColumn("[a]"), "[t].\"[a]\"");
    EXPECT_EQ(TObjectName().QuotedColumn("c"), "[c]");
    // FromParts takes quoted text and unquotes each part, so "[x]" gives the name [x].
    EXPECT_EQ(TObjectName::FromParts("[main]", "\"[x]\"").Name, "[x]");
    // Blanks inside quotes survive ExtractObjectName, while those outside them are trimmed.
    EXPECT_EQ(ExtractObjectName("[ lead]"), " lead");
    EXPECT_EQ(ExtractObjectName(" \" both \" "), " both ");
}

TEST(FieldLists, RawNamesSurviveTheListForm) {
    QuotePair q(QStringLiteral("[]"));
    // The raw names include the separator, both quote characters, a closing bracket and a leading
    // blank, and each must be quoted to come back unchanged.
    const QStringList raws{"id", "[a]", "a;b", "q\"q", "x]y", " sp"};
    for (const bool always : {false, true}) {
        QStringList back;
        // RawNamesToFields joins with ';', the default separator of FieldsToList, so the two
        // compose into an identity for both settings.
        FieldsToList(RawNamesToFields(raws, always), back);
        EXPECT_EQ(back, raws) << RawNamesToFields(raws, always).toStdString();
    }
    // With always set, id is bracketed and the raw [a] is double-quoted.
    EXPECT_EQ(RawNamesToFields({"id", "[a]"}, true), "[id];\"[a]\"");
}

TEST(SQLStrings, OneLiteralRule) {
    // Single quotes are doubled and the text is wrapped, so empty text gives two single quotes.
    EXPECT_EQ(QuotedSQLStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedSQLStr(""), "''");
    testsupport::TempDir dir;
    testsupport::SQLiteFile db(dir.file(QStringLiteral("s.db")));
    // Each literal is selected back through the engine and must equal the input. That includes
    // doubled quotes, text that closes the literal early and %1, which passes through untouched.
    for (const char* text : {"plain", "it's", "''", "'; drop table x; --", "%1"})
        EXPECT_EQ(db.scalar("select " + QuotedSQLStr(QString::fromUtf8(text))),
                  QString::fromUtf8(text));
}
