#pragma once

// Code completion for the SQL editors.
//
// The words offered at the caret come from the statement around it: the analyser gives the
// kinds of the tokens before the caret, a table of rules turns the last kinds into the kinds
// of word that may come next, and those kinds into entries: fixed keywords, commands, types
// and pragma names, and the names of the connection (databases, tables, views, columns,
// savepoints, collations).
//
// Typing never waits for it. TCodeCompletion takes a copy of the editor's bytes and works out
// the statement and its words on a worker thread; an answer that a newer request has overtaken
// is dropped. Names come from a snapshot of the schema model taken on the user-interface
// thread, never from SQL run per request; only the columns of one table or view are read, on
// the user-interface thread, without waiting for another process's lock, and kept until the
// schema version changes.

#include "quenta/sql/QNSQLiteParser.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TQNSQLiteDatabase;
class TQNSQLiteMetadata;

// One token of the statement before the caret.
struct TSQLTokenItem {
    TSQLTokenType FSQLToken = stUnknown; // the token's kind
    TSQLTokenType FSection = stUnknown;  // the clause it stands in
    QString FValue;                      // its text as written
};
using TSQLTokenItemArray = QList<TSQLTokenItem>;

// One word of the list.
struct TCompletionEntry {
    int Priority = 5;       // 0..5: databases first, fixed words last
    QString Category;       // "table", "keyword"...
    QString Word;           // shown in bold
    QString InsertText;     // what goes into the editor
    QString Database;       // raw; set for a table, view or column of a known database
    QString RawName;        // raw; set for every name of the connection
    bool Qualified = false; // listed with its database in front ("aux.t")
};

// Every category an entry may have, in the order of their priorities.
const QStringList& CompletionCategories();

// The entries in the list's order: priority, then category, then word, all ignoring letter
// case. An entry equal to one already held (ignoring case) is dropped.
class TCompletionList {
public:
    // False when an equal entry was already there.
    bool Add(TCompletionEntry Entry);
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // In list order.
    QList<TCompletionEntry> Items() const;

private:
    struct TKeyLess {
        bool operator()(const QString& a, const QString& b) const;
    };
    std::map<QString, TCompletionEntry, TKeyLess> FItems;
};

// A table or view of the connection.
struct TCompletionObject {
    QString Database; // raw: "main", "temp" or an attached name
    QString Name;     // raw
};

// The names of one connection that completion offers, taken from its schema model.
struct TCompletionSchema {
    QList<TCompletionObject> Tables; // in the model's order
    QList<TCompletionObject> Views;
    QStringList Collations;
    quint64 ModelChangeCount = 0; // the model's count when this was taken
};

// Everything a request may offer besides fixed words: a value, safe to read on any thread.
struct TCompletionSnapshot {
    std::shared_ptr<const TCompletionSchema> Schema; // none: no live names
    QStringList Databases;                           // raw, in the connection's order
    QStringList Savepoints;                          // raw, the open ones
    // The quote pair names are written with, taken where the snapshot is made: the worker
    // never reads the process-wide setting while the user may change it.
    QString QuotePair = QStringLiteral("[]");
};

// The object whose columns a request offers.
struct TFieldTarget {
    QString Database; // raw; the database the snapshot found the object in
    QString Name;     // raw
    bool IsView = false;
    bool operator==(const TFieldTarget&) const = default;
};

// The columns of an object; throws when they cannot be read (the columns are then left out).
using TColumnReader = std::function<QStringList(const TFieldTarget& Target)>;

// What the text around the caret asks for.
struct TCompletionContext {
    QString TextBefore;   // the statement up to the caret
    QString TextAfter;    // the rest of that statement
    QString CurrentInput; // the word being typed (may be emptied)
    TSQLTokenItemArray Tokens;
    TSQLTokenTypes Candidates;
};

// One row of the candidate rules: when the statement's first kind is First (stUnknown: any),
// the last token stands in Section (stUnknown: any) and the last kinds are Last, the kinds
// that may come next are Give.
struct TCompletionRule {
    TSQLTokenType First;
    TSQLTokenType Section;
    std::vector<TSQLTokenType> Last;
    TSQLTokenTypes Give;
};
// The rules in the order they are tried.
const std::vector<TCompletionRule>& CompletionRules();
// The kinds offered before the first token: the statement kinds.
const TSQLTokenTypes& StatementStartKinds();

// --- the routines of the list, each usable on its own ---

// The text before and after the caret of an editor's bytes (UTF-8), the caret a byte offset.
void GetEditorText(const QByteArray& Utf8Text, qsizetype CaretByte, QString& TextBefore,
                   QString& TextAfter);
// Reduces both texts to the statement that holds the caret: the text before becomes that
// statement's start (empty right after a statement's semicolon), the text after its rest.
void SeparateStatements(QString& TextBefore, QString& TextAfter);
// The word being typed at the end of the text: its trailing letters, digits and "_" ("" when
// none).
QString CurrentInputWord(const QString& TextBefore);
void GetTokens(const QString& Text, TSQLTokenItemArray& Tokens);
void FindCandidates(const TSQLTokenItemArray& Tokens, TSQLTokenTypes& Candidates);
// One rule of FindCandidates: when the tokens match, Candidates becomes Give and the answer
// is true. First and Section stUnknown match any.
bool CheckTokens(const TSQLTokenItemArray& Tokens, TSQLTokenType First, TSQLTokenType Section,
                 TSQLTokenTypes& Candidates, const TSQLTokenTypes& Give,
                 const std::vector<TSQLTokenType>& LastKinds);
// Tokens and candidates of the statement (already separated) in Context; the input word is
// emptied where the list must not filter by it.
void GetExpectedTokens(TCompletionContext& Context);
// The object whose columns the tokens ask for, looked up in the snapshot; none when the
// statement names none the snapshot knows.
std::optional<TFieldTarget> FindFieldTarget(const TCompletionContext& Context,
                                            const TCompletionSnapshot& Snapshot);
// Fills the list for the candidate kinds. Each source of live names stands alone: one that
// fails is left out and the rest are offered. Without a reader no columns are offered.
void AddItems(TCompletionList& List, const TCompletionContext& Context,
              const TCompletionSnapshot& Snapshot, const TColumnReader& ReadColumns);
// The entries of columns of an object (and the caller adds nothing else).
void AddFieldEntries(TCompletionList& List, const TFieldTarget& Target, const QStringList& Columns,
                     const QString& QuotePair);
// A raw name for the editor: as it is when it needs no quotes, else quoted with the pair.
QString CompletionName(const QString& RawName, const QString& QuotePair);
// Accepting an entry (`CodeCompletion`): the characters of the caret's line it replaces and
// the text it puts there.
struct TCompletionEdit {
    qsizetype Start = 0; // in the line before the caret: where the typed name begins
    qsizetype After = 0; // characters after the caret replaced too (a closing quote)
    QString Text;
};
// Where the name being typed begins in the text of the line before the caret: at the opening
// quote or bracket of a quoted name not closed yet, else at the trailing word.
qsizetype TypedNameStart(const QString& LineBefore);
// The name being typed without its opening quote: what the list is limited to.
QString TypedName(const QString& LineBefore);
// A name of the connection goes in quoted once by the raw rule, only when it needs quotes,
// with its database in front when it was listed so; a fixed word goes in as listed. It
// replaces the typed name with the quote the user opened (and that quote's closing partner
// right after the caret).
TCompletionEdit CodeCompletion(const QString& LineBefore, const QString& LineAfter,
                               const TCompletionEntry& Entry, const QString& QuotePair);

// The whole request over texts before and after the caret: the statement is separated, then
// analysed and the list filled. CurrentInput is in/out.
TCompletionList DoOnCompletionProposal(const QString& TextBefore, const QString& TextAfter,
                                       QString& CurrentInput, const TCompletionSnapshot& Snapshot,
                                       const TColumnReader& ReadColumns);

// The keyword text of a kind: its name's words upper-cased ("IF NOT EXISTS").
QString KeywordText(TSQLTokenType Kind);

// --- snapshots and column reads on the user-interface thread ---

// The schema part of a snapshot, from the model (tables and views) and the connection's
// collations. Runs no statement that reads the database file.
std::shared_ptr<const TCompletionSchema> MakeCompletionSchema(TQNSQLiteMetadata* Metadata);
// The connection's tracked databases ("main", "temp", the attached ones) and open savepoints.
void AddConnectionNames(TQNSQLiteDatabase* Database, TCompletionSnapshot& Snapshot);

// Columns read from a connection without waiting for locks, kept per database until that
// database's schema version changes. A read that cannot run at once throws.
class TCompletionColumnCache {
public:
    QStringList Columns(TQNSQLiteDatabase* Database, const TFieldTarget& Target);
    void Clear();
    // Reads from the file so far (tests check that a kept answer reads nothing).
    int ReadCount() const { return FReadCount; }

private:
    struct TDatabaseColumns {
        qint64 SchemaVersion = -1;
        QHash<QString, QStringList> Columns; // by the object's name in upper case
    };
    QPointer<QObject> FConnection;
    QHash<QString, TDatabaseColumns> FDatabases; // by database name in upper case
    int FReadCount = 0;
};

// Finds the statement around a caret in a long script without splitting all of it: the
// statement starts found before are kept and stay valid up to the first changed character.
class TStatementLocator {
public:
    void Locate(const QString& Text, qsizetype Caret, QString& TextBefore, QString& TextAfter);

private:
    QString FText;
    std::vector<qsizetype> FStarts{0}; // ascending, each a statement start of FText
};

// The asynchronous service an editor's completion popup asks.
class TCodeCompletion : public QObject {
    Q_OBJECT
public:
    explicit TCodeCompletion(QObject* Parent = nullptr);
    ~TCodeCompletion() override;

    // While the host runs a batch nothing reads the connection (names of the snapshot still
    // are offered).
    void SetBatchRunning(bool Value) { FBatchRunning = Value; }
    bool BatchRunning() const { return FBatchRunning; }

    // Asks for the list at the caret of an editor's text (UTF-8, the caret a byte offset);
    // Metadata may be null (fixed words only). The answer comes as Proposal with the
    // request's number; an answer overtaken by a newer request never comes.
    quint64 Request(const QByteArray& Utf8Text, qsizetype CaretByte, const QString& CurrentInput,
                    TQNSQLiteMetadata* Metadata);
    // Drops every outstanding request (the popup closed).
    void Cancel() { ++FGeneration; }
    quint64 Generation() const { return FGeneration; }

    // The snapshot a request on this model uses now (made or renewed when the model changed).
    TCompletionSnapshot Snapshot(TQNSQLiteMetadata* Metadata);
    TCompletionColumnCache& ColumnCache() { return FColumns; }

Q_SIGNALS:
    void Proposal(quint64 Generation, const QString& CurrentInput, const TCompletionList& List);

private:
    struct TJob;
    struct TAnswer;
    class TWorker;
    void Deliver(const std::shared_ptr<TAnswer>& Answer);

    std::unique_ptr<TWorker> FWorker;
    quint64 FGeneration = 0;
    bool FBatchRunning = false;
    QPointer<TQNSQLiteMetadata> FMetadata; // of the outstanding request
    struct TSchemaEntry {
        QPointer<TQNSQLiteMetadata> Model; // null once the model is gone
        std::shared_ptr<const TCompletionSchema> Schema;
    };
    QHash<const TQNSQLiteMetadata*, TSchemaEntry> FSchemas;
    TCompletionColumnCache FColumns;
};

Q_DECLARE_METATYPE(TCompletionList)
