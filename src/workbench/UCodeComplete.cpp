#include "workbench/UCodeComplete.h"

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

// ---------------------------------------------------------------------------------------------
// The list

bool TCompletionList::TKeyLess::operator()(const QString& a, const QString& b) const {
    // Under this order, two keys that differ only in letter case are equivalent.
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

bool TCompletionList::Add(TCompletionEntry Entry) {
    // The priority is clamped to 0..5 so that it stays one digit. A priority of 10 would give the
    // key "10…", which sorts before "2…". After clamping, 7 becomes 5 and -1 becomes 0.
    Entry.Priority = std::clamp(Entry.Priority, 0, 5);
    // Priority digit, category, word: the order the list shows, one character apart so that a
    // category never runs into its word.
    QString key = QString::number(Entry.Priority) + Entry.Category + QChar(u'\x01') + Entry.Word +
                  QChar(u'\x01') + Entry.InsertText;
    // If an equivalent key is already present, nothing is inserted and the result is false, so the
    // first entry added wins. Two names whose text, category and priority differ only in case
    // count as one entry.
    return FItems.emplace(std::move(key), std::move(Entry)).second;
}

// Entries come out in key order: priority first, then category, then word. For example, a table
// (key "1table…") comes before a view ("2view…"), and at priority 5 "command" comes before
// "keyword".
QList<TCompletionEntry> TCompletionList::Items() const {
    QList<TCompletionEntry> items;
    items.reserve(qsizetype(FItems.size()));
    for (const auto& item : FItems)
        items.append(item.second);
    return items;
}

// ---------------------------------------------------------------------------------------------
// Fixed words

namespace {

// These strings also form part of each entry's sort key. Among entries of equal priority,
// categories therefore sort alphabetically.
const QString CategoryDatabase = QStringLiteral("database");
const QString CategoryTable = QStringLiteral("table");
const QString CategoryView = QStringLiteral("view");
const QString CategoryField = QStringLiteral("field");
const QString CategorySavepoint = QStringLiteral("savepoint");
const QString CategoryCollation = QStringLiteral("collation");
const QString CategoryCommand = QStringLiteral("command");
const QString CategoryKeyword = QStringLiteral("keyword");
const QString CategoryType = QStringLiteral("type");
const QString CategoryPragma = QStringLiteral("pragma");
const QString CategoryEntryPoint = QStringLiteral("entry point");

// The kinds whose entry is their name's words.
const TSQLTokenTypes& KeywordKinds() {
    // clang-format off
    static const TSQLTokenTypes kinds{
        stAbort, stAdd, stAddColumn, stAfter, stAll, stAlter, stAnd, stAs, stAutoincrement, stAvg,
        stBefore, stBetween, stBy, stCascade, stCase, stCast, stCheck, stCollate, stColumn,
        stConstraint, stCount, stCreate, stCURRENT_DATE, stCURRENT_TIME, stCURRENT_TIMESTAMP,
        stDatabase, stDefault, stDefaultValues, stDeferrable, stDeferred, stDistinct, stDrop,
        stEach, stElse, stEscape, stExcept, stExclusive, stExists, stFail, stFor, stForEachRow,
        stForEachStatement, stForeign, stForeignKey, stForUpdate, stFrom, stFull, stGlob, stGroup,
        stGroupBy, stHaving, stIf, stIfExists, stIfNotExists, stIgnore, stImmediate, stIn,
        stIndex, stIndexed, stIndexedBy, stInitially, stInitiallyDeferred, stInitiallyImmediate,
        stInner, stInstead, stInsteadOf, stIntersect, stInto, stIs, stIsNotNull, stIsNull, stJoin,
        stKey, stLeft, stLike, stLimit, stMatch, stMax, stMin, stNatural, stNo, stNoAction, stNot,
        stNotDeferrable, stNotIndexed, stNotNull, stNull, stOf, stOffset, stOn, stOnConflict,
        stOnDelete, stOnUpdate, stOr, stOrder, stOrderBy, stOuter, stPlan, stPrimary,
        stPrimaryKey, stQuery, stQueryPlan, stRaise, stReferences, stRegexp, stRename, stRenameTo,
        stRestrict, stRight, stRow, stSet, stSetDefault, stSetNull, stSum, stTable, stTemp,
        stTemporary, stThen, stTo, stTotal, stTransaction, stTrigger, stUnion, stUnique,
        stUpdateOf, stUsing, stValues, stView, stVirtual, stWhen, stWhere};
    // clang-format on
    return kinds;
}

// The commands of each statement kind.
QStringList CommandWords(TSQLTokenType kind) {
    // Statement-start kinds map to the words that open them. The CREATE kinds that allow TEMPORARY
    // offer both forms. Every other kind gives an empty list, so AddItems adds no command for it.
    switch (kind) {
    case stAlterTable:
        return {QStringLiteral("ALTER TABLE")};
    case stAnalyze:
        return {QStringLiteral("ANALYZE")};
    case stAttach:
        return {QStringLiteral("ATTACH DATABASE")};
    case stBegin:
        return {QStringLiteral("BEGIN")};
    case stCommit:
        return {QStringLiteral("COMMIT")};
    case stCreateIndex:
        return {QStringLiteral("CREATE INDEX")};
    case stCreateTable:
        return {QStringLiteral("CREATE TABLE"), QStringLiteral("CREATE TEMPORARY TABLE")};
    case stCreateTrigger:
        return {QStringLiteral("CREATE TRIGGER"), QStringLiteral("CREATE TEMPORARY TRIGGER")};
    case stCreateView:
        return {QStringLiteral("CREATE VIEW"), QStringLiteral("CREATE TEMPORARY VIEW")};
    case stCreateVirtualTable:
        return {QStringLiteral("CREATE VIRTUAL TABLE")};
    case stDelete:
        return {QStringLiteral("DELETE")};
    case stDetach:
        return {QStringLiteral("DETACH DATABASE")};
    case stDropIndex:
        return {QStringLiteral("DROP INDEX")};
    case stDropTable:
        return {QStringLiteral("DROP TABLE")};
    case stDropTrigger:
        return {QStringLiteral("DROP TRIGGER")};
    case stDropView:
        return {QStringLiteral("DROP VIEW")};
    case stEnd:
        return {QStringLiteral("END")};
    case stExplain:
        return {QStringLiteral("EXPLAIN")};
    case stInsert:
        return {QStringLiteral("INSERT")};
    case stPragma:
        return {QStringLiteral("PRAGMA")};
    case stReindex:
        return {QStringLiteral("REINDEX")};
    case stRelease:
        return {QStringLiteral("RELEASE")};
    case stReplace:
        return {QStringLiteral("REPLACE")};
    case stRollback:
        return {QStringLiteral("ROLLBACK")};
    case stSavepoint:
        return {QStringLiteral("SAVEPOINT")};
    case stSelect:
        return {QStringLiteral("SELECT")};
    case stUpdate:
        return {QStringLiteral("UPDATE")};
    case stVacuum:
        return {QStringLiteral("VACUUM")};
    default:
        return {};
    }
}

// Keywords whose text is not their kind's name.
QString SpecialKeyword(TSQLTokenType kind) {
    // These are words that KeywordText cannot derive from the kind's name, for example stAscending
    // → "ASC". A stValue candidate offers only NULL, because literal values have no fixed word.
    switch (kind) {
    case stAscending:
        return QStringLiteral("ASC");
    case stDescending:
        return QStringLiteral("DESC");
    case stComma:
        return QStringLiteral(",");
    case stDot:
        return QStringLiteral(".");
    case stLoadExtension:
        return QStringLiteral("LOAD_EXTENSION");
    case stValue:
        return QStringLiteral("NULL");
    default:
        return {};
    }
}

// These type names are offered whenever stFieldType is a candidate, each at priority 5 in the
// "type" category.
const QStringList& TypeWords() {
    static const QStringList words{"AUTOINC",
                                   "BIGINT",
                                   "BINARY",
                                   "BLOB",
                                   "BLOB_TEXT",
                                   "BOOL",
                                   "BOOLEAN",
                                   "CHAR",
                                   "CLOB",
                                   "CURRENCY",
                                   "DATE",
                                   "DATETEXT",
                                   "DATETIME",
                                   "DEC",
                                   "DECIMAL",
                                   "DOUBLE",
                                   "DOUBLE PRECISION",
                                   "FLOAT",
                                   "GRAPHIC",
                                   "GUID",
                                   "INT",
                                   "INT64",
                                   "INTEGER",
                                   "LARGEINT",
                                   "MEMO",
                                   "MONEY",
                                   "NCHAR",
                                   "NTEXT",
                                   "NUMBER",
                                   "NUMERIC",
                                   "NVARCHAR",
                                   "NVARCHAR2",
                                   "RAW",
                                   "REAL",
                                   "SMALLINT",
                                   "SMALLMONEY",
                                   "TEXT",
                                   "TIME",
                                   "TIMESTAMP",
                                   "TINYINT",
                                   "VARBINARY",
                                   "VARCHAR",
                                   "VARCHAR2",
                                   "WORD"};
    return words;
}

const QStringList& PragmaWords() {
    // clang-format off
    static const QStringList words{
        "auto_vacuum", "cache_size", "case_sensitive_like", "collation_list", "count_changes",
        "empty_result_callbacks", "encoding", "foreign_keys", "freelist_count",
        "full_column_names", "fullfsync", "journal_mode", "journal_size_limit",
        "legacy_file_format", "locking_mode", "max_page_count", "page_count", "page_size",
        "read_uncommitted", "recursive_triggers", "reverse_unordered_selects", "schema_version",
        "short_column_names", "synchronous", "temp_store", "temp_store_directory", "user_version"};
    // clang-format on
    return words;
}

// A fixed word is inserted as its own text. Because it has no database and an empty raw name,
// CodeCompletion inserts InsertText unchanged and never quotes it again.
void Add(TCompletionList& list, const QString& category, const QString& word, int priority) {
    list.Add({priority, category, word, word, QString(), QString()});
}

// A name of the connection: quoted by the rule for names the engine reports, once.
void AddName(TCompletionList& list, const TCompletionSnapshot& snapshot, const QString& category,
             int priority, const QString& database, const QString& rawName, bool qualify) {
    // The raw name is quoted only when it needs it: "order", a keyword, is quoted with the pair,
    // while t1 stays bare. With qualify, the quoted database and a dot go in front, for example
    // temp.t1. RawName and Database are stored so that CodeCompletion can rebuild the text with
    // the quote pair in use when it inserts.
    QString text = CompletionName(rawName, snapshot.QuotePair);
    if (qualify)
        text = CompletionName(database, snapshot.QuotePair) + QLatin1Char('.') + text;
    list.Add({priority, category, text, text, database, rawName, qualify});
}

bool IsMainDatabase(const QString& name) {
    // The comparison ignores case, so "MAIN" counts as the main database too.
    return name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
}

// The databases in the order the engine looks an unqualified name up: temp, main, the rest.
QStringList LookupOrder(const QStringList& databases) {
    // Example: ["main","aux","TEMP"] becomes ["TEMP","main","aux"]. The third pass adds whatever
    // is not already in the order, keeping the input order.
    QStringList order;
    for (const QString& name : databases)
        if (name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
            order << name;
    for (const QString& name : databases)
        if (IsMainDatabase(name))
            order << name;
    for (const QString& name : databases)
        if (!order.contains(name))
            order << name;
    return order;
}

// The database named by the last two tokens "db ." (unquoted), or nothing.
std::optional<QString> QualifyingDatabase(const TSQLTokenItemArray& tokens) {
    const qsizetype n = tokens.size();
    // After "aux ." this gives "aux" with any quotes removed. It is then compared, ignoring case,
    // with the snapshot's database names.
    if (n >= 2 && tokens[n - 2].FSQLToken == stDatabaseName && tokens[n - 1].FSQLToken == stDot)
        return UnQuoteIdentifier(tokens[n - 2].FValue);
    return std::nullopt;
}

void AddObjectNames(TCompletionList& list, const TCompletionContext& context,
                    const TCompletionSnapshot& snapshot, bool views) {
    // Without a schema in the snapshot there are no tables or views to offer.
    if (!snapshot.Schema)
        return;
    const QList<TCompletionObject>& objects =
        views ? snapshot.Schema->Views : snapshot.Schema->Tables;
    const QString& category = views ? CategoryView : CategoryTable;
    // Tables at priority 1 sort above views at 2, and both sort below database names at 0.
    const int priority = views ? 2 : 1;
    const std::optional<QString> database = QualifyingDatabase(context.Tokens);
    for (const TCompletionObject& object : objects) {
        // After "db.", only that database's objects are offered, and without a prefix because the
        // user has already written it.
        if (database) {
            if (object.Database.compare(*database, Qt::CaseInsensitive) == 0)
                AddName(list, snapshot, category, priority, object.Database, object.Name, false);
        } else {
            // With no qualifier, objects outside main get their database prefix, for example
            // temp.t1 or aux.t2. Objects in main are offered bare.
            AddName(list, snapshot, category, priority, object.Database, object.Name,
                    !IsMainDatabase(object.Database));
        }
    }
}

void AddDatabaseNames(TCompletionList& list, const TCompletionSnapshot& snapshot) {
    // Database names take priority 0 and so head the list.
    for (const QString& name : snapshot.Databases)
        AddName(list, snapshot, CategoryDatabase, 0, QString(), name, false);
}

void AddTableNames(TCompletionList& list, const TCompletionContext& context,
                   const TCompletionSnapshot& snapshot) {
    AddObjectNames(list, context, snapshot, false);
}

void AddViewNames(TCompletionList& list, const TCompletionContext& context,
                  const TCompletionSnapshot& snapshot) {
    AddObjectNames(list, context, snapshot, true);
}

void AddFieldNames(TCompletionList& list, const TCompletionContext& context,
                   const TCompletionSnapshot& snapshot, const TColumnReader& readColumns) {
    // With an empty reader, no columns can be read and no field names are added.
    if (!readColumns)
        return;
    // On the worker thread the reader records the target and throws. FromSource in AddItems
    // swallows that throw, so the other kinds still add their words.
    const std::optional<TFieldTarget> target = FindFieldTarget(context, snapshot);
    if (target)
        AddFieldEntries(list, *target, readColumns(*target), snapshot.QuotePair);
}

void AddSavepointNames(TCompletionList& list, const TCompletionSnapshot& snapshot) {
    // Savepoints are added at priority 4, each quoted as needed.
    for (const QString& name : snapshot.Savepoints)
        AddName(list, snapshot, CategorySavepoint, 4, QString(), name, false);
}

void AddCollations(TCompletionList& list, const TCompletionSnapshot& snapshot) {
    if (!snapshot.Schema)
        return;
    // Collations come from the schema built by MakeCompletionSchema and are added at the lowest
    // priority, 5.
    for (const QString& name : snapshot.Schema->Collations)
        AddName(list, snapshot, CategoryCollation, 5, QString(), name, false);
}

// Runs one source of names; a failing one adds nothing and leaves the others alone.
template <typename Source>
void FromSource(Source&& source) {
    // Any exception is caught, including the worker's deferral of column reads. Entries a source
    // added before it threw stay in the list.
    try {
        source();
    } catch (...) {
    }
}

const TCompletionObject* FindObject(const QList<TCompletionObject>& objects,
                                    const QString& database, const QString& name) {
    // Both database and name match without regard to case. The first matching object is returned.
    for (const TCompletionObject& object : objects)
        if (object.Database.compare(database, Qt::CaseInsensitive) == 0 &&
            object.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &object;
    return nullptr;
}

bool SameName(const QString& written1, const QString& written2) {
    // Quotes are removed before comparing, so a quoted form and a bare form of the same name,
    // differing only in case, count as the same name.
    return UnQuoteIdentifier(written1).compare(UnQuoteIdentifier(written2), Qt::CaseInsensitive) ==
           0;
}

// The database written before the token at index ("db . name"), or empty.
QString DatabaseBefore(const TSQLTokenItemArray& tokens, qsizetype index) {
    // This returns the database token's text as written, which may still be quoted. FromParts
    // receives it unchanged.
    if (index >= 2 && tokens[index - 1].FSQLToken == stDot &&
        tokens[index - 2].FSQLToken == stDatabaseName)
        return tokens[index - 2].FValue;
    return {};
}

} // namespace

QString KeywordText(TSQLTokenType Kind) {
    // For a name such as stIfNotExists: "st" is removed, a space goes before each later capital,
    // and every letter is raised, giving "IF NOT EXISTS". CURRENT_ names keep their form, because
    // splitting at each capital would put a space between every letter.
    QString name = SQLTokenTypeName(Kind);
    if (name.startsWith(QLatin1String("st")))
        name.remove(0, 2);
    if (name.startsWith(QLatin1String("CURRENT_")))
        return name;
    QString text;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (i > 0 && name[i].isUpper())
            text += QLatin1Char(' ');
        text += name[i].toUpper();
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The text around the caret

void GetEditorText(const QByteArray& Utf8Text, qsizetype CaretByte, QString& TextBefore,
                   QString& TextAfter) {
    // The caret is a byte offset into the UTF-8 text, clamped into range: -3 becomes 0. Because
    // TextBefore is decoded from the bytes before the caret, its length is the caret's position in
    // UTF-16 units.
    const qsizetype caret = std::clamp<qsizetype>(CaretByte, 0, Utf8Text.size());
    TextBefore = QString::fromUtf8(Utf8Text.constData(), caret);
    TextAfter = QString::fromUtf8(Utf8Text.constData() + caret, Utf8Text.size() - caret);
}

// FStarts holds known statement start offsets in FText in ascending order. At least one start is
// always kept, and the lookup below needs the first start to be at or before the caret.
void TStatementLocator::Locate(const QString& Text, qsizetype Caret, QString& TextBefore,
                               QString& TextAfter) {
    // Statement starts up to the first changed character were found in the same text.
    const auto* oldBegin = FText.utf16();
    const auto* newBegin = Text.utf16();
    const qsizetype shorter = std::min(FText.size(), Text.size());
    // This is the length of the common prefix of the old and new text. Starts beyond it may have
    // moved and are dropped, then rediscovered from the last start that survived. For example,
    // with starts {0,10,25} and the first change at 12, only {0,10} are kept.
    const qsizetype common = std::mismatch(oldBegin, oldBegin + shorter, newBegin).first - oldBegin;
    FText = Text;
    while (FStarts.size() > 1 && FStarts.back() > common)
        FStarts.pop_back();

    const qsizetype n = Text.size();
    const qsizetype caret = std::clamp<qsizetype>(Caret, 0, n);
    // upper_bound minus one gives the last start at or before the caret. With starts {0,10,25} and
    // caret 12, index is 1 and the statement runs from 10 to 25. A caret exactly on a start
    // belongs to the statement that begins there.
    auto known = std::upper_bound(FStarts.begin(), FStarts.end(), caret);
    const std::size_t index = std::size_t(known - FStarts.begin()) - 1;
    qsizetype start = FStarts[index];
    qsizetype end;
    if (index + 1 < FStarts.size()) {
        end = FStarts[index + 1]; // already known to end after the caret
    } else {
        // The text is scanned forward from the last known start, and each statement end found is
        // recorded as a new start. Scanning stops once an end lies beyond the caret. A negative
        // result from StatementEnd means no further end, so the statement runs to the end of the
        // text.
        for (;;) {
            const qsizetype next = StatementEnd(Text, start);
            if (next < 0) {
                end = n;
                break;
            }
            FStarts.push_back(next);
            if (next > caret) {
                end = next;
                break;
            }
            start = next;
        }
    }
    // Both parts are cut to the statement around the caret, so the other statements never reach
    // the tokenizer.
    TextBefore = Text.mid(start, caret - start);
    TextAfter = Text.mid(caret, end - caret);
}

void SeparateStatements(QString& TextBefore, QString& TextAfter) {
    // A fresh locator starts with no cached starts, so each call scans from the start of the text.
    TStatementLocator locator;
    const QString text = TextBefore + TextAfter;
    locator.Locate(text, TextBefore.size(), TextBefore, TextAfter);
}

QString CurrentInputWord(const QString& TextBefore) {
    qsizetype i = TextBefore.size();
    // The scan goes back over letters, digits and underscores: "select ab" gives "ab", and "t1."
    // gives "".
    while (i > 0 && (TextBefore[i - 1].isLetterOrNumber() || TextBefore[i - 1] == u'_'))
        --i;
    return TextBefore.mid(i);
}

void GetTokens(const QString& Text, TSQLTokenItemArray& Tokens) {
    Tokens.clear();
    // Each token is copied as its kind, its section and its text. Later code looks only at these
    // copies.
    const std::shared_ptr<const TSQLParser> parser = GetParser(Text);
    Tokens.reserve(parser->TokenCount());
    for (int i = 0; i < parser->TokenCount(); ++i) {
        const TSQLToken* token = parser->Tokens(i);
        Tokens.append({token->SQLToken(), token->Section(), token->Value()});
    }
}

bool CheckTokens(const TSQLTokenItemArray& Tokens, TSQLTokenType First, TSQLTokenType Section,
                 TSQLTokenTypes& Candidates, const TSQLTokenTypes& Give,
                 const std::vector<TSQLTokenType>& LastKinds) {
    const qsizetype n = Tokens.size();
    // A rule needs more tokens than its tail has kinds. An empty token list never matches.
    if (n == 0 || qsizetype(LastKinds.size()) > n)
        return false;
    // stUnknown in First or Section matches anything. Otherwise the first token's kind and the
    // last token's section must equal them.
    if (First != stUnknown && Tokens.front().FSQLToken != First)
        return false;
    if (Section != stUnknown && Tokens.back().FSection != Section)
        return false;
    const qsizetype from = n - qsizetype(LastKinds.size());
    for (std::size_t i = 0; i < LastKinds.size(); ++i)
        if (Tokens[from + qsizetype(i)].FSQLToken != LastKinds[i])
            return false;
    // Candidates are written only when the rule matches, so a failed rule leaves them as they
    // were.
    Candidates = Give;
    return true;
}

void FindCandidates(const TSQLTokenItemArray& Tokens, TSQLTokenTypes& Candidates) {
    // Before the first token, only statement-opening kinds are offered.
    if (Tokens.isEmpty()) {
        Candidates = StatementStartKinds();
        return;
    }
    Candidates = TSQLTokenTypes();
    // Every kind is included as the fallback. The first rule that matches replaces it, so the
    // order of the rules decides, and text that no rule covers offers every kind.
    for (int kind = 0; kind < SQLTokenTypeCount; ++kind)
        Candidates.Include(TSQLTokenType(kind));
    for (const TCompletionRule& rule : CompletionRules())
        if (CheckTokens(Tokens, rule.First, rule.Section, Candidates, rule.Give, rule.Last))
            return;
}

void GetExpectedTokens(TCompletionContext& Context) {
    // With nothing before the caret there is no word being typed.
    if (Context.TextBefore.isEmpty())
        Context.CurrentInput.clear();
    GetTokens(Context.TextBefore, Context.Tokens);
    // The word being typed is not a token to complete after.
    if (!Context.CurrentInput.isEmpty() && !Context.Tokens.isEmpty())
        Context.Tokens.removeLast();
    FindCandidates(Context.Tokens, Context.Candidates);
    // A lone ";" is not kept as the word to filter by. It is cleared only after the candidates
    // have been found.
    if (Context.CurrentInput == QLatin1String(";"))
        Context.CurrentInput.clear();
}

std::optional<TFieldTarget> FindFieldTarget(const TCompletionContext& Context,
                                            const TCompletionSnapshot& Snapshot) {
    const TSQLTokenItemArray& tokens = Context.Tokens;
    if (tokens.isEmpty() || !Snapshot.Schema)
        return std::nullopt;
    // The first token's kind tells which statement the caret is in.
    const TSQLTokenType command = tokens.front().FSQLToken;

    // In CREATE TABLE, columns are offered only in the column list of REFERENCES.
    if (command == stCreateTable) {
        // The tokens are walked backwards: ")" lowers the depth and "(" raises it, so depth 1
        // means inside the parenthesis that is still open. "CREATE TABLE t (a INT REFERENCES p ("
        // stops at REFERENCES. "CREATE TABLE t (a INT, b" reaches the CREATE TABLE token and stops
        // there, which offers no columns.
        int depth = 0;
        TSQLTokenType stop = stUnknown;
        for (qsizetype i = tokens.size() - 1; i >= 0; --i) {
            const TSQLTokenType kind = tokens[i].FSQLToken;
            if (kind == stCloseParen)
                --depth;
            else if (kind == stOpenParen)
                ++depth;
            else if (depth == 1 && (kind == stConstraint || kind == stCreateTable ||
                                    kind == stReferences || kind == stUnique)) {
                stop = kind;
                break;
            }
        }
        if (stop != stReferences)
            return std::nullopt;
    }

    // The nearest table or parent table name before the caret becomes the object whose columns are
    // offered.
    qsizetype at = tokens.size() - 1;
    while (at >= 0 && tokens[at].FSQLToken != stTableName &&
           tokens[at].FSQLToken != stParentTableName)
        --at;
    if (at < 0)
        return std::nullopt;
    QString table = tokens[at].FValue;
    QString database = DatabaseBefore(tokens, at);

    // In a SELECT the name may be an alias that the FROM clause (perhaps after the caret)
    // gives a table.
    if (command == stSelect && database.isEmpty()) {
        // The whole statement is tokenized again, so a FROM clause after the caret is seen too.
        // When no word is being typed, "x" is put in at the caret so that a name stands there.
        TSQLTokenItemArray whole;
        GetTokens(Context.TextBefore +
                      (Context.CurrentInput.isEmpty() ? QStringLiteral("x") : QString()) +
                      Context.TextAfter,
                  whole);
        for (qsizetype i = 1; i < whole.size(); ++i) {
            if (whole[i].FSQLToken != stTableAlias || whole[i].FSection != stFrom ||
                !SameName(whole[i].FValue, table))
                continue;
            qsizetype before = i - 1;
            // For "select a.| from t1 as a", the alias a is found in the FROM section, AS is
            // stepped over, and t1 replaces a. Only the first alias with that name is considered.
            // If no table name comes before it, the name stays as it was.
            if (before > 0 && whole[before].FSQLToken == stAs)
                --before;
            if (whole[before].FSQLToken == stTableName) {
                table = whole[before].FValue;
                database = DatabaseBefore(whole, before);
            }
            break;
        }
    }

    const TObjectName name = TObjectName::FromParts(database, table);
    // With no database written, the lookup follows the engine's order: temp, then main, then the
    // rest. In each database a table is looked for before a view, so a temp table t hides main.t.
    const QStringList databases =
        name.Database.isEmpty() ? LookupOrder(Snapshot.Databases) : QStringList{name.Database};
    for (const QString& db : databases) {
        if (const TCompletionObject* object = FindObject(Snapshot.Schema->Tables, db, name.Name))
            return TFieldTarget{object->Database, object->Name, false};
        if (const TCompletionObject* object = FindObject(Snapshot.Schema->Views, db, name.Name))
            return TFieldTarget{object->Database, object->Name, true};
    }
    return std::nullopt;
}

QString CompletionName(const QString& RawName, const QString& QuotePair) {
    // "my table" or a keyword such as "select" gets quoted with the pair. A plain identifier that
    // is not a keyword is returned as it is.
    if (IsValidIdentifier(RawName) && !IsSQLKeyword(RawName))
        return RawName;
    return QuoteRawIdentifier(RawName, QuotePair);
}

namespace {

bool IsNameChar(QChar c) {
    // Surrogate halves count as name characters, so a character outside the basic plane stays
    // inside the name.
    return c.isLetterOrNumber() || c == u'_' || c.isSurrogate();
}

// The character that closes a quoted name opened by c, or none.
QChar ClosingQuote(QChar c) {
    // Single quotes are not included: they open strings, not names.
    switch (c.unicode()) {
    case u'"':
        return u'"';
    case u'`':
        return u'`';
    case u'[':
        return u']';
    default:
        return QChar();
    }
}

// The opening quote of a quoted name still open at the end of the line, or -1. Strings and
// comments are skipped, so a quote inside them opens nothing.
qsizetype OpenQuotePosition(const QString& line) {
    // Traces: `select "a b` gives 7. `select "a""b` gives 7, because the doubled quote stays
    // inside the name. `'x"y'` gives -1, because the quote is inside a string. `-- "x` gives -1.
    // With brackets, "[a]]" closes at the first "]".
    qsizetype open = -1;
    QChar closing;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (open >= 0) {
            if (c != closing)
                continue;
            // A doubled closing quote inside "..." or `...` is part of the name.
            if (closing != u']' && i + 1 < n && line.at(i + 1) == closing) {
                ++i;
                continue;
            }
            open = -1;
        } else if (c == u'\'') {
            // A string: to its end (a doubled quote stays inside); open to the line's end.
            for (++i; i < n; ++i) {
                if (line.at(i) != u'\'')
                    continue;
                if (i + 1 < n && line.at(i + 1) == u'\'')
                    ++i;
                else
                    break;
            }
        } else if (c == u'-' && i + 1 < n && line.at(i + 1) == u'-') {
            // A comment runs to the end of the line, so nothing after "--" can open a name.
            return -1;
        } else if (!ClosingQuote(c).isNull()) {
            open = i;
            closing = ClosingQuote(c);
        }
    }
    return open;
}

} // namespace

const QStringList& CompletionCategories() {
    // The list holds the category constants used in this file, in a fixed order.
    static const QStringList categories{CategoryDatabase, CategoryTable,     CategoryView,
                                        CategoryField,    CategorySavepoint, CategoryCollation,
                                        CategoryCommand,  CategoryKeyword,   CategoryType,
                                        CategoryPragma,   CategoryEntryPoint};
    return categories;
}

qsizetype TypedNameStart(const QString& LineBefore) {
    // Inside an open quoted name, the name starts at its opening quote, so the quote is replaced
    // as well.
    if (const qsizetype open = OpenQuotePosition(LineBefore); open >= 0)
        return open;
    // Otherwise the scan goes back over name characters: "select foo" gives 7.
    qsizetype start = LineBefore.size();
    while (start > 0 && IsNameChar(LineBefore.at(start - 1)))
        --start;
    return start;
}

QString TypedName(const QString& LineBefore) {
    const qsizetype start = TypedNameStart(LineBefore);
    const QChar closing = start < LineBefore.size() ? ClosingQuote(LineBefore.at(start)) : QChar();
    // An unquoted name is returned as typed.
    if (closing.isNull())
        return LineBefore.mid(start);
    // The opening quote is dropped: `"my ""x` gives `my "x`, and `[a` gives `a`. Inside brackets
    // there is no doubling to undo.
    QString typed = LineBefore.mid(start + 1);
    // A doubled quote inside the name stands for one.
    if (closing != u']')
        typed.replace(QString(2, closing), QString(closing));
    return typed;
}

TCompletionEdit CodeCompletion(const QString& LineBefore, const QString& LineAfter,
                               const TCompletionEntry& Entry, const QString& QuotePair) {
    TCompletionEdit edit;
    edit.Start = TypedNameStart(LineBefore);
    // When the caret sits just before the closing quote that matches the open one, as in `"ab|"`,
    // After is set to 1, covering that quote.
    if (edit.Start < LineBefore.size()) {
        const QChar closing = ClosingQuote(LineBefore.at(edit.Start));
        if (!closing.isNull() && LineAfter.startsWith(closing))
            edit.After = 1;
    }
    // Fixed words have no raw name and are inserted as their text.
    if (Entry.RawName.isEmpty()) {
        edit.Text = Entry.InsertText;
        return edit;
    }
    // Names are quoted again with the QuotePair passed in, not the one stored when the entry was
    // built. A qualified entry gets its database put back in front.
    edit.Text = CompletionName(Entry.RawName, QuotePair);
    if (Entry.Qualified)
        edit.Text = CompletionName(Entry.Database, QuotePair) + QLatin1Char('.') + edit.Text;
    return edit;
}

void AddFieldEntries(TCompletionList& List, const TFieldTarget& Target, const QStringList& Columns,
                     const QString& QuotePair) {
    for (const QString& column : Columns) {
        // Columns take priority 3, which places them after tables and views but before savepoints.
        // RawName keeps the unquoted column name.
        const QString text = CompletionName(column, QuotePair);
        List.Add({3, CategoryField, text, text, Target.Database, column});
    }
}

void AddItems(TCompletionList& List, const TCompletionContext& Context,
              const TCompletionSnapshot& Snapshot, const TColumnReader& ReadColumns) {
    bool fieldsAdded = false;
    // Kinds are visited in numeric order. Duplicate words from different kinds collapse into one
    // entry in the list.
    for (int k = 0; k < SQLTokenTypeCount; ++k) {
        const auto kind = TSQLTokenType(k);
        if (!Context.Candidates.Contains(kind))
            continue;
        for (const QString& command : CommandWords(kind))
            Add(List, CategoryCommand, command, 5);
        if (KeywordKinds().Contains(kind))
            Add(List, CategoryKeyword, KeywordText(kind), 5);
        if (const QString special = SpecialKeyword(kind); !special.isEmpty())
            Add(List, CategoryKeyword, special, 5);
        switch (kind) {
        case stAllFields:
            // "*" is offered as a field, so it sorts with the field names.
            Add(List, CategoryField, QStringLiteral("*"), 5);
            break;
        case stEntryPoint:
            Add(List, CategoryEntryPoint, QStringLiteral("'sqlite3_extension_init'"), 5);
            break;
        case stFieldType:
            for (const QString& word : TypeWords())
                Add(List, CategoryType, word, 5);
            break;
        case stPragmaName:
            for (const QString& word : PragmaWords())
                Add(List, CategoryPragma, word, 5);
            break;
        case stDatabaseName:
            FromSource([&] { AddDatabaseNames(List, Snapshot); });
            break;
        case stTableName:
        case stParentTableName:
            FromSource([&] { AddTableNames(List, Context, Snapshot); });
            break;
        case stViewName:
            FromSource([&] { AddViewNames(List, Context, Snapshot); });
            break;
        case stFieldName:
        case stChildFieldName:
        case stParentFieldName:
            // One object's columns whichever of the kinds asks first.
            if (!fieldsAdded)
                FromSource([&] { AddFieldNames(List, Context, Snapshot, ReadColumns); });
            fieldsAdded = true;
            break;
        case stSavepointName:
            FromSource([&] { AddSavepointNames(List, Snapshot); });
            break;
        case stCollateOption:
            FromSource([&] { AddCollations(List, Snapshot); });
            break;
        default:
            // Conflict and the kinds of values, literals, aliases and the other punctuation
            // offer nothing: an empty word would only insert nothing.
            break;
        }
    }
}

TCompletionList DoOnCompletionProposal(const QString& TextBefore, const QString& TextAfter,
                                       QString& CurrentInput, const TCompletionSnapshot& Snapshot,
                                       const TColumnReader& ReadColumns) {
    // This is the synchronous path. It uses a fresh statement locator on every call. CurrentInput
    // goes in and out: it receives the word left after GetExpectedTokens, which is empty when the
    // text before is empty or the input was ";".
    TCompletionList list;
    TCompletionContext context;
    context.TextBefore = TextBefore;
    context.TextAfter = TextAfter;
    SeparateStatements(context.TextBefore, context.TextAfter);
    context.CurrentInput = CurrentInput;
    GetExpectedTokens(context);
    AddItems(list, context, Snapshot, ReadColumns);
    CurrentInput = context.CurrentInput;
    return list;
}

// ---------------------------------------------------------------------------------------------
// Reading the connection on the user-interface thread

namespace {

struct TStatement {
    // Handle owns the prepared statement and is finalized in the destructor.
    sqlite3_stmt* Handle = nullptr;
    TStatement(sqlite3* db, const QString& sql) {
        // The SQL is passed as UTF-16 with length -1, so it is read up to its terminator.
        const int rc = SQLite3Driver->sqlite3_prepare16_v2(db, sql.utf16(), -1, &Handle, nullptr);
        // The engine reports success with a null handle when the text holds no statement. That
        // case is treated as a failure, and a partly prepared handle is finalized before the
        // throw.
        if (rc != SQLITE_OK || Handle == nullptr) {
            if (Handle)
                SQLite3Driver->sqlite3_finalize(Handle);
            Handle = nullptr;
            throw std::runtime_error("completion: statement failed");
        }
    }
    ~TStatement() {
        if (Handle)
            SQLite3Driver->sqlite3_finalize(Handle);
    }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
};

QString ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text =
        static_cast<const char16_t*>(SQLite3Driver->sqlite3_column_text16(stmt, column));
    // A null column value reads as a null QString.
    return text ? QString::fromUtf16(text) : QString();
}

// One column of every row of a statement, read at once or not at all.
QStringList ReadColumn(sqlite3* db, const QString& sql, int column) {
    // Rows are gathered until SQLITE_DONE. Any other result, such as a busy lock, throws and
    // discards the rows read so far.
    TStatement statement(db, sql);
    QStringList values;
    for (;;) {
        const int rc = SQLite3Driver->sqlite3_step(statement.Handle);
        if (rc == SQLITE_DONE)
            return values;
        if (rc != SQLITE_ROW)
            throw std::runtime_error("completion: read failed");
        values << ColumnText(statement.Handle, column);
    }
}

// The engine does not wait for another process's lock while one lives: a request answers at
// once, without the names it could not read.
class TNoBusyWait {
public:
    // The current busy timeout is saved and set to 0 for the object's lifetime, then restored in
    // the destructor. A locked database makes the read throw at once, and callers inside
    // FromSource then add nothing.
    explicit TNoBusyWait(TQNSQLiteDatabase* database)
        : FDatabase(database), FSaved(database->BusyTimeout()) {
        FDatabase->SetBusyTimeout(0);
    }
    ~TNoBusyWait() { FDatabase->SetBusyTimeout(FSaved); }
    TNoBusyWait(const TNoBusyWait&) = delete;
    TNoBusyWait& operator=(const TNoBusyWait&) = delete;

private:
    TQNSQLiteDatabase* FDatabase;
    int FSaved;
};

sqlite3* ConnectedHandle(TQNSQLiteDatabase* database) {
    // This throws instead of returning null, so callers inside FromSource just add nothing.
    if (database == nullptr || database->Handle() == nullptr)
        throw std::runtime_error("completion: not connected");
    return database->Handle();
}

} // namespace

std::shared_ptr<const TCompletionSchema> MakeCompletionSchema(TQNSQLiteMetadata* Metadata) {
    auto schema = std::make_shared<TCompletionSchema>();
    // A null model gives an empty schema.
    if (Metadata == nullptr)
        return schema;
    // The model's change count is stored so that Snapshot can tell when this copy is out of date.
    schema->ModelChangeCount = Metadata->ChangeCount();
    // "aux.t1" becomes {aux, t1}. A name with no database part is placed in main, so that
    // FindObject and IsMainDatabase can compare databases.
    auto objectOf = [](const QString& modelName) {
        const TObjectName name = TObjectName::FromText(modelName);
        return TCompletionObject{name.Database.isEmpty() ? QStringLiteral("main") : name.Database,
                                 name.Name};
    };
    schema->Tables.reserve(Metadata->TableCount());
    for (int i = 0; i < Metadata->TableCount(); ++i) {
        TBaseTableInfo* table = Metadata->Tables(i);
        const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(table);
        // System tables and the shadow tables of SQLite tables are never offered.
        if (table->IsSystemTable() || (sqliteTable && sqliteTable->IsShadow()))
            continue;
        schema->Tables.append(objectOf(table->GetName()));
    }
    for (int i = 0; i < Metadata->ViewCount(); ++i)
        schema->Views.append(objectOf(Metadata->Views(i)->GetName()));
    // The connection's collations; the list needs no lock on the file.
    FromSource([&] {
        TQNSQLiteDatabase* database = Metadata->GetDatabase();
        sqlite3* db = ConnectedHandle(database);
        TQNSQLiteDatabase::TProfileSuspension quiet(database);
        schema->Collations = ReadColumn(db, QStringLiteral("pragma collation_list"), 1);
    });
    return schema;
}

void AddConnectionNames(TQNSQLiteDatabase* Database, TCompletionSnapshot& Snapshot) {
    // Without an open connection the snapshot keeps its databases and savepoints unchanged.
    if (Database == nullptr || Database->Handle() == nullptr)
        return;
    const QStringList tracked = Database->TrackedDatabaseNames();
    Snapshot.Databases.clear();
    // main and temp always come first, once each. Tracked names equal to them, ignoring case, are
    // skipped.
    Snapshot.Databases << QStringLiteral("main") << QStringLiteral("temp");
    for (const QString& name : tracked)
        if (!IsMainDatabase(name) && name.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
            Snapshot.Databases << name;
    Snapshot.Savepoints.clear();
    // Savepoints are listed in the connection's own order.
    for (int i = 0; i < Database->GetSavepointCount(); ++i)
        Snapshot.Savepoints << Database->GetSavepoint(i);
}

QStringList TCompletionColumnCache::Columns(TQNSQLiteDatabase* Database,
                                            const TFieldTarget& Target) {
    sqlite3* db = ConnectedHandle(Database);
    // When the connection changes, all cached columns are dropped, because they belong to another
    // file.
    if (FConnection.data() != Database) {
        FDatabases.clear();
        FConnection = Database;
    }
    TQNSQLiteDatabase::TProfileSuspension quiet(Database);
    TNoBusyWait noWait(Database);
    // schema_version is read on every call and changes when the database's schema changes. When it
    // differs from the cached number, that database's columns are dropped and read again. A
    // missing row gives 0.
    const QStringList version =
        ReadColumn(db,
                   QStringLiteral("pragma ") + QuoteRawIdentifier(Target.Database) +
                       QStringLiteral(".schema_version"),
                   0);
    // Database and table keys are upper-cased, so cache lookups ignore case.
    TDatabaseColumns& columns = FDatabases[Target.Database.toUpper()];
    const qint64 current = version.value(0).toLongLong();
    if (columns.SchemaVersion != current) {
        columns.Columns.clear();
        columns.SchemaVersion = current;
    }
    const QString key = Target.Name.toUpper();
    if (auto found = columns.Columns.constFind(key); found != columns.Columns.cend())
        return found.value();

    // The counter goes up only when columns are actually read, not on cache hits.
    ++FReadCount;
    // The statement is only prepared, never stepped. Column names come from the prepared
    // statement, so no row of the table is read.
    TStatement statement(db, QStringLiteral("select * from ") +
                                 TObjectName(Target.Database, Target.Name).Quoted());
    QStringList names;
    const int count = SQLite3Driver->sqlite3_column_count(statement.Handle);
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf16(static_cast<const char16_t*>(
            SQLite3Driver->sqlite3_column_name16(statement.Handle, i)));
    columns.Columns.insert(key, names);
    return names;
}

void TCompletionColumnCache::Clear() {
    // The next Columns call starts with an empty cache.
    FDatabases.clear();
    FConnection.clear();
}

// ---------------------------------------------------------------------------------------------
// The worker

struct TCodeCompletion::TJob {
    // Generation is the value Request gave, which Deliver compares with the newest request. Caret
    // is a byte offset into Text, which is UTF-8.
    quint64 Generation = 0;
    QByteArray Text;
    qsizetype Caret = 0;
    QString CurrentInput;
    TCompletionSnapshot Snapshot;
};

struct TCodeCompletion::TAnswer {
    quint64 Generation = 0;
    QString CurrentInput;
    TCompletionList List;
    // This is set when a field target was found but its columns were not read.
    std::optional<TFieldTarget> MissingColumns; // read on the user-interface thread
};

// One thread that works on the newest request only: a request that arrives while another is
// being worked on replaces any that waits.
class TCodeCompletion::TWorker {
public:
    // The thread starts in the initializer and calls Deliver on Owner through queued invocations.
    explicit TWorker(TCodeCompletion* Owner) : FOwner(Owner), FThread([this] { Run(); }) {}
    // Stop is set under the lock and the thread is woken and joined. A job still waiting is
    // dropped, because Run checks FStop before it looks at FPending.
    ~TWorker() {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // The new job replaces one that is still waiting. A job already in Work runs to its end.
    void Post(TJob Job) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FPending = std::move(Job);
        }
        FWake.notify_one();
    }

private:
    void Run() {
        for (;;) {
            TJob job;
            {
                std::unique_lock<std::mutex> lock(FLock);
                // The lock is held only while a job is taken, so Post never waits for Work.
                FWake.wait(lock, [this] { return FStop || FPending.has_value(); });
                if (FStop)
                    return;
                job = std::move(*FPending);
                FPending.reset();
            }
            // Answers are posted even when a newer request exists, and Deliver discards them by
            // generation. The queued call runs Deliver on the owner's thread.
            auto answer = Work(job);
            TCodeCompletion* owner = FOwner;
            QMetaObject::invokeMethod(
                owner, [owner, answer] { owner->Deliver(answer); }, Qt::QueuedConnection);
        }
    }

    // The steps follow DoOnCompletionProposal, with two differences: the locator here keeps its
    // cached statement starts between jobs, and columns are deferred.
    std::shared_ptr<TAnswer> Work(const TJob& job) {
        auto answer = std::make_shared<TAnswer>();
        answer->Generation = job.Generation;
        try {
            TCompletionContext context;
            GetEditorText(job.Text, job.Caret, context.TextBefore, context.TextAfter);
            const qsizetype caret = context.TextBefore.size();
            FLocator.Locate(context.TextBefore + context.TextAfter, caret, context.TextBefore,
                            context.TextAfter);
            context.CurrentInput = job.CurrentInput;
            GetExpectedTokens(context);
            // Columns cannot be read here: the target goes back to the caller's thread.
            struct TDeferred {};
            AddItems(answer->List, context, job.Snapshot,
                     [&answer](const TFieldTarget& target) -> QStringList {
                         answer->MissingColumns = target;
                         throw TDeferred{};
                     });
            answer->CurrentInput = context.CurrentInput;
        } catch (...) {
            // Any other failure gives an empty list. The answer's CurrentInput is then left empty.
            answer->List = TCompletionList();
        }
        return answer;
    }

    TCodeCompletion* FOwner;
    std::mutex FLock;
    std::condition_variable FWake;
    std::optional<TJob> FPending;
    bool FStop = false;
    TStatementLocator FLocator; // used by the thread only
    std::thread FThread;        // last: starts once everything else is built
};

TCodeCompletion::TCodeCompletion(QObject* Parent)
    : QObject(Parent), FWorker(std::make_unique<TWorker>(this)) {
    // This registration lets the list travel through queued signal connections.
    qRegisterMetaType<TCompletionList>();
}

TCodeCompletion::~TCodeCompletion() {
    FWorker.reset(); // joins: nothing is posted to this object afterwards
}

// Entries whose Model reads as null are dropped first. An entry's schema is rebuilt when the
// model's change count differs from the stored one. During a batch an existing copy is kept as it
// is, but when there is none yet one is built. Databases and savepoints are read again on every
// call.
TCompletionSnapshot TCodeCompletion::Snapshot(TQNSQLiteMetadata* Metadata) {
    TCompletionSnapshot snapshot;
    snapshot.QuotePair = Quotes();
    if (Metadata == nullptr)
        return snapshot;
    for (auto it = FSchemas.begin(); it != FSchemas.end();)
        it = it.value().Model.isNull() ? FSchemas.erase(it) : std::next(it);
    TSchemaEntry& entry = FSchemas[Metadata];
    const bool current = !entry.Model.isNull() && entry.Schema &&
                         entry.Schema->ModelChangeCount == Metadata->ChangeCount();
    // During a batch nothing runs on the connection: an older copy of the names serves.
    if (!current && !(FBatchRunning && entry.Schema)) {
        entry.Model = Metadata;
        entry.Schema = MakeCompletionSchema(Metadata);
    }
    snapshot.Schema = entry.Schema;
    FromSource([&] { AddConnectionNames(Metadata->GetDatabase(), snapshot); });
    return snapshot;
}

quint64 TCodeCompletion::Request(const QByteArray& Utf8Text, qsizetype CaretByte,
                                 const QString& CurrentInput, TQNSQLiteMetadata* Metadata) {
    TJob job;
    // Each request gets a higher generation. Answers to earlier requests are dropped on arrival.
    job.Generation = ++FGeneration;
    job.Text = Utf8Text;
    job.Caret = CaretByte;
    job.CurrentInput = CurrentInput;
    job.Snapshot = Snapshot(Metadata);
    // The model is remembered so that Deliver can read columns from its connection later.
    FMetadata = Metadata;
    FWorker->Post(std::move(job));
    return FGeneration;
}

void TCodeCompletion::Deliver(const std::shared_ptr<TAnswer>& Answer) {
    // Deliver runs on the owner's thread.
    if (Answer->Generation != FGeneration)
        return; // overtaken by a newer request
    // Columns are read here, on the connection's thread, through the cache. During a batch, or
    // when the model is gone, they are left out. Any failure leaves the list without columns, and
    // it is still emitted.
    if (Answer->MissingColumns && !FBatchRunning && !FMetadata.isNull())
        FromSource([&] {
            const QStringList columns =
                FColumns.Columns(FMetadata->GetDatabase(), *Answer->MissingColumns);
            AddFieldEntries(Answer->List, *Answer->MissingColumns, columns, Quotes());
        });
    Q_EMIT Proposal(Answer->Generation, Answer->CurrentInput, Answer->List);
}
