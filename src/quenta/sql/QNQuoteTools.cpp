/*
 * Quotes, unquotes and splits SQL identifiers and dotted object names. A process-wide quote pair,
 * replaced by SetQuotes and overridden per thread by TQuotesPin, is what QuoteRawIdentifier uses
 * when no pair is passed. Most quoting functions first reduce their input to raw names
 * (UnQuoteIdentifier, or ParseObject for "db.object" texts) and then quote each part with
 * QuoteRawIdentifier, either always or only when IsValidIdentifier fails or IsSQLKeyword holds.
 * SameObject and IndexOfQuotedObject bring both sides to that minimal quoting and fold ASCII case
 * before comparing.
 */
#include "quenta/sql/QNQuoteTools.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Every pair ever set, kept to the end of the process (a handful at most).
std::mutex gPairsLock;
// A deque, since emplace_back never moves existing elements, so pointers handed out through
// CurrentPair stay valid while new pairs are added.
std::deque<QString>& SetPairs() {
    static std::deque<QString> pairs{QStringLiteral("[]")};
    return pairs;
}
// Points into SetPairs; readers load it without the mutex, and the release store in SetQuotes
// pairs with the acquire load in Quotes so the string is seen fully built.
std::atomic<const QString*>& CurrentPair() {
    static std::atomic<const QString*> current{&SetPairs().front()};
    return current;
}
// Set by TQuotesPin; when non-null it wins over the process-wide pair, for this thread only.
thread_local const QString* tPinnedPair = nullptr;

} // namespace

const QString& Quotes() {
    if (tPinnedPair)
        return *tPinnedPair;
    return *CurrentPair().load(std::memory_order_acquire);
}

void SetQuotes(const QString& pair) {
    // The mutex only serializes writers; Quotes reads without taking it.
    std::lock_guard lock(gPairsLock);
    std::deque<QString>& pairs = SetPairs();
    const QString* kept = nullptr;
    // Reuses an equal pair already stored, so switching between the same pairs again and again
    // does not grow the deque.
    for (const QString& known : pairs)
        if (known == pair)
            kept = &known;
    if (!kept)
        kept = &pairs.emplace_back(pair);
    CurrentPair().store(kept, std::memory_order_release);
}

// Saves the previous pin so nested pins restore in order. Only the address of pair is kept, so
// pair must outlive this object.
TQuotesPin::TQuotesPin(const QString& pair) : FSaved(tPinnedPair) {
    tPinnedPair = &pair;
}

TQuotesPin::~TQuotesPin() {
    tPinnedPair = FSaved;
}

namespace {

// Every control character is bad; every non-ASCII character is allowed, so a name with accented
// letters counts as valid.
bool isBadChar(QChar c) {
    const char16_t u = c.unicode();
    if (u < 32 || u == 127)
        return true;
    if (u >= 128)
        return false;
    // ASCII punctuation and the blank, except the underscore.
    return u != u'_' && !(u >= u'0' && u <= u'9') && !(u >= u'a' && u <= u'z') &&
           !(u >= u'A' && u <= u'Z');
}

bool isQuoteChar(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('\'');
}

// One quoted identifier and nothing else: brackets without "]" inside, or equal quotes with
// every inner quote doubled. Only such text may pass QuoteIdentifier unchanged, so a name
// can never close its quotes early and change what a statement does.
bool isWellQuoted(const QString& name) {
    const qsizetype n = name.size();
    if (n < 2)
        return false;
    const QChar first = name[0], last = name[n - 1];
    // Brackets: the only "]" must be the last character, so "[a]b]" is not well quoted.
    if (first == QLatin1Char('['))
        return last == QLatin1Char(']') && name.indexOf(QLatin1Char(']')) == n - 1;
    if (!isQuoteChar(first) || last != first)
        return false;
    // Each inner quote must be followed by a second one, and the two are skipped together. Example
    // in double quotes: a""b inside passes, a"b inside fails.
    for (qsizetype i = 1; i < n - 1; ++i) {
        if (name[i] != first)
            continue;
        if (i + 1 < n - 1 && name[i + 1] == first)
            ++i;
        else
            return false;
    }
    return true;
}

QString doubleQuoted(const QString& name, QChar quote) {
    QString inner = name;
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

} // namespace

bool IsValidIdentifier(const QString& name) {
    // An empty name counts as valid, so the IfNeeded functions leave it unquoted.
    if (name.isEmpty())
        return true;
    const char16_t f = name[0].unicode();
    // A leading digit means the name needs quotes, as with 1st.
    if (f >= u'0' && f <= u'9')
        return false;
    for (const QChar c : name)
        if (isBadChar(c))
            return false;
    return true;
}

bool IsQuotedIdentifier(const QString& name) {
    if (name.isEmpty())
        return false;
    const QChar first = name[0], last = name[name.size() - 1];
    // Only the outer characters are checked; a name of one quote character counts, since that
    // character is then both first and last.
    if (first == QLatin1Char('['))
        return last == QLatin1Char(']');
    return isQuoteChar(first) && last == first;
}

bool IsSQLKeyword(const QString& name) {
    // SQLite's keywords (sqlite3_keyword_name of 3.40).
    static const QSet<QString> keywords = [] {
        const char* const list[] = {"ABORT",
                                    "ACTION",
                                    "ADD",
                                    "AFTER",
                                    "ALL",
                                    "ALTER",
                                    "ALWAYS",
                                    "ANALYZE",
                                    "AND",
                                    "AS",
                                    "ASC",
                                    "ATTACH",
                                    "AUTOINCREMENT",
                                    "BEFORE",
                                    "BEGIN",
                                    "BETWEEN",
                                    "BY",
                                    "CASCADE",
                                    "CASE",
                                    "CAST",
                                    "CHECK",
                                    "COLLATE",
                                    "COLUMN",
                                    "COMMIT",
                                    "CONFLICT",
                                    "CONSTRAINT",
                                    "CREATE",
                                    "CROSS",
                                    "CURRENT",
                                    "CURRENT_DATE",
                                    "CURRENT_TIME",
                                    "CURRENT_TIMESTAMP",
                                    "DATABASE",
                                    "DEFAULT",
                                    "DEFERRABLE",
                                    "DEFERRED",
                                    "DELETE",
                                    "DESC",
                                    "DETACH",
                                    "DISTINCT",
                                    "DO",
                                    "DROP",
                                    "EACH",
                                    "ELSE",
                                    "END",
                                    "ESCAPE",
                                    "EXCEPT",
                                    "EXCLUDE",
                                    "EXCLUSIVE",
                                    "EXISTS",
                                    "EXPLAIN",
                                    "FAIL",
                                    "FILTER",
                                    "FIRST",
                                    "FOLLOWING",
                                    "FOR",
                                    "FOREIGN",
                                    "FROM",
                                    "FULL",
                                    "GENERATED",
                                    "GLOB",
                                    "GROUP",
                                    "GROUPS",
                                    "HAVING",
                                    "IF",
                                    "IGNORE",
                                    "IMMEDIATE",
                                    "IN",
                                    "INDEX",
                                    "INDEXED",
                                    "INITIALLY",
                                    "INNER",
                                    "INSERT",
                                    "INSTEAD",
                                    "INTERSECT",
                                    "INTO",
                                    "IS",
                                    "ISNULL",
                                    "JOIN",
                                    "KEY",
                                    "LAST",
                                    "LEFT",
                                    "LIKE",
                                    "LIMIT",
                                    "MATCH",
                                    "MATERIALIZED",
                                    "NATURAL",
                                    "NO",
                                    "NOT",
                                    "NOTHING",
                                    "NOTNULL",
                                    "NULL",
                                    "NULLS",
                                    "OF",
                                    "OFFSET",
                                    "ON",
                                    "OR",
                                    "ORDER",
                                    "OTHERS",
                                    "OUTER",
                                    "OVER",
                                    "PARTITION",
                                    "PLAN",
                                    "PRAGMA",
                                    "PRECEDING",
                                    "PRIMARY",
                                    "QUERY",
                                    "RAISE",
                                    "RANGE",
                                    "RECURSIVE",
                                    "REFERENCES",
                                    "REGEXP",
                                    "REINDEX",
                                    "RELEASE",
                                    "RENAME",
                                    "REPLACE",
                                    "RESTRICT",
                                    "RETURNING",
                                    "RIGHT",
                                    "ROLLBACK",
                                    "ROW",
                                    "ROWS",
                                    "SAVEPOINT",
                                    "SELECT",
                                    "SET",
                                    "TABLE",
                                    "TEMP",
                                    "TEMPORARY",
                                    "THEN",
                                    "TIES",
                                    "TO",
                                    "TRANSACTION",
                                    "TRIGGER",
                                    "UNBOUNDED",
                                    "UNION",
                                    "UNIQUE",
                                    "UPDATE",
                                    "USING",
                                    "VACUUM",
                                    "VALUES",
                                    "VIEW",
                                    "VIRTUAL",
                                    "WHEN",
                                    "WHERE",
                                    "WINDOW",
                                    "WITH",
                                    "WITHOUT"};
        QSet<QString> set;
        for (const char* k : list)
            set.insert(QString::fromLatin1(k));
        return set;
    }();
    // Keywords are ASCII letters and underscores, 2 to 17 of them: any other name is none,
    // and most names are told apart here without a copy to fold.
    if (name.size() < 2 || name.size() > 17)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u != u'_' && !(u >= u'a' && u <= u'z') && !(u >= u'A' && u <= u'Z'))
            return false;
    }
    // Only ASCII letters fold, as in the engine.
    QString upper = name;
    // Folds a to z in a copy, so "select" is looked up as SELECT.
    for (QChar& c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return keywords.contains(upper);
}

QString QuoteRawIdentifier(const QString& name) {
    return QuoteRawIdentifier(name, Quotes());
}

QString QuoteRawIdentifier(const QString& name, const QString& quotePair) {
    // A pair of any other length leaves the name as it is, unquoted.
    if (quotePair.size() != 2)
        return name;
    const QChar open = quotePair[0], close = quotePair[1];
    // With equal opening and closing characters the inner ones are doubled: with the pair "" the
    // name a"b becomes "a""b".
    if (open == close)
        return doubleQuoted(name, open);
    // Brackets have no escape for "]": fall back to standard double quotes.
    if (name.contains(close))
        return doubleQuoted(name, QLatin1Char('"'));
    return open + name + close;
}

QString QuoteIdentifier(const QString& name) {
    // Text that already is one well-formed quoted name passes as is; anything else, such as
    // "[a]b]", is taken as raw and quoted whole.
    if (isWellQuoted(name))
        return name;
    return QuoteRawIdentifier(name);
}

QString UnQuoteIdentifier(const QString& name) {
    if (!IsQuotedIdentifier(name))
        return name;
    const QChar first = name[0], last = name[name.size() - 1];
    // A name of one quote character gives an empty name.
    QString inner = name.size() < 2 ? QString() : name.mid(1, name.size() - 2);
    // Only same-character quotes have doubled inner quotes to undo; brackets have none.
    if (first == last)
        inner.replace(QString(2, first), QString(first));
    return inner;
}

QString QuoteRawIdentifierIfNeeded(const QString& name) {
    // Example with the pair "[]": Name stays, while order and 1st become [order] and [1st].
    if (IsValidIdentifier(name) && !IsSQLKeyword(name))
        return name;
    return QuoteRawIdentifier(name);
}

// Example: "[my col]" unquotes to my col, which is bracketed again because of the blank.
QString QuoteIdentifierIfNeeded(const QString& name) {
    // The unquoted text is the raw name: quote it as such.
    return QuoteRawIdentifierIfNeeded(UnQuoteIdentifier(name));
}

QString ExtractObject(const QString& text, int& pos) {
    const int start = pos;
    QChar state; // the character that closes the quotes we are in, or none
    int i = start;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!state.isNull()) {
            // Inside quotes only the closing character counts, so the dot in "[my.table]" does not
            // split; a doubled quote closes and reopens at once.
            if (c == state)
                state = QChar();
        } else if (isQuoteChar(c)) {
            state = c;
        } else if (c == QLatin1Char('[')) {
            state = QLatin1Char(']');
        } else if (c == QLatin1Char('.')) {
            break;
        }
    }
    // pos moves past the dot, or to the end when none was found. Example: "main.[my.table]" gives
    // main with pos 5, then my.table from the next call.
    pos = i < text.size() ? i + 1 : static_cast<int>(text.size());
    // Blanks inside the quotes belong to the name.
    return UnQuoteIdentifier(text.mid(start, i - start).trimmed());
}

void ParseObject(const QString& text, QString& databaseName, QString& objectName) {
    databaseName.clear();
    objectName.clear();
    int pos = 0;
    objectName = ExtractObject(text, pos);
    // Only when text follows the first dot is the first part the database: "a." gives object a and
    // no database.
    if (pos < text.size()) {
        databaseName = objectName;
        objectName = ExtractObject(text, pos);
    }
}

QString ExtractObjectName(const QString& text) {
    QString db, object;
    ParseObject(text, db, object);
    return object;
}

TObjectName TObjectName::FromText(const QString& text) {
    TObjectName name;
    ParseObject(text, name.Database, name.Name);
    return name;
}

TObjectName TObjectName::FromParts(const QString& databaseText, const QString& nameText) {
    // Trimmed before unquoting, so " [a b] " gives a b.
    return TObjectName(UnQuoteIdentifier(databaseText.trimmed()),
                       UnQuoteIdentifier(nameText.trimmed()));
}

QString TObjectName::Quoted() const {
    const QString object = QuoteRawIdentifier(Name);
    // Always quoted, even plain names: database main and name t with the pair "[]" give
    // [main].[t].
    return Database.isEmpty() ? object : QuoteRawIdentifier(Database) + QLatin1Char('.') + object;
}

QString TObjectName::QuotedColumn(const QString& rawColumn) const {
    const QString column = QuoteRawIdentifier(rawColumn);
    // Without a table name the column stands alone.
    return Name.isEmpty() ? column : Quoted() + QLatin1Char('.') + column;
}

QString TObjectName::Text() const {
    // Quotes only the parts that need it, so database main and name t give main.t.
    const QString object = QuoteRawIdentifierIfNeeded(Name);
    return Database.isEmpty() ? object
                              : QuoteRawIdentifierIfNeeded(Database) + QLatin1Char('.') + object;
}

QString QuotedSQLStr(const QString& text) {
    QString quoted = text;
    // Example: it's becomes 'it''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString RawNamesToFields(const QStringList& names, bool alwaysQuote) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted << (alwaysQuote ? QuoteRawIdentifier(name) : QuoteRawIdentifierIfNeeded(name));
    // Joined with ";" and no blank, unlike ListToFields.
    return quoted.join(QLatin1Char(';'));
}

QString QuoteObject(const QString& databaseName, const QString& objectName) {
    // Each part goes through QuoteIdentifier, so a well-quoted part stays as written and a raw one
    // is quoted whole; an empty databaseName drops the prefix.
    const QString object = QuoteIdentifier(objectName);
    return databaseName.isEmpty() ? object
                                  : QuoteIdentifier(databaseName) + QLatin1Char('.') + object;
}

QString QuoteObject(const QString& databaseName, const QString& tableName,
                    const QString& fieldName) {
    QStringList parts;
    // Empty database and table parts are left out, the field is always kept: ("", "t", "f") gives
    // t and f, each quoted, joined by a dot.
    if (!databaseName.isEmpty())
        parts << QuoteIdentifier(databaseName);
    if (!tableName.isEmpty())
        parts << QuoteIdentifier(tableName);
    parts << QuoteIdentifier(fieldName);
    return parts.join(QLatin1Char('.'));
}

// ParseObject has removed the quotes: the parts are raw names from here on, and quoting or
// unquoting them a second time would name another object.
QString QuoteObject(const QString& text) {
    QString db, object;
    ParseObject(text, db, object);
    const QString quoted = QuoteRawIdentifier(object);
    return db.isEmpty() ? quoted : QuoteRawIdentifier(db) + QLatin1Char('.') + quoted;
}

QString QuoteObjectIfNeeded(const QString& databaseName, const QString& objectName) {
    const QString object = QuoteIdentifierIfNeeded(objectName);
    return databaseName.isEmpty()
               ? object
               : QuoteIdentifierIfNeeded(databaseName) + QLatin1Char('.') + object;
}

QString QuoteObjectIfNeeded(const QString& text) {
    QString db, object;
    ParseObject(text, db, object);
    // Example with the pair "[]": "Main.[order]" gives Main.[order], while "main.[t]" gives
    // main.t.
    const QString quoted = QuoteRawIdentifierIfNeeded(object);
    return db.isEmpty() ? quoted : QuoteRawIdentifierIfNeeded(db) + QLatin1Char('.') + quoted;
}

QString ExtractFieldName(const QString& fields, int& pos, QChar separator) {
    const int start = pos;
    QChar closing; // the character that ends the quotes or brackets we are in, or none
    int i = start;
    for (; i < fields.size(); ++i) {
        const QChar c = fields[i];
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar(); // a doubled quote reopens at once
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            closing = c;
        } else if (c == QLatin1Char('[')) {
            closing = QLatin1Char(']');
        } else if (c == separator) {
            break;
        }
    }
    pos = i < fields.size() ? i + 1 : static_cast<int>(fields.size());
    return UnQuoteIdentifier(fields.mid(start, i - start).trimmed());
}

void FieldsToList(const QString& fields, QStringList& list, QChar separator) {
    int pos = 0;
    // Appends without clearing list. A trailing separator adds nothing, since pos then reaches the
    // end, but "a;;b" adds an empty name between a and b.
    while (pos < fields.size())
        list.append(ExtractFieldName(fields, pos, separator));
}

QString ListToFields(const QStringList& list, bool alwaysQuote, QChar separator) {
    QStringList quoted;
    quoted.reserve(list.size());
    for (const QString& s : list)
        quoted << (alwaysQuote ? QuoteIdentifier(s) : QuoteIdentifierIfNeeded(s));
    // A comma separator is followed by a blank, as in "a, b"; any other separator stands alone.
    return quoted.join(separator == QLatin1Char(',') ? QStringLiteral(", ") : QString(separator));
}

void QuoteFieldList(QStringList& list) {
    for (QString& s : list)
        s = QuoteIdentifier(s);
}

void QuoteFieldListIfNeeded(QStringList& list) {
    for (QString& s : list)
        s = QuoteIdentifierIfNeeded(s);
}

QString FoldAsciiCase(const QString& text) {
    // Text without capitals is its own fold: shared, not copied.
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; }))
        return text;
    QString folded = text;
    for (QChar& c : folded)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

bool SameObject(const QString& object1, const QString& object2) {
    // Both sides get the same minimal quoting first, so "Main.T" and "main.[t]" both become main.t
    // after folding.
    return FoldAsciiCase(QuoteObjectIfNeeded(object1)) ==
           FoldAsciiCase(QuoteObjectIfNeeded(object2));
}

bool ContainsIdentifier(const QStringList& strings, const QString& name) {
    return IndexOfQuotedObject(strings, name) >= 0;
}

int IndexOfQuotedObject(const QStringList& strings, const QString& name) {
    // The wanted form is computed once; each entry is normalized as it is reached, and the first
    // equal one wins.
    const QString wanted = FoldAsciiCase(QuoteObjectIfNeeded(name));
    for (int i = 0; i < strings.size(); ++i)
        if (FoldAsciiCase(QuoteObjectIfNeeded(strings[i])) == wanted)
            return i;
    return -1;
}
