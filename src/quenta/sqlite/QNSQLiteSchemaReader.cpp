// The schema reader of the SQLite connection. Object names are looked up as bound values with
// "=" and COLLATE NOCASE, so "_" and "%" in a name are plain characters; names read from the
// file are quoted as raw names.

#include "quenta/sqlite/QNSQLiteSchemaReader.h"

#include "platform/db/FieldDefs.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteData.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

const QStringList& RowIDAliases() {
    static const QStringList aliases{QStringLiteral("rowid"), QStringLiteral("_rowid_"),
                                     QStringLiteral("oid")};
    return aliases;
}

bool IsMain(const QString& databaseName) {
    // Asked for every listed name: the plain name, in any ASCII case, is told without parsing.
    static constexpr char16_t plain[] = u"main";
    if (databaseName.size() == 4 &&
        std::equal(databaseName.cbegin(), databaseName.cend(), plain, [](QChar c, char16_t m) {
            const char16_t u = c.unicode();
            return (u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u) == m;
        }))
        return true;
    return databaseName.isEmpty() || SameObject(databaseName, QStringLiteral("main"));
}

bool IsTemp(const QString& databaseName) {
    // Asked for every schema question: a plain name is compared without parsing it.
    static const QLatin1String temp("temp");
    if (databaseName.compare(temp, Qt::CaseInsensitive) == 0)
        return true;
    for (const QChar c : databaseName)
        if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`') ||
            c == QLatin1Char('\'') || c == QLatin1Char('.'))
            return SameObject(databaseName, temp);
    return false;
}

// A name read from the file, qualified by its database when asked.
QString QualifiedRawName(const QString& databaseName, const QString& name, bool qualify) {
    const QString object = QuoteRawIdentifierIfNeeded(name);
    if (!qualify || IsMain(databaseName))
        return object;
    return QuoteRawIdentifierIfNeeded(databaseName) + QLatin1Char('.') + object;
}

// The suffixes of the shadow tables each virtual-table module keeps beside its table.
struct ShadowSuffixes {
    const char* module;
    QStringList suffixes;
};

const std::vector<ShadowSuffixes>& ShadowTables() {
    static const std::vector<ShadowSuffixes> table{
        {"fts3", {"_content", "_segdir", "_segments"}},
        {"fts4", {"_content", "_segdir", "_segments", "_stat", "_docsize"}},
        {"fts5", {"_data", "_idx", "_content", "_docsize", "_config"}},
        {"rtree", {"_node", "_rowid", "_parent"}},
    };
    return table;
}

// The module of the virtual table a shadow table name belongs to, given a lookup of virtual
// tables' modules by name; empty when the name is no shadow table.
template <typename ModuleOf>
QString ShadowOwnerModule(const QString& name, ModuleOf moduleOf, bool fullText) {
    for (const ShadowSuffixes& entry : ShadowTables()) {
        const bool isFullText = QLatin1String(entry.module) != QLatin1String("rtree");
        if (isFullText != fullText)
            continue;
        for (const QString& suffix : entry.suffixes)
            if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive)) {
                const QString module = moduleOf(name.left(name.size() - suffix.size()));
                if (module.compare(QLatin1String(entry.module), Qt::CaseInsensitive) == 0)
                    return module;
            }
    }
    return QString();
}

struct TableInfoRow {
    QString name;
    QString type;
    int pk = 0;
    bool notNull = false;
    QString defaultValue;
};

} // namespace

// --- helpers ---

QString TQNSQLiteSchemaReader::SchemaTable(const QString& DatabaseName) const {
    if (IsTemp(DatabaseName))
        return QStringLiteral("sqlite_temp_master");
    if (DatabaseName.isEmpty())
        return QStringLiteral("sqlite_master");
    return QuoteRawIdentifier(DatabaseName) + QStringLiteral(".sqlite_master");
}

QString TQNSQLiteSchemaReader::TablePragma(const QString& Name, const QString& TableName) {
    QString db, table;
    ParseObject(TableName, db, table);
    QString sql = QStringLiteral("pragma ");
    if (!db.isEmpty())
        sql += QuoteRawIdentifier(db) + QLatin1Char('.');
    return sql + Name + QLatin1Char('(') + QuoteRawIdentifier(table) + QLatin1Char(')');
}

QStringList TQNSQLiteSchemaReader::BoundValues(const QString& SQL, const QStringList& Values) {
    QStringList result;
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    FHost.InternalPrepare(SQL, stmt);
    if (stmt == nullptr)
        return result;
    for (int i = 0; i < Values.size(); ++i)
        drv.sqlite3_bind_text16(stmt, i + 1, Values[i].utf16(), int(Values[i].size() * 2),
                                SQLITE_TRANSIENT);
    int rc;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW)
        result << FHost.ColumnText(stmt, 0);
    drv.sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        FHost.SQLiteCheck(rc, SQL);
    return result;
}

// Names as the engine's NOCASE collation compares them: ASCII letters folded, nothing else.
static QString NoCaseKey(const QString& name) {
    // A name without capitals is its own key: shared, not copied.
    if (std::none_of(name.cbegin(), name.cend(),
                     [](QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }))
        return name;
    QString key = name;
    for (QChar& c : key)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return key;
}

// a.compare(b, Qt::CaseInsensitive) < 0, with the ASCII head of the names compared here: the
// full case folding runs only from the first other character on (thousands of names sort).
static bool LessNoCase(QStringView a, QStringView b) {
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < common; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive) < 0;
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// The version query of a schema, prepared once: it runs before every lookup.
struct TSchemaVersionStatement {
    sqlite3_stmt* Stmt = nullptr;
    TSchemaVersionStatement() = default;
    TSchemaVersionStatement(const TSchemaVersionStatement&) = delete;
    TSchemaVersionStatement& operator=(const TSchemaVersionStatement&) = delete;
    ~TSchemaVersionStatement() {
        if (Stmt)
            SQLite3Driver->sqlite3_finalize(Stmt);
    }
};

// --- lifetime and what is kept ---

TQNSQLiteSchemaReader::TQNSQLiteSchemaReader(TSQLiteConnectionHost& Host) : FHost(Host) {}

TQNSQLiteSchemaReader::~TQNSQLiteSchemaReader() = default;

void TQNSQLiteSchemaReader::Clear() {
    FSchemaSnapshots.clear();
    FCheckedInScope.clear();
    FPragmaCache.reset();
    // The next handle may show another file: no mark taken before stands for it.
    FJournals.clear();
    FOwnChanges.clear();
    FWritableSchema = false;
}

void TQNSQLiteSchemaReader::BeginCheckScope() {
    if (FCheckScopeDepth++ == 0)
        FCheckedInScope.clear();
}

void TQNSQLiteSchemaReader::EndCheckScope() {
    if (--FCheckScopeDepth == 0)
        FCheckedInScope.clear();
}

struct TQNSQLiteSchemaReader::TSchemaSnapshot {
    QString Version;
    // The data version when the rows were read (kept snapshots only): it moves when another
    // connection commits.
    qint64 DataVersion = -1;
    // The count of unfollowed statements when the rows were read.
    quint64 UnfollowedAt = 0;
    // What a name (without case) stands for: the first row of the name gives its name and
    // text, as with a scan; the first table, view or index of the name gives its kind (one
    // name space in a schema; a trigger has none). One lookup holds all three: a schema of
    // thousands of objects makes one node per name instead of three.
    struct TNamedObject {
        QString Name;
        QString SQL;
        QString RelationType;
        bool Relation = false;
    };
    QHash<QString, TNamedObject> ObjectsByName;
    QHash<QString, QStringList> IndexesByTable;
    QHash<QString, QStringList> TriggersByTable;
    // Every table and every view with its text, in the schema table's order (names that
    // repeat included, as a scan lists them).
    struct TObjectRow {
        QString Name;
        QString SQL;
    };
    std::vector<TObjectRow> Tables;
    std::vector<TObjectRow> Views;
    // Every row, in the schema table's order (that of the row ids).
    std::vector<TSQLiteSchemaRow> Rows;
    int VirtualTables = 0;

    const TNamedObject* Find(const QString& key) const {
        const auto found = ObjectsByName.constFind(key);
        return found == ObjectsByName.cend() ? nullptr : &found.value();
    }
    // The kind of the first table, view or index of the name; empty when there is none.
    QString RelationType(const QString& key) const {
        const TNamedObject* object = Find(key);
        return object ? object->RelationType : QString();
    }
    bool HasRelation(const QString& key) const {
        const TNamedObject* object = Find(key);
        return object && object->Relation;
    }
    QString SQL(const QString& key) const {
        const TNamedObject* object = Find(key);
        return object ? object->SQL : QString();
    }

    // Takes in a row read after those before it.
    void Add(const TSQLiteSchemaRow& row) {
        Index(row);
        Rows.push_back(row);
    }
    // Takes in the lookups of a row whose place in Rows is taken care of by the caller.
    void Index(const TSQLiteSchemaRow& row) {
        const QString key = NoCaseKey(row.Name);
        const bool relation = row.Type != QLatin1String("trigger");
        const auto found = ObjectsByName.find(key);
        if (found == ObjectsByName.end()) {
            ObjectsByName.insert(key,
                                 {row.Name, row.SQL, relation ? row.Type : QString(), relation});
        } else if (relation && !found->Relation) {
            found->RelationType = row.Type;
            found->Relation = true;
        }
        if (row.Type == QLatin1String("table")) {
            Tables.push_back({row.Name, row.SQL});
            if (row.RootPage == 0)
                ++VirtualTables;
        } else if (row.Type == QLatin1String("view")) {
            Views.push_back({row.Name, row.SQL});
        } else if (row.Type == QLatin1String("index")) {
            IndexesByTable[NoCaseKey(row.TableName)] << row.Name;
        } else if (row.Type == QLatin1String("trigger")) {
            TriggersByTable[NoCaseKey(row.TableName)] << row.Name;
        }
    }
    // Finalised with the snapshots, which the connection drops before it closes its handle.
    std::shared_ptr<TSchemaVersionStatement> VersionStatement;
    std::shared_ptr<TSchemaVersionStatement> DataVersionStatement;
};

struct TQNSQLiteSchemaReader::TSchemaJournal {
    quint64 Epoch = 0;
    quint64 Generation = 0;
    // The changes after this generation are all kept.
    quint64 First = 0;
    std::vector<std::pair<quint64, TSQLiteSchemaRowChange>> Changes;
};

namespace {

// The columns a schema row is read from, in TSQLiteSchemaRow's order.
const QString& SchemaRowColumns() {
    static const QString columns =
        QStringLiteral("select type, name, tbl_name, sql, rootpage, rowid from ");
    return columns;
}

// Whether a column holds the text (UTF-8 against UTF-16, without making a string where the
// text is ASCII).
bool ColumnHolds(sqlite3_stmt* stmt, int column, const QString& text) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    const auto* bytes = drv.sqlite3_column_text(stmt, column);
    const int size = drv.sqlite3_column_bytes(stmt, column);
    if (bytes == nullptr)
        return text.isEmpty();
    if (size == text.size()) {
        const QChar* chars = text.constData();
        int i = 0;
        while (i < size && bytes[i] < 0x80 && chars[i].unicode() == bytes[i])
            ++i;
        if (i == size)
            return true;
        if (bytes[i] < 0x80)
            return false;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), size) == text;
}

// A schema row's kind: the usual ones shared rather than made again for each row.
QString ReadRowType(TSQLiteConnectionHost& host, sqlite3_stmt* stmt) {
    static const QString kinds[] = {QStringLiteral("table"), QStringLiteral("index"),
                                    QStringLiteral("view"), QStringLiteral("trigger")};
    for (const QString& kind : kinds)
        if (ColumnHolds(stmt, 0, kind))
            return kind;
    return host.ColumnText(stmt, 0);
}

// Whether two text columns hold the same bytes.
bool SameColumnText(sqlite3_stmt* stmt, int column1, int column2) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    if (drv.sqlite3_column_type(stmt, column1) != SQLITE_TEXT ||
        drv.sqlite3_column_type(stmt, column2) != SQLITE_TEXT)
        return false;
    const auto* text1 = drv.sqlite3_column_text(stmt, column1);
    const auto* text2 = drv.sqlite3_column_text(stmt, column2);
    const int size = drv.sqlite3_column_bytes(stmt, column1);
    return text1 && text2 && size == drv.sqlite3_column_bytes(stmt, column2) &&
           std::memcmp(text1, text2, size_t(size)) == 0;
}

TSQLiteSchemaRow ReadSchemaRow(TSQLiteConnectionHost& host, sqlite3_stmt* stmt) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    QString type = ReadRowType(host, stmt);
    // A table's row names itself as its table: the name is shared.
    const bool ownTable = SameColumnText(stmt, 1, 2);
    QString name = host.ColumnText(stmt, 1);
    QString tableName = ownTable ? name : host.ColumnText(stmt, 2);
    return {std::move(type),
            std::move(name),
            std::move(tableName),
            host.ColumnText(stmt, 3),
            drv.sqlite3_column_int64(stmt, 4),
            drv.sqlite3_column_int64(stmt, 5)};
}

bool RowHolds(sqlite3_stmt* stmt, const TSQLiteSchemaRow& row) {
    const TSQLite3Driver& drv = *SQLite3Driver;
    return drv.sqlite3_column_int64(stmt, 5) == row.RowId &&
           drv.sqlite3_column_int64(stmt, 4) == row.RootPage && ColumnHolds(stmt, 1, row.Name) &&
           ColumnHolds(stmt, 0, row.Type) && ColumnHolds(stmt, 2, row.TableName) &&
           ColumnHolds(stmt, 3, row.SQL);
}

// The rows after those a snapshot holds, when the schema table still has those in place;
// false otherwise.
bool ReadAddedRows(TSQLiteConnectionHost& host, const std::vector<TSQLiteSchemaRow>& known,
                   const QString& table, std::vector<TSQLiteSchemaRow>& added) {
    TSQLite3Driver& drv = *SQLite3Driver;
    const QString sql = SchemaRowColumns() + table;
    sqlite3_stmt* stmt = nullptr;
    host.InternalPrepare(sql, stmt);
    if (stmt == nullptr)
        return false;
    size_t at = 0;
    int rc = SQLITE_ROW;
    bool same = true;
    while (same && (rc = drv.sqlite3_step(stmt)) == SQLITE_ROW) {
        if (at < known.size()) {
            same = RowHolds(stmt, known[at++]);
            continue;
        }
        added.push_back(ReadSchemaRow(host, stmt));
    }
    drv.sqlite3_finalize(stmt);
    return same && rc == SQLITE_DONE && at == known.size();
}

// The rows that differ between two readings of a schema table; false when a reading holds two
// rows of one kind and name. A change keeps the other rows where they were (new rows come
// last), so the rows alike at both ends are passed over before the rest is matched by kind
// and name.
bool DiffRows(const std::vector<TSQLiteSchemaRow>& before, const std::vector<TSQLiteSchemaRow>& now,
              std::vector<TSQLiteSchemaRowChange>& changed) {
    size_t head = 0;
    while (head < before.size() && head < now.size() && before[head].SameAs(now[head]))
        ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail].SameAs(now[now.size() - 1 - tail]))
        ++tail;
    const auto key = [](const TSQLiteSchemaRow& row) -> QString {
        return row.Type + QLatin1Char('\n') + NoCaseKey(row.Name);
    };
    QHash<QString, const TSQLiteSchemaRow*> was;
    for (size_t i = head; i < before.size() - tail; ++i) {
        const QString k = key(before[i]);
        if (was.contains(k))
            return false;
        was.insert(k, &before[i]);
    }
    QSet<QString> seen;
    std::vector<const TSQLiteSchemaRow*> gone;
    for (size_t i = head; i < now.size() - tail; ++i) {
        const TSQLiteSchemaRow& row = now[i];
        const QString k = key(row);
        if (seen.contains(k))
            return false;
        seen.insert(k);
        const auto it = was.constFind(k);
        if (it == was.cend()) {
            changed.push_back({std::nullopt, row});
            continue;
        }
        if (!(*it)->SameAs(row))
            changed.push_back({**it, row});
        was.erase(it);
    }
    for (size_t i = head; i < before.size() - tail; ++i)
        if (was.contains(key(before[i])))
            changed.push_back({before[i], std::nullopt});
    return true;
}

bool IsSchemaTableName(const char* name) {
    if (name == nullptr)
        return false;
    for (const char* table :
         {"sqlite_master", "sqlite_temp_master", "sqlite_schema", "sqlite_temp_schema"})
        if (QLatin1String(name).compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TQNSQLiteSchemaReader::TSchemaJournal& TQNSQLiteSchemaReader::JournalOf(const QString& Table) {
    auto [it, added] = FJournals.try_emplace(Table);
    if (added)
        it->second.Epoch = FNextEpoch++;
    return it->second;
}

void TQNSQLiteSchemaReader::Journal(const QString& Table,
                                    std::vector<TSQLiteSchemaRowChange>&& Changes, bool Diff) {
    // Nobody may ask for an old mark for a long time: past this many rows, asking for one
    // reads the schema whole.
    constexpr size_t kMaxKept = 20000;
    TSchemaJournal& journal = JournalOf(Table);
    ++journal.Generation;
    if (!Diff || journal.Changes.size() + Changes.size() > kMaxKept) {
        journal.Changes.clear();
        journal.First = journal.Generation;
        return;
    }
    for (TSQLiteSchemaRowChange& change : Changes)
        journal.Changes.emplace_back(journal.Generation, std::move(change));
}

void TQNSQLiteSchemaReader::NoteAuthorization(int Action, const char* Arg1, const char* Arg2,
                                              const char* Database) {
    const auto schemaTable = [this](const char* database) {
        const QString name = QString::fromUtf8(database);
        return IsMain(name) ? SchemaTable(QString()) : SchemaTable(name);
    };
    switch (Action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
        ++FDatabaseListChanges;
        break;
    default:
        break;
    }
    switch (Action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
        // A new object only adds rows (an earlier statement's other change stays noted).
        if (Database != nullptr)
            FOwnChanges.try_emplace(schemaTable(Database), true);
        return;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
        // A new object's own rows; a direct write needs writable_schema, seen below.
        return;
    case SQLITE_DELETE:
        if (IsSchemaTableName(Arg1) && Database != nullptr)
            FOwnChanges[schemaTable(Database)] = false;
        return;
    case SQLITE_PRAGMA:
        // Writing the schema tables or their version directly.
        if (Arg2 != nullptr && Arg1 != nullptr &&
            (qstricmp(Arg1, "writable_schema") == 0 || qstricmp(Arg1, "schema_version") == 0))
            FWritableSchema = true;
        return;
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        // These rewrite or remove rows, in other schemas too (the temporary triggers of a
        // table, the texts that name a renamed one; VACUUM attaches a copy).
        ++FUnfollowed;
        return;
    default:
        return;
    }
}

int TQNSQLiteSchemaReader::Authorizer(void* UserData, int Action, const char* Arg1,
                                      const char* Arg2, const char* Database, const char*) {
    static_cast<TQNSQLiteSchemaReader*>(UserData)->NoteAuthorization(Action, Arg1, Arg2, Database);
    return SQLITE_OK;
}

qint64 TQNSQLiteSchemaReader::DataVersion(TSchemaSnapshot& Snapshot, const QString& DatabaseName) {
    TSQLite3Driver& drv = *SQLite3Driver;
    std::shared_ptr<TSchemaVersionStatement>& statement = Snapshot.DataVersionStatement;
    if (!statement) {
        statement = std::make_shared<TSchemaVersionStatement>();
        FHost.InternalPrepare(IsTemp(DatabaseName) ? QStringLiteral("pragma temp.data_version")
                                                   : QStringLiteral("pragma main.data_version"),
                              statement->Stmt);
    }
    qint64 version = -1;
    if (statement->Stmt) {
        if (drv.sqlite3_step(statement->Stmt) == SQLITE_ROW)
            version = drv.sqlite3_column_int64(statement->Stmt, 0);
        drv.sqlite3_reset(statement->Stmt);
    }
    return version;
}

bool TQNSQLiteSchemaReader::FollowOwnCreates(TSchemaSnapshot& Snapshot, const QString& Table) {
    // Only new objects of this connection since the rows were read, and no other connection
    // has committed anything.
    const auto own = FOwnChanges.find(Table);
    if (FWritableSchema || own == FOwnChanges.end() || !own->second ||
        Snapshot.UnfollowedAt != FUnfollowed || Snapshot.DataVersion < 0 ||
        DataVersion(Snapshot,
                    Table == SchemaTable(QString()) ? QString() : QStringLiteral("temp")) !=
            Snapshot.DataVersion)
        return false;
    // A new row takes the row id after the highest: while the last row known stands where it
    // was, the new rows are those after it, and the count tells that none went.
    TSQLite3Driver& drv = *SQLite3Driver;
    const qint64 last = Snapshot.Rows.empty() ? 0 : Snapshot.Rows.back().RowId;
    const QString sql = SchemaRowColumns() + Table + QStringLiteral(" where rowid >= ?1");
    sqlite3_stmt* stmt = nullptr;
    FHost.InternalPrepare(sql, stmt);
    if (stmt == nullptr)
        return false;
    const TSQLiteStatementPtr owner(stmt);
    drv.sqlite3_bind_int64(stmt, 1, last);
    std::vector<TSQLiteSchemaRow> added;
    int rc;
    bool first = true;
    while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && !Snapshot.Rows.empty()) {
            first = false;
            if (!RowHolds(stmt, Snapshot.Rows.back()))
                return false;
            continue;
        }
        first = false;
        added.push_back(ReadSchemaRow(FHost, stmt));
    }
    if (rc != SQLITE_DONE || (first && !Snapshot.Rows.empty()))
        return false;
    sqlite3_stmt* count = nullptr;
    FHost.InternalPrepare(QStringLiteral("select count(*) from ") + Table, count);
    if (count == nullptr)
        return false;
    const TSQLiteStatementPtr countOwner(count);
    if (drv.sqlite3_step(count) != SQLITE_ROW ||
        drv.sqlite3_column_int64(count, 0) != qint64(Snapshot.Rows.size() + added.size()))
        return false;
    std::vector<TSQLiteSchemaRowChange> changes;
    for (const TSQLiteSchemaRow& row : added) {
        Snapshot.Add(row);
        changes.push_back({std::nullopt, row});
    }
    Journal(Table, std::move(changes), true);
    return true;
}

const TQNSQLiteSchemaReader::TSchemaSnapshot&
TQNSQLiteSchemaReader::SchemaSnapshot(const QString& DatabaseName) {
    const QString table = SchemaTable(DatabaseName);
    const QString pragma = IsTemp(DatabaseName) ? QStringLiteral("pragma temp.schema_version")
                           : DatabaseName.isEmpty()
                               ? QStringLiteral("pragma schema_version")
                               : QStringLiteral("pragma ") + QuoteRawIdentifier(DatabaseName) +
                                     QStringLiteral(".schema_version");
    // Kept only for the main and temp schemas outside transactions: there the version only
    // grows. A rolled-back change would bring an old version back with other contents, and an
    // attached name may stand for another file after a detach.
    sqlite3* handle = FHost.Handle();
    const bool keep = (DatabaseName.isEmpty() || IsTemp(DatabaseName)) && handle &&
                      SQLite3Driver->sqlite3_get_autocommit(handle) != 0;
    TSQLite3Driver& drv = *SQLite3Driver;
    std::shared_ptr<TSchemaSnapshot>& snapshot = FSchemaSnapshots[table];
    std::shared_ptr<TSchemaVersionStatement> statement =
        snapshot ? snapshot->VersionStatement : nullptr;
    if (!keep)
        FCheckedInScope.erase(table);
    else if (snapshot && FCheckScopeDepth > 0 && FCheckedInScope.count(table) != 0)
        return *snapshot;
    QString version;
    if (keep) {
        if (!statement) {
            statement = std::make_shared<TSchemaVersionStatement>();
            FHost.InternalPrepare(pragma, statement->Stmt);
        }
        if (statement->Stmt) {
            if (drv.sqlite3_step(statement->Stmt) == SQLITE_ROW)
                version = FHost.ColumnText(statement->Stmt, 0);
            drv.sqlite3_reset(statement->Stmt);
        }
    }
    if (FCheckScopeDepth > 0 && !version.isEmpty())
        FCheckedInScope.insert(table);
    if (snapshot && !version.isEmpty() && snapshot->Version == version)
        return *snapshot;
    if (snapshot && !version.isEmpty() && !snapshot->Version.isEmpty()) {
        // This connection's new objects: the rows after the last one known.
        if (FollowOwnCreates(*snapshot, table)) {
            snapshot->Version = version;
            FOwnChanges.erase(table);
            return *snapshot;
        }
        // A new object's rows come after the others: a snapshot whose rows are all still
        // there, in place, only takes in the rows after them (a schema of thousands of
        // objects is not read into a new snapshot after each CREATE).
        const qint64 dataVersion = DataVersion(*snapshot, DatabaseName);
        std::vector<TSQLiteSchemaRow> added;
        if (ReadAddedRows(FHost, snapshot->Rows, table, added)) {
            std::vector<TSQLiteSchemaRowChange> changes;
            for (const TSQLiteSchemaRow& row : added) {
                snapshot->Add(row);
                changes.push_back({std::nullopt, row});
            }
            Journal(table, std::move(changes), true);
            snapshot->Version = version;
            snapshot->DataVersion = dataVersion;
            snapshot->UnfollowedAt = FUnfollowed;
            FOwnChanges.erase(table);
            return *snapshot;
        }
    }
    auto fresh = std::make_shared<TSchemaSnapshot>();
    fresh->Version = version;
    fresh->VersionStatement = statement;
    fresh->UnfollowedAt = FUnfollowed;
    if (snapshot)
        fresh->DataVersionStatement = snapshot->DataVersionStatement;
    // Read before the rows: a commit of another connection in between is seen next time.
    if (keep)
        fresh->DataVersion = DataVersion(*fresh, DatabaseName);
    FOwnChanges.erase(table);
    const QString sql = SchemaRowColumns() + table;
    sqlite3_stmt* stmt = nullptr;
    try {
        FHost.InternalPrepare(sql, stmt);
    } catch (...) {
        FCheckedInScope.erase(table);
        FSchemaSnapshots.erase(table);
        Journal(table, {}, false);
        throw;
    }
    int rc = SQLITE_DONE;
    std::vector<TSQLiteSchemaRow> rows;
    if (stmt != nullptr) {
        if (snapshot)
            rows.reserve(snapshot->Rows.size() + 1);
        // A row the same as the row at its place before is shared with it.
        const std::vector<TSQLiteSchemaRow>* before = snapshot ? &snapshot->Rows : nullptr;
        while ((rc = drv.sqlite3_step(stmt)) == SQLITE_ROW) {
            const size_t at = rows.size();
            if (before && at < before->size() && RowHolds(stmt, (*before)[at]))
                rows.push_back((*before)[at]);
            else
                rows.push_back(ReadSchemaRow(FHost, stmt));
        }
        drv.sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_DONE) {
        FCheckedInScope.erase(table);
        FSchemaSnapshots.erase(table);
        Journal(table, {}, false);
        FHost.SQLiteCheck(rc, sql);
        static const TSchemaSnapshot none;
        return none;
    }
    std::vector<TSQLiteSchemaRowChange> changes;
    const bool diff = snapshot && DiffRows(snapshot->Rows, rows, changes);
    Journal(table, std::move(changes), diff);
    // The lookups grow as rows come (no room reserved up front: a table sized at once for a
    // large schema is fresh memory whose every page faults in, slower than the rehashes).
    for (const TSQLiteSchemaRow& row : rows)
        fresh->Index(row);
    fresh->Rows = std::move(rows);
    snapshot = std::move(fresh);
    return *snapshot;
}

TSQLiteSchemaMark TQNSQLiteSchemaReader::SchemaMark(const QString& DatabaseName) {
    const QString name = IsMain(DatabaseName) ? QString() : DatabaseName;
    SchemaSnapshot(name);
    const TSchemaJournal& journal = JournalOf(SchemaTable(name));
    return {journal.Epoch, journal.Generation};
}

bool TQNSQLiteSchemaReader::SchemaChangesSince(const QString& DatabaseName,
                                               const TSQLiteSchemaMark& Mark,
                                               std::vector<TSQLiteSchemaRowChange>& Changes,
                                               TSQLiteSchemaMark& Now, bool& VirtualTables) {
    if (!FHost.Connected())
        return false;
    const QString name = IsMain(DatabaseName) ? QString() : DatabaseName;
    const QString table = SchemaTable(name);
    int virtualNow = 0;
    try {
        virtualNow = SchemaSnapshot(name).VirtualTables;
    } catch (...) {
        return false; // read whole, where the failure shows
    }
    const auto found = FJournals.find(table);
    if (found == FJournals.end() || !FSchemaSnapshots.count(table))
        return false;
    const TSchemaJournal& journal = found->second;
    if (journal.Epoch != Mark.Epoch || Mark.Generation < journal.First ||
        Mark.Generation > journal.Generation)
        return false;
    VirtualTables = virtualNow > 0;
    // One change per object (kind and name): from how it was at the mark to how it is now.
    const auto key = [](const TSQLiteSchemaRowChange& change) -> QString {
        const TSQLiteSchemaRow& row = change.Before ? *change.Before : *change.Now;
        return row.Type + QLatin1Char('\n') + NoCaseKey(row.Name);
    };
    QHash<QString, size_t> at;
    std::vector<TSQLiteSchemaRowChange> merged;
    for (const auto& [generation, change] : journal.Changes) {
        if (generation <= Mark.Generation)
            continue;
        VirtualTables = VirtualTables || (change.Before && change.Before->RootPage == 0 &&
                                          change.Before->Type == QLatin1String("table"));
        const QString k = key(change);
        const auto found = at.constFind(k);
        if (found == at.cend()) {
            at.insert(k, merged.size());
            merged.push_back(change);
        } else {
            merged[*found].Now = change.Now;
        }
    }
    for (TSQLiteSchemaRowChange& change : merged)
        if (change.Before || change.Now) {
            if (change.Before && change.Now && change.Before->SameAs(*change.Now))
                continue;
            Changes.push_back(std::move(change));
        }
    Now = {journal.Epoch, journal.Generation};
    return true;
}

QString TQNSQLiteSchemaReader::SchemaVersion(const QString& DatabaseName) {
    FHost.CheckConnected();
    return SchemaSnapshot(IsMain(DatabaseName) ? QString() : DatabaseName).Version;
}

struct TQNSQLiteSchemaReader::TPragmaCache {
    QString MainVersion;
    QString TempVersion;
    QHash<QString, IRecordSetPtr> Results;
    // Of tables alone (a temporary view may show an attached table, whose changes are not
    // followed): the columns "select *" gives, and the row id names.
    QHash<QString, QStringList> ColumnNames;
    QHash<QString, QStringList> RowIDFields;
    QHash<QString, QString> RowIDColumnNames;
};

TQNSQLiteSchemaReader::TPragmaCache*
TQNSQLiteSchemaReader::PragmaCacheOf(const QString& ObjectName, QString& Key, bool* IsTable) {
    QString db, object;
    ParseObject(ObjectName, db, object);
    const bool temp = IsTemp(db);
    if (!IsMain(db) && !temp)
        return nullptr;
    const QString name = NoCaseKey(object);
    const TSchemaSnapshot& tempSchema = SchemaSnapshot(QStringLiteral("temp"));
    const QString tempVersion = tempSchema.Version;
    const bool inTemp = tempSchema.HasRelation(name);
    const TSchemaSnapshot& mainSchema = SchemaSnapshot(QString());
    const QString mainVersion = mainSchema.Version;
    const bool inMain = mainSchema.HasRelation(name);
    // The engine looks for an unqualified name in temp, then main, then the attached
    // databases, whose changes are not followed: only objects of main and temp are kept.
    // Both versions are empty inside a transaction, where a rollback can bring an old version
    // back with other contents.
    const bool known = temp ? inTemp : db.isEmpty() ? inTemp || inMain : inMain;
    if (!known || mainVersion.isEmpty() || tempVersion.isEmpty())
        return nullptr;
    if (IsTable != nullptr)
        *IsTable =
            (temp || inTemp ? tempSchema : mainSchema).RelationType(name) == QLatin1String("table");
    if (!FPragmaCache || FPragmaCache->MainVersion != mainVersion ||
        FPragmaCache->TempVersion != tempVersion) {
        FPragmaCache = std::make_shared<TPragmaCache>();
        FPragmaCache->MainVersion = mainVersion;
        FPragmaCache->TempVersion = tempVersion;
    }
    Key = NoCaseKey(db) + QLatin1Char('\n') + name;
    return FPragmaCache.get();
}

IRecordSetPtr TQNSQLiteSchemaReader::CachedPragma(TPragmaCache* Cache, const QString& Key,
                                                  const QString& Name, const QString& TableName) {
    if (Cache == nullptr)
        return FHost.GetRecordSet(TablePragma(Name, TableName));
    const QString key = Name + QLatin1Char('\n') + Key;
    const auto found = Cache->Results.constFind(key);
    if (found != Cache->Results.constEnd())
        return *found;
    IRecordSetPtr rs = FHost.GetRecordSet(TablePragma(Name, TableName));
    Cache->Results.insert(key, rs);
    return rs;
}

IRecordSetPtr TQNSQLiteSchemaReader::TableInfoPragma(const QString& TableName) {
    QString key;
    TPragmaCache* cache = PragmaCacheOf(TableName, key);
    return CachedPragma(cache, key, QStringLiteral("table_info"), TableName);
}

void TQNSQLiteSchemaReader::TableAndIndexListPragmas(const QString& TableName,
                                                     IRecordSetPtr& TableInfo,
                                                     IRecordSetPtr& IndexList) {
    QString key;
    TPragmaCache* cache = PragmaCacheOf(TableName, key);
    TableInfo = CachedPragma(cache, key, QStringLiteral("table_info"), TableName);
    IndexList = CachedPragma(cache, key, QStringLiteral("index_list"), TableName);
}

bool TQNSQLiteSchemaReader::HasRows(const QString& SQL, const QStringList& Values) {
    try {
        return !BoundValues(SQL, Values).isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// The rows of a table_info pragma.
std::vector<TableInfoRow> ReadTableInfo(const IRecordSetPtr& rs) {
    std::vector<TableInfoRow> rows;
    for (int i = 0; i < rs->GetRecordCount(); ++i) {
        TableInfoRow row;
        row.name = rs->GetValueByName(i, QStringLiteral("name"));
        row.type = rs->GetValueByName(i, QStringLiteral("type"));
        row.pk = rs->GetValueByName(i, QStringLiteral("pk")).toInt();
        row.notNull = rs->GetValueByName(i, QStringLiteral("notnull")) != QLatin1String("0");
        row.defaultValue = rs->GetValueByName(i, QStringLiteral("dflt_value"));
        rows.push_back(row);
    }
    return rows;
}

// The primary-key columns in key order (pk is the column's position in the key).
QStringList PrimaryKeyColumns(const std::vector<TableInfoRow>& rows, QString* singleType) {
    std::vector<const TableInfoRow*> key;
    for (const TableInfoRow& row : rows)
        if (row.pk > 0)
            key.push_back(&row);
    std::stable_sort(key.begin(), key.end(),
                     [](const TableInfoRow* a, const TableInfoRow* b) { return a->pk < b->pk; });
    QStringList names;
    for (const TableInfoRow* row : key)
        names << row->name;
    if (singleType != nullptr)
        *singleType = key.size() == 1 ? key.front()->type : QString();
    return names;
}

bool IsAutoIndexOfKey(const IRecordSetPtr& list, int row, const QString& name) {
    // The engine says which index holds the primary key where it reports origins.
    if (list->GetNames().contains(QStringLiteral("origin"), Qt::CaseInsensitive))
        return list->GetValueByName(row, QStringLiteral("origin")) == QLatin1String("pk");
    return name.startsWith(QLatin1String("sqlite_autoindex_"), Qt::CaseInsensitive);
}

// Whether a single INTEGER key is the row id: "x INTEGER PRIMARY KEY DESC" is not, and the
// engine gives it an index of its own.
bool IsRowIdKey(const QStringList& key, const QString& keyType, const IRecordSetPtr& list) {
    if (key.size() != 1 || keyType.toUpper() != QLatin1String("INTEGER"))
        return false;
    if (!list->GetNames().contains(QStringLiteral("origin"), Qt::CaseInsensitive))
        return true;
    for (int i = 0; i < list->GetRecordCount(); ++i)
        if (list->GetValueByName(i, QStringLiteral("origin")) == QLatin1String("pk"))
            return false;
    return true;
}

} // namespace

// --- databases, tables, views ---

bool TQNSQLiteSchemaReader::DatabaseExists(const QString& Name) {
    if (Name.isEmpty())
        return true;
    if (!FHost.Connected())
        return false;
    const IRecordSetPtr rs = FHost.GetRecordSet(QStringLiteral("pragma database_list"));
    for (int i = 0; i < rs->GetRecordCount(); ++i)
        if (rs->GetValueByName(i, QStringLiteral("name")).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TQNSQLiteSchemaReader::GetTableNames(const QString& DatabaseName, QStringList& TableNames,
                                          bool QualifyTableNames, bool ShadowTables,
                                          bool SystemTables) {
    FHost.CheckConnected();
    if (SystemTables && !IsTemp(DatabaseName))
        TableNames << QStringLiteral("sqlite_master") << QStringLiteral("sqlite_temp_master");
    // The schema table read once serves the names and, later, each table's text. Unqualified,
    // sqlite_master is main's.
    const TSchemaSnapshot& schema = SchemaSnapshot(IsMain(DatabaseName) ? QString() : DatabaseName);
    // substr(lower(name), 1, 7) = 'sqlite_', lower() folding ASCII letters only.
    const auto isSystem = [](const QString& name) {
        static constexpr char16_t prefix[] = u"sqlite_";
        if (name.size() < 7)
            return false;
        for (int i = 0; i < 7; ++i) {
            char16_t c = name[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    std::vector<const TSchemaSnapshot::TObjectRow*> rows;
    rows.reserve(schema.Tables.size());
    for (const TSchemaSnapshot::TObjectRow& row : schema.Tables)
        if (SystemTables || !isSystem(row.Name))
            rows.push_back(&row);
    // Modules of the virtual tables of this database, by upper-cased name.
    QHash<QString, QString> modules;
    for (const TSchemaSnapshot::TObjectRow* row : rows) {
        if (IsCreateVirtualTable(row->SQL)) {
            TVirtualTableRec vtab;
            GetVirtualTableRec(row->SQL, vtab);
            modules.insert(row->Name.toUpper(), vtab.ModuleName);
        }
    }
    const auto moduleOf = [&](const QString& name) { return modules.value(name.toUpper()); };
    struct Entry {
        QString name;
        bool special;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const TSchemaSnapshot::TObjectRow* row : rows) {
        const QString& name = row->Name;
        const bool shadow =
            !modules.isEmpty() && (!ShadowOwnerModule(name, moduleOf, true).isEmpty() ||
                                   !ShadowOwnerModule(name, moduleOf, false).isEmpty());
        if (shadow && !ShadowTables)
            continue;
        entries.push_back({QualifiedRawName(DatabaseName, name, QualifyTableNames),
                           shadow || (!modules.isEmpty() && modules.contains(name.toUpper()))});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.special != b.special)
            return !a.special;
        return LessNoCase(a.name, b.name);
    });
    for (const Entry& entry : entries)
        TableNames << entry.name;
}

void TQNSQLiteSchemaReader::GetTableNames(QStringList& list, bool systemTables, bool shadowTables) {
    const IRecordSetPtr rs = FHost.GetRecordSet(QStringLiteral("pragma database_list"));
    for (int i = 0; i < rs->GetRecordCount(); ++i)
        GetTableNames(rs->GetValueByName(i, QStringLiteral("name")), list, true, shadowTables,
                      systemTables);
}

void TQNSQLiteSchemaReader::GetViewNames(const QString& DatabaseName, QStringList& ViewNames,
                                         bool QualifyViewNames) {
    FHost.CheckConnected();
    QStringList names;
    for (const TSchemaSnapshot::TObjectRow& row :
         SchemaSnapshot(IsMain(DatabaseName) ? QString() : DatabaseName).Views)
        names << QualifiedRawName(DatabaseName, row.Name, QualifyViewNames);
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    ViewNames << names;
}

void TQNSQLiteSchemaReader::GetViewNames(QStringList& list) {
    const IRecordSetPtr rs = FHost.GetRecordSet(QStringLiteral("pragma database_list"));
    for (int i = 0; i < rs->GetRecordCount(); ++i)
        GetViewNames(rs->GetValueByName(i, QStringLiteral("name")), list, true);
}

bool TQNSQLiteSchemaReader::SchemaListsObject(const QString& schemaTable, const QString& type,
                                              const QString& name) {
    return HasRows(u"select name from " + schemaTable +
                       u" where type = ?1 and name = ?2 collate nocase",
                   {type, name});
}

bool TQNSQLiteSchemaReader::TypedObjectExists(const QString& objectName, const QString& type) {
    if (!FHost.Connected())
        return false;
    QString db, name;
    ParseObject(objectName, db, name);
    if (!DatabaseExists(db))
        return false;
    if (db.isEmpty() && SQLite3Driver->sqlite3_get_autocommit(FHost.Handle()) != 0) {
        // The kept snapshots of main and temp answer without compiling a query.
        try {
            const QString key = NoCaseKey(name);
            return SchemaSnapshot(QString()).RelationType(key) == type ||
                   SchemaSnapshot(QStringLiteral("temp")).RelationType(key) == type;
        } catch (const std::exception&) {
            return false;
        }
    }
    if (SchemaListsObject(SchemaTable(db), type, name))
        return true;
    return db.isEmpty() && SchemaListsObject(QStringLiteral("sqlite_temp_master"), type, name);
}

bool TQNSQLiteSchemaReader::IsTempObject(const QString& objectName, const QString& type) {
    QString db, name;
    ParseObject(objectName, db, name);
    if ((!db.isEmpty() && !IsTemp(db)) || !FHost.Connected())
        return false;
    return SchemaListsObject(QStringLiteral("sqlite_temp_master"), type, name);
}

bool TQNSQLiteSchemaReader::TableExists(const QString& tableName) {
    if (!FHost.Connected())
        return false;
    QString db, table;
    ParseObject(tableName, db, table);
    if (IsMain(db) &&
        (table.compare(QLatin1String("sqlite_master"), Qt::CaseInsensitive) == 0 ||
         table.compare(QLatin1String("sqlite_temp_master"), Qt::CaseInsensitive) == 0))
        return true;
    return TypedObjectExists(tableName, QStringLiteral("table"));
}

bool TQNSQLiteSchemaReader::ViewExists(const QString& viewName) {
    return TypedObjectExists(viewName, QStringLiteral("view"));
}

bool TQNSQLiteSchemaReader::IsTempTable(const QString& tableName) {
    return IsTempObject(tableName, QStringLiteral("table"));
}

bool TQNSQLiteSchemaReader::IsTempView(const QString& viewName) {
    return IsTempObject(viewName, QStringLiteral("view"));
}

bool TQNSQLiteSchemaReader::IsTempTrigger(const QString& triggerName) {
    if (!FHost.Connected())
        return false;
    return SchemaListsObject(QStringLiteral("sqlite_temp_master"), QStringLiteral("trigger"),
                             triggerName);
}

bool TQNSQLiteSchemaReader::IsSystemTable(const QString& tableName) {
    return tableName.toLower().startsWith(QLatin1String("sqlite_"));
}

void TQNSQLiteSchemaReader::GetIndexNames(const QString& tableName, QStringList& indexNames) {
    FHost.CheckConnected();
    QString db, table;
    ParseObject(tableName, db, table);
    if (!DatabaseExists(db))
        return;
    const QString key = NoCaseKey(table);
    indexNames << SchemaSnapshot(db).IndexesByTable.value(key);
    if (db.isEmpty())
        indexNames << SchemaSnapshot(QStringLiteral("temp")).IndexesByTable.value(key);
}

void TQNSQLiteSchemaReader::GetTriggerNames(const QString& tableName, QStringList& triggerNames) {
    FHost.CheckConnected();
    QString db, table;
    ParseObject(tableName, db, table);
    if (!DatabaseExists(db))
        return;
    const QString key = NoCaseKey(table);
    triggerNames << SchemaSnapshot(db).TriggersByTable.value(key);
    if (db.isEmpty())
        triggerNames << SchemaSnapshot(QStringLiteral("temp")).TriggersByTable.value(key);
}

namespace {

// The database of an object: a qualified object name's, replaced by the database part of a
// qualified owner name.
void ObjectDatabase(const QString& ownerName, const QString& objectName, QString& db,
                    QString& object) {
    ParseObject(objectName, db, object);
    if (!ownerName.isEmpty()) {
        QString ownerDb, owner;
        ParseObject(ownerName, ownerDb, owner);
        if (!ownerDb.isEmpty())
            db = ownerDb;
    }
}

} // namespace

QString TQNSQLiteSchemaReader::GetObjectDDL(const QString& ownerName, const QString& objectName) {
    FHost.CheckConnected();
    QString db, object;
    ObjectDatabase(ownerName, objectName, db, object);
    const QString key = NoCaseKey(object);
    QString ddl = SchemaSnapshot(db).SQL(key);
    if (ddl.isEmpty() && db.isEmpty())
        ddl = SchemaSnapshot(QStringLiteral("temp")).SQL(key);
    return ddl;
}

bool TQNSQLiteSchemaReader::ObjectExists(const QString& ownerName, const QString& objectName) {
    FHost.CheckConnected();
    QString db, object;
    ObjectDatabase(ownerName, objectName, db, object);
    const QString key = NoCaseKey(object);
    const TSchemaSnapshot* snapshot = &SchemaSnapshot(db);
    if (!snapshot->Find(key) && db.isEmpty())
        snapshot = &SchemaSnapshot(QStringLiteral("temp"));
    const TSchemaSnapshot::TNamedObject* found = snapshot->Find(key);
    return found && found->Name == object;
}

// --- columns ---

void TQNSQLiteSchemaReader::GetFields(const QString& tableName, TFieldRecordArray& fieldRecs) {
    fieldRecs.clear();
    for (const TableInfoRow& row : ReadTableInfo(TableInfoPragma(tableName))) {
        TFieldRecord rec;
        rec.FieldName = row.name;
        rec.OriginalFieldName = row.name;
        rec.FullSQLType = row.type;
        rec.DataType = ftWideString;
        if (!row.type.isEmpty()) {
            QString typeName, size, precision;
            FHost.TypeMappings().SQLStrToDataType(row.type, typeName, size, precision);
            FHost.TypeMappings().SQLStrToDataType(row.type, rec.DataType, rec.Size, rec.Precision);
            rec.SQLType = typeName;
        }
        rec.Required = row.notNull;
        rec.DefaultValue = row.defaultValue;
        fieldRecs.append(rec);
    }
}

void TQNSQLiteSchemaReader::GetFieldNamesFromTable(const QString& tableName, QStringList& list) {
    QString key;
    bool isTable = false;
    TPragmaCache* cache = PragmaCacheOf(tableName, key, &isTable);
    if (cache != nullptr && isTable) {
        const auto found = cache->ColumnNames.constFind(key);
        if (found != cache->ColumnNames.constEnd()) {
            list = *found;
            return;
        }
    }
    GetFieldNamesFromSQL(QStringLiteral("select * from ") + QuoteObject(tableName), list);
    if (cache != nullptr && isTable)
        cache->ColumnNames.insert(key, list);
}

void TQNSQLiteSchemaReader::GetFieldNamesFromSQL(const QString& sql, QStringList& list) {
    list.clear();
    FHost.CheckConnected();
    TSQLite3Driver& drv = *SQLite3Driver;
    sqlite3_stmt* stmt = nullptr;
    FHost.InternalPrepare(sql, stmt);
    if (stmt == nullptr)
        return;
    const int count = drv.sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i)
        list << (FHost.Unicode() ? QString::fromUtf16(static_cast<const char16_t*>(
                                       drv.sqlite3_column_name16(stmt, i)))
                                 : QString::fromLocal8Bit(drv.sqlite3_column_name(stmt, i)));
    drv.sqlite3_finalize(stmt);
}

void TQNSQLiteSchemaReader::GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields) {
    FHost.CheckConnected();
    sqlite3_stmt* stmt = nullptr;
    FHost.InternalPrepare(SQL, stmt);
    try {
        GetSQLiteFieldRecs(stmt, FHost.Unicode(), FHost.TypeMappings(), nullptr, nullptr, Fields);
    } catch (...) {
        SQLite3Driver->sqlite3_finalize(stmt);
        throw;
    }
    SQLite3Driver->sqlite3_finalize(stmt);
}

// --- indexes ---

void TQNSQLiteSchemaReader::GetIndexes(const QString& tableName, TIndexRecordArray& indexRecs) {
    indexRecs.clear();
    QString keyType;
    IRecordSetPtr tableInfo, list;
    TableAndIndexListPragmas(tableName, tableInfo, list);
    const QStringList key = PrimaryKeyColumns(ReadTableInfo(tableInfo), &keyType);
    const bool hasKey = !key.isEmpty();
    const bool integerKey = IsRowIdKey(key, keyType, list);
    if (hasKey)
        indexRecs.append({QString(), TIndexOption::Primary | TIndexOption::Unique});
    bool keyNamed = false;
    for (int i = 0; i < list->GetRecordCount(); ++i) {
        const QString name = list->GetValueByName(i, QStringLiteral("name"));
        if (hasKey && !integerKey && !keyNamed && IsAutoIndexOfKey(list, i, name)) {
            indexRecs[0].IndexName = name;
            keyNamed = true;
            continue;
        }
        TIndexRecord rec;
        rec.IndexName = name;
        if (list->GetValueByName(i, QStringLiteral("unique")) == QLatin1String("1"))
            rec.Options = TIndexOption::Unique;
        indexRecs.append(rec);
    }
    if (indexRecs.size() > 1)
        std::stable_sort(indexRecs.begin(), indexRecs.end(),
                         [](const TIndexRecord& a, const TIndexRecord& b) {
                             const bool pa = a.Options.testFlag(TIndexOption::Primary);
                             const bool pb = b.Options.testFlag(TIndexOption::Primary);
                             if (pa != pb)
                                 return pa;
                             return a.IndexName.compare(b.IndexName, Qt::CaseInsensitive) < 0;
                         });
}

void TQNSQLiteSchemaReader::GetIndexFields(const QString& tableName, const QString& indexName,
                                           QStringList& fields) {
    fields.clear();
    if (indexName.isEmpty()) {
        const auto rows = ReadTableInfo(TableInfoPragma(tableName));
        if (!rows.empty()) {
            fields = PrimaryKeyColumns(rows, nullptr);
            return;
        }
    }
    QString db, table;
    ParseObject(tableName, db, table);
    const QString index =
        db.isEmpty() ? QuoteRawIdentifier(indexName)
                     : QuoteRawIdentifier(db) + QLatin1Char('.') + QuoteRawIdentifier(indexName);
    const IRecordSetPtr rs = FHost.GetRecordSet(TablePragma(QStringLiteral("index_info"), index));
    for (int i = 0; i < rs->GetRecordCount(); ++i)
        fields << rs->GetValueByName(i, QStringLiteral("name"));
}

void TQNSQLiteSchemaReader::UpdateIndexDefs(const QString& tableName, TIndexDefs& indexDefs) {
    indexDefs.Clear();
    QString keyType;
    IRecordSetPtr tableInfo, list;
    TableAndIndexListPragmas(tableName, tableInfo, list);
    const QStringList key = PrimaryKeyColumns(ReadTableInfo(tableInfo), &keyType);
    const bool integerKey = IsRowIdKey(key, keyType, list);
    if (integerKey)
        indexDefs.Add(QString(), RawNamesToFields({key.first()}),
                      TIndexOption::Primary | TIndexOption::Unique);
    QString db, table;
    ParseObject(tableName, db, table);
    for (int i = 0; i < list->GetRecordCount(); ++i) {
        const QString name = list->GetValueByName(i, QStringLiteral("name"));
        TIndexOptions options;
        if (list->GetValueByName(i, QStringLiteral("unique")) == QLatin1String("1"))
            options |= TIndexOption::Unique;
        if (!key.isEmpty() && !integerKey) {
            const bool isKey =
                list->GetNames().contains(QStringLiteral("origin"), Qt::CaseInsensitive)
                    ? list->GetValueByName(i, QStringLiteral("origin")) == QLatin1String("pk")
                    : name.compare(QStringLiteral("sqlite_autoindex_%1_1").arg(table),
                                   Qt::CaseInsensitive) == 0;
            if (isKey)
                options |= TIndexOption::Primary;
        }
        QStringList fields;
        GetIndexFields(tableName, name, fields);
        indexDefs.Add(name, RawNamesToFields(fields), options);
    }
}

// --- row ids ---

void TQNSQLiteSchemaReader::GetRowIDFields(const QString& tableName, QStringList& list) {
    // A table's answer is kept with its pragmas: opening a table asks it several times.
    QString key;
    bool isTable = false;
    TPragmaCache* cache = PragmaCacheOf(tableName, key, &isTable);
    std::optional<QString> rowIDName;
    if (cache == nullptr || !isTable) {
        list << ReadRowIDFields(tableName, rowIDName);
        return;
    }
    // Kept alive while the reading asks about the table again (a schema change seen there
    // starts a new cache).
    const std::shared_ptr<TPragmaCache> pinned = FPragmaCache;
    auto found = cache->RowIDFields.constFind(key);
    if (found == cache->RowIDFields.constEnd()) {
        found = cache->RowIDFields.insert(key, ReadRowIDFields(tableName, rowIDName));
        if (rowIDName)
            cache->RowIDColumnNames.insert(key, *rowIDName);
    }
    list << *found;
}

QStringList TQNSQLiteSchemaReader::ReadRowIDFields(const QString& tableName,
                                                   std::optional<QString>& rowIDName) {
    QStringList columns;
    GetFieldNamesFromTable(tableName, columns);
    QStringList aliases;
    for (const QString& alias : RowIDAliases())
        if (!columns.contains(alias, Qt::CaseInsensitive))
            aliases << alias;
    // A view or a WITHOUT ROWID table has no row id at all.
    if (!aliases.isEmpty()) {
        sqlite3_stmt* probe = nullptr;
        const int rc = FHost.InternalPrepareNoCheck(
            QStringLiteral("select ") + aliases.first() + QStringLiteral(" from ") +
                QuoteObject(tableName) + QStringLiteral(" limit 0"),
            probe);
        // Probed as "rowid": the probe's column has the name RowIDColumnName asks for.
        const bool named = aliases.first() == RowIDAliases().first();
        if (named)
            rowIDName = rc == SQLITE_OK && probe != nullptr
                            ? QString::fromUtf16(static_cast<const char16_t*>(
                                  SQLite3Driver->sqlite3_column_name16(probe, 0)))
                            : QString();
        if (probe)
            SQLite3Driver->sqlite3_finalize(probe);
        if (rc != SQLITE_OK)
            return {};
    }
    return aliases;
}

QString TQNSQLiteSchemaReader::RowIDColumnName(const TObjectName& table) {
    QString key;
    bool isTable = false;
    TPragmaCache* cache = PragmaCacheOf(table.Text(), key, &isTable);
    if (cache != nullptr && isTable) {
        const auto found = cache->RowIDColumnNames.constFind(key);
        if (found != cache->RowIDColumnNames.constEnd())
            return *found;
    }
    QString name;
    sqlite3_stmt* rowid = nullptr;
    if (FHost.InternalPrepareNoCheck(QStringLiteral("select rowid from ") + table.Quoted() +
                                         QStringLiteral(" limit 0, 0"),
                                     rowid) == SQLITE_OK &&
        rowid != nullptr)
        name = QString::fromUtf16(
            static_cast<const char16_t*>(SQLite3Driver->sqlite3_column_name16(rowid, 0)));
    if (rowid != nullptr)
        SQLite3Driver->sqlite3_finalize(rowid);
    if (cache != nullptr && isTable)
        cache->RowIDColumnNames.insert(key, name);
    return name;
}

QString TQNSQLiteSchemaReader::GetRowIDFieldName(const QString& tableName) {
    QStringList list;
    GetRowIDFields(tableName, list);
    return list.isEmpty() ? QString() : list.first();
}

bool TQNSQLiteSchemaReader::IsRowIDField(const QString& fieldName) {
    return RowIDAliases().contains(fieldName, Qt::CaseInsensitive);
}

QString TQNSQLiteSchemaReader::GetSelectSQL(const QString& tableName, const QStringList& list) {
    QString sql = QStringLiteral("select ");
    const QString rowID = GetRowIDFieldName(tableName);
    if (!rowID.isEmpty())
        sql += rowID + QStringLiteral(" as ") + rowID + QStringLiteral(", ");
    if (list.isEmpty()) {
        sql += QLatin1Char('*');
    } else {
        QStringList names;
        for (const QString& name : list)
            names << QuoteRawIdentifier(name);
        sql += names.join(QStringLiteral(", "));
    }
    return sql + QStringLiteral(" from ") + QuoteObject(tableName);
}

// --- virtual and shadow tables ---

bool TQNSQLiteSchemaReader::IsVirtualTable(const QString& TableName, QString& ModuleName) {
    ModuleName.clear();
    const QString ddl = GetObjectDDL(QString(), TableName);
    if (!IsCreateVirtualTable(ddl))
        return false;
    TVirtualTableRec vtab;
    GetVirtualTableRec(ddl, vtab);
    ModuleName = vtab.ModuleName;
    return true;
}

bool TQNSQLiteSchemaReader::IsFtsVirtualTable(const QString& TableName) {
    QString module;
    return IsVirtualTable(TableName, module) &&
           (module.compare(QLatin1String("fts3"), Qt::CaseInsensitive) == 0 ||
            module.compare(QLatin1String("fts4"), Qt::CaseInsensitive) == 0);
}

namespace {

template <typename Db>
QString ShadowModule(Db* database, const QString& tableName, bool fullText) {
    QString db, table;
    ParseObject(tableName, db, table);
    return ShadowOwnerModule(
        table,
        [&](const QString& owner) {
            QString module;
            database->IsVirtualTable(TObjectName(db, owner).Text(), module);
            return module;
        },
        fullText);
}

} // namespace

bool TQNSQLiteSchemaReader::IsFtsShadowTable(const QString& TableName) {
    return !ShadowModule(this, TableName, true).isEmpty();
}

bool TQNSQLiteSchemaReader::IsRtreeShadowTable(const QString& TableName) {
    return !ShadowModule(this, TableName, false).isEmpty();
}

bool TQNSQLiteSchemaReader::CanModifyTable(const QString& tableName) {
    return !IsFtsShadowTable(tableName) && !IsRtreeShadowTable(tableName);
}

// --- what a statement reads ---

QString TQNSQLiteSchemaReader::GetTableNameFromSQL(const QString& sql) {
    QString db, table;
    GetFullTableNameFromSQL(sql, db, table);
    // The analyser reports the parts as the statement writes them.
    return TObjectName::FromParts(db, table).Text();
}

int TQNSQLiteSchemaReader::GetTableCountFromSQL(const QString& sql) {
    return ::GetTableCountFromSQL(sql);
}
