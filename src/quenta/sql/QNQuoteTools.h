#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// The system's single rules for writing names into SQL and for comparing object names.
//
// Two kinds of input exist. Text typed by the user may already be quoted ("[my table]"),
// and QuoteIdentifier leaves a correctly quoted name alone. A name read from a database
// file, a CSV header or an external source is a raw name: use QuoteRawIdentifier, which
// quotes it whatever it looks like.

// The quote pair every quoting call uses: "[]" at start; the main window sets the user's
// choice ("[]" or a pair of double quotes) with SetQuotes. A pair once set is never changed
// or freed, so a reference Quotes() returned stays valid and unchanged on any thread; a new
// choice is published whole. A thread pinned with TQuotesPin reads its own pair meanwhile.
const QString& Quotes();
void SetQuotes(const QString& pair);

// Pins the calling thread to a pair for the scope's life: background work queued under one
// choice quotes with it to the end, whatever the window sets meanwhile. pair: a reference
// Quotes() returned.
class TQuotesPin {
public:
    explicit TQuotesPin(const QString& pair);
    ~TQuotesPin();
    TQuotesPin(const TQuotesPin&) = delete;
    TQuotesPin& operator=(const TQuotesPin&) = delete;

private:
    const QString* FSaved;
};

// True when no character forces quoting (control characters, blank, ASCII punctuation other
// than "_", DEL) and the first character is not a digit. The empty name is valid.
bool IsValidIdentifier(const QString& name);
// True when the name begins with "[" and ends with "]", or begins and ends with the same
// double quote, backtick or single quote (a lone quote character counts).
bool IsQuotedIdentifier(const QString& name);
// True when the name is one of SQLite's keywords (any case).
bool IsSQLKeyword(const QString& name);

// Quotes a name with Quotes. A name that is already correctly quoted (one quoted identifier,
// inner quotes doubled, no "]" inside brackets) is returned unchanged; when Quotes does not
// have two characters the name is returned unchanged. Brackets cannot hold "]": such a name
// is quoted with double quotes instead (inner double quotes doubled).
QString QuoteIdentifier(const QString& name);
// Quotes a raw name, never taking it for already quoted.
QString QuoteRawIdentifier(const QString& name);
// The same with a quote pair of its own (a control that keeps its pair apart from Quotes).
QString QuoteRawIdentifier(const QString& name, const QString& quotePair);
// Removes one level of quoting: equal outer quotes go and doubled inner ones become single;
// brackets are simply removed. A name that is not quoted is returned unchanged.
QString UnQuoteIdentifier(const QString& name);
// Unquotes, then quotes only when the name is not a valid identifier or is an SQL keyword.
QString QuoteIdentifierIfNeeded(const QString& name);
// The same for a raw name (no unquoting first).
QString QuoteRawIdentifierIfNeeded(const QString& name);

// From pos (0-based), the part up to the first "." outside quotes, unquoted; blanks are
// trimmed only outside the quotes, so "[ lead]" is " lead". pos moves past the dot (or to
// the end).
QString ExtractObject(const QString& text, int& pos);
// "db.object" or "object" into its parts (a third part is ignored); both are cleared first.
void ParseObject(const QString& text, QString& databaseName, QString& objectName);
QString ExtractObjectName(const QString& text);

// A schema object's name as the engine or a file reports it: an optional database part and
// the raw name, never taken for already quoted. Routines that build SQL from reported names
// hold them in this type, so that only text the user typed goes through the typed rule.
struct TObjectName {
    QString Database; // raw; empty for the connection's default search order
    QString Name;     // raw

    TObjectName() = default;
    TObjectName(QString database, QString name)
        : Database(std::move(database)), Name(std::move(name)) {}
    explicit TObjectName(QString name) : Name(std::move(name)) {}

    // Reads an object text ("db.name", each part quoted as typed or as Text() writes it).
    static TObjectName FromText(const QString& text);
    // Reads a database part and a name part that are each one quoted-if-needed text, as the
    // statement analyser reports them.
    static TObjectName FromParts(const QString& databaseText, const QString& nameText);

    bool IsEmpty() const { return Name.isEmpty(); }
    // The name for a statement: every part quoted with the raw rule.
    QString Quoted() const;
    // A column of this object for a statement, all parts quoted with the raw rule.
    QString QuotedColumn(const QString& rawColumn) const;
    // The object text: parts quoted only where needed; FromText reads it back unchanged.
    QString Text() const;
};

// A value as an SQL string literal: single quotes around it, inner single quotes doubled.
QString QuotedSQLStr(const QString& text);

// Names of a list written as raw names (always quoted, or only where needed) and joined by
// ";", so that FieldsToList gives the same raw names back.
QString RawNamesToFields(const QStringList& names, bool alwaysQuote = false);

// Typed-text forms: each part may already be quoted by the user.
QString QuoteObject(const QString& databaseName, const QString& objectName);
QString QuoteObject(const QString& databaseName, const QString& tableName,
                    const QString& fieldName);
QString QuoteObject(const QString& text);
QString QuoteObjectIfNeeded(const QString& databaseName, const QString& objectName);
QString QuoteObjectIfNeeded(const QString& text);

// From pos (0-based), the part up to the first separator outside quotes and brackets,
// trimmed and unquoted; pos moves past the separator.
QString ExtractFieldName(const QString& fields, int& pos, QChar separator = QLatin1Char(';'));
// Adds every part of fields to list.
void FieldsToList(const QString& fields, QStringList& list, QChar separator = QLatin1Char(';'));
// The entries quoted (always, or only where needed) and joined by the separator; a ","
// separator is followed by a blank.
QString ListToFields(const QStringList& list, bool alwaysQuote, QChar separator = QLatin1Char(','));
void QuoteFieldList(QStringList& list);
void QuoteFieldListIfNeeded(QStringList& list);

// The text with ASCII letters in lower case and nothing else changed: names compare as the
// engine compares them ("A" and "a" are one name, "\u00c4" and "\u00e4" two).
QString FoldAsciiCase(const QString& text);
// Whether two texts name the same object: both brought to the same quoting and compared
// with ASCII letters folded.
bool SameObject(const QString& object1, const QString& object2);
bool ContainsIdentifier(const QStringList& strings, const QString& name);
// The index of the first entry that is the same object as name, else -1.
int IndexOfQuotedObject(const QStringList& strings, const QString& name);
