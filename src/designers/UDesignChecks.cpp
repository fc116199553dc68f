#include "designers/UDesignChecks.h"

#include "quenta/core/QNObjectDefs.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sql/QNSQLiteScanner.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Only A to Z are folded; every other character, accented letters included, compares as it is.
QChar FoldAscii(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? QChar(char16_t(u + (u'a' - u'A'))) : c;
}

// The prefix compares folded, so "SQLITE_x" is reserved too; the size test keeps a name shorter
// than the prefix from matching through left(), which would return the whole name.
bool IsReserved(const QString& name) {
    static const QString prefix = QStringLiteral("sqlite_");
    return name.size() >= prefix.size() && SameSQLiteName(name.left(prefix.size()), prefix);
}

bool IsTempSchema(const QString& schema) {
    return SameSQLiteName(schema, QStringLiteral("temp"));
}

// An empty schema stands for main, so "" and "MAIN" are the same schema.
bool SameSchema(const QString& a, const QString& b) {
    const QString main = QStringLiteral("main");
    return SameSQLiteName(a.isEmpty() ? main : a, b.isEmpty() ? main : b);
}

// Each name is quoted only where QuoteRawIdentifierIfNeeded quotes it, and the names are joined
// with ", ".
QString ColumnList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << QuoteRawIdentifierIfNeeded(name);
    return quoted.join(QStringLiteral(", "));
}

// The first value of a one-column query with the name bound to ?1, per schema; a database
// that is not connected has none.
struct TSchemaRow {
    QString Schema;
    QString Value;
};

// For each schema this builds "select <column> from <schema table> where <condition> and name = ?1
// collate nocase". Column and condition go into the text as given; only the name is bound. One
// name found in two databases yields two rows, each paired with its schema.
QList<TSchemaRow> SchemaRows(const TDesignNameScope& scope, const QString& condition,
                             const QString& column, const QString& name) {
    QList<TSchemaRow> rows;
    if (scope.Database == nullptr || !scope.Database->Connected())
        return rows;
    // temp and main are always queried; only other databases are tested for being attached.
    for (const QString& schema : scope.Schemas) {
        // A database that is not attached has no objects (and no schema table to read).
        if (!IsTempSchema(schema) && !SameSchema(schema, QString()) &&
            !scope.Database->DatabaseExists(schema))
            continue;
        const QString sql = QStringLiteral("select ") + column + QStringLiteral(" from ") +
                            scope.Database->SchemaTable(schema) + QStringLiteral(" where ") +
                            condition + QStringLiteral(" and name = ?1 collate nocase");
        for (const QString& value : scope.Database->BoundValues(sql, {name}))
            rows.append({schema, value});
    }
    return rows;
}

// Whether a schema row belongs to the designed object (a temporary trigger may belong to a
// table of any database).
bool IsOwnObject(const TDesignNameScope& scope, const TSchemaRow& row, bool anyTemp = false) {
    // An empty OwnObject, as when nothing is replaced, makes no row the object's own, so any match
    // counts against the name. With anyTemp, a row in temp passes whatever OwnSchema is.
    return !scope.OwnObject.isEmpty() &&
           (SameSchema(row.Schema, scope.OwnSchema) || (anyTemp && IsTempSchema(row.Schema))) &&
           SameSQLiteName(row.Value, scope.OwnObject);
}

// An empty collation is BINARY, so "" and "binary" compare equal.
bool SameCollation(const QString& a, const QString& b) {
    const QString binary = QStringLiteral("BINARY");
    return SameSQLiteName(a.isEmpty() ? binary : a, b.isEmpty() ? binary : b);
}

} // namespace

// Folding keeps each character, so names of different lengths can never match.
bool SameSQLiteName(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// Gives the first match, or -1 when none matches.
int IndexOfSQLiteName(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (SameSQLiteName(names[i], name))
            return int(i);
    return -1;
}

// --- names in the schema ---

QString IndexNameError(const QString& name, const TDesignNameScope& scope) {
    // The checks run from cheapest to dearest: the reserved prefix, the design's own index names,
    // the designed table, then schema queries.
    if (IsReserved(name))
        return QStringLiteral("Index names beginning with 'sqlite_' are reserved for use by "
                              "SQLite.");
    if (IndexOfSQLiteName(scope.DesignNames, name) >= 0)
        return QStringLiteral("The table design already has an index named ") + name +
               QLatin1Char('.');
    // The designed table is checked by its design name, since a new or renamed table is not yet in
    // the schema under that name.
    if (!scope.DesignedTable.isEmpty() && SameSQLiteName(name, scope.DesignedTable))
        return QStringLiteral("There is already a table named ") + name + QLatin1Char('.');
    // Returns on the first row found; row.Value is the object's type, so the message says "table"
    // or "view".
    for (const TSchemaRow& row : SchemaRows(scope, QStringLiteral("type in ('table', 'view')"),
                                            QStringLiteral("type"), name))
        return QStringLiteral("There is already a ") + row.Value + QStringLiteral(" named ") +
               name + QLatin1Char('.');
    // The apply drops the designed table's own indexes before it creates the design's.
    for (const TSchemaRow& row :
         SchemaRows(scope, QStringLiteral("type = 'index'"), QStringLiteral("tbl_name"), name))
        if (!IsOwnObject(scope, row))
            return QStringLiteral("Index ") + name + QStringLiteral(" already exists on table ") +
                   QuoteRawIdentifierIfNeeded(row.Value) + QLatin1Char('.');
    return {};
}

// Unlike an index name, a trigger name is checked only against other triggers, not against tables
// or views.
QString TriggerNameError(const QString& name, const TDesignNameScope& scope) {
    if (IsReserved(name))
        return QStringLiteral("Trigger names beginning with 'sqlite_' are reserved for use by "
                              "SQLite.");
    if (IndexOfSQLiteName(scope.DesignNames, name) >= 0)
        return QStringLiteral("The design already has a trigger named ") + name + QLatin1Char('.');
    // The apply drops the designed object's own triggers before it creates the design's.
    for (const TSchemaRow& row :
         SchemaRows(scope, QStringLiteral("type = 'trigger'"), QStringLiteral("tbl_name"), name))
        if (!IsOwnObject(scope, row, true))
            return QStringLiteral("Trigger ") + name + QStringLiteral(" already exists on ") +
                   QuoteRawIdentifierIfNeeded(row.Value) + QLatin1Char('.');
    return {};
}

// --- keys ---

const TParentKeys::TColumn* TParentKeys::FindColumn(const QString& name) const {
    // Gives a pointer into Columns, valid only while Columns is not changed.
    for (const TColumn& column : Columns)
        if (SameSQLiteName(column.Name, name))
            return &column;
    return nullptr;
}

// Gives the first key marked Primary, or null.
const TTableKey* TParentKeys::PrimaryKey() const {
    for (const TTableKey& key : Keys)
        if (key.Primary)
            return &key;
    return nullptr;
}

// Holds only for a one-column primary key whose declared type is INTEGER in any case. "INT" or
// "BIGINT" does not count.
bool TParentKeys::RowIdKey() const {
    const TTableKey* key = PrimaryKey();
    if (key == nullptr || key->Columns.size() != 1)
        return false;
    const TColumn* column = FindColumn(key->Columns.first().Name);
    return column != nullptr &&
           column->DeclaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}

// For each primary key column in key order, this gives its OldPosition, or -1 for a name not in
// Columns. A key (b, a) with a at 0 and b at 1 gives [1, 0]. The list is empty without a primary
// key.
QList<int> TParentKeys::PrimaryKeyPositions() const {
    QList<int> positions;
    if (const TTableKey* key = PrimaryKey())
        for (const TKeyColumn& keyColumn : key->Columns) {
            const TColumn* column = FindColumn(keyColumn.Name);
            positions << (column ? column->OldPosition : -1);
        }
    return positions;
}

bool FindParentKey(const TParentKeys& parent, const QStringList& parentKey, int childCount,
                   const QList<int>* previousPrimaryKey) {
    const TTableKey* primary = parent.PrimaryKey();
    if (parentKey.isEmpty()) {
        // The primary key, whatever its collations; the child's values map to its columns in
        // key order.
        if (primary == nullptr || primary->Columns.size() != childCount)
            return false;
        // With the positions from before the change, the key must sit on the same old columns in
        // the same order. For example, [0] before and a key now on the column that was at 2 gives
        // [2] and fails. A key column new to the table gives -1 and fails too.
        if (previousPrimaryKey != nullptr) {
            const QList<int> positions = parent.PrimaryKeyPositions();
            return !positions.contains(-1) && positions == *previousPrimaryKey;
        }
        return true;
    }
    // A non-empty parent key must be exactly as wide as the child key.
    if (parentKey.size() != childCount)
        return false;
    const bool rowId = parent.RowIdKey();
    // The row id needs no index.
    if (childCount == 1 && rowId && SameSQLiteName(primary->Columns.first().Name, parentKey[0]))
        return true;
    for (const TTableKey& key : parent.Keys) {
        // The row-id key was handled above; only keys of the child's width can match.
        if ((key.Primary && rowId) || key.Columns.size() != childCount)
            continue;
        bool matches = true;
        // Each key column must be named in parentKey in any order; with equal widths the two name
        // sets are then the same. An index collation that is empty defaults to the column's. A
        // NOCASE column matches only a NOCASE index entry, so a BINARY one fails.
        for (const TKeyColumn& keyColumn : key.Columns) {
            const TParentKeys::TColumn* column = parent.FindColumn(keyColumn.Name);
            // The key must compare each column as the column itself does.
            if (column == nullptr || IndexOfSQLiteName(parentKey, keyColumn.Name) < 0 ||
                !SameCollation(keyColumn.Collate.isEmpty() ? column->Collate : keyColumn.Collate,
                               column->Collate)) {
                matches = false;
                break;
            }
        }
        if (matches)
            return true;
    }
    return false;
}

QString ReferencingKeysError(const QList<TReferencingKey>& keys, const TParentKeys& before,
                             const TParentKeys& after, const QString& parentTable) {
    // A key is reported only when it matched before and no longer matches after. A key already
    // broken before is passed over. Only the first failing key is returned.
    for (const TReferencingKey& key : keys) {
        const QList<int>* previous = key.HasPreviousPrimaryKey ? &key.PreviousPrimaryKey : nullptr;
        const int width = int(key.ChildKey.size());
        if (FindParentKey(after, key.ParentKey, width, previous) ||
            !FindParentKey(before, key.ParentKey, width, previous))
            continue;
        const QString child =
            key.ChildTable + QStringLiteral(" (") + ColumnList(key.ChildKey) + QLatin1Char(')');
        QString text =
            QStringLiteral("The foreign key of ") + child + QStringLiteral(" refers to ");
        if (key.ParentKey.isEmpty())
            text += QStringLiteral("the primary key of ") + parentTable +
                    QStringLiteral(", which would then no longer be on the same columns.");
        else
            text += parentTable + QStringLiteral(" (") + ColumnList(key.ParentKey) +
                    QStringLiteral("), which would then have no primary key or unique index on "
                                   "these columns with the columns' own collations.");
        return text + QStringLiteral("\nEvery change to ") + key.ChildTable +
               QStringLiteral(" would fail with \"foreign key mismatch\".");
    }
    return {};
}

// --- column names and texts written into CREATE TABLE ---

QString ColumnNameError(const QString& name, const QStringList& otherNames) {
    if (name.isEmpty())
        return QStringLiteral("A field needs a name.");
    // The message quotes the other field as it is stored, which may differ in case from the name
    // typed.
    if (const int other = IndexOfSQLiteName(otherNames, name); other >= 0)
        return QStringLiteral("The table design already has a field named ") +
               QuoteRawIdentifierIfNeeded(otherNames[other]) + QLatin1Char('.');
    return {};
}

QString ExpressionError(const QString& text, const QString& what) {
    // The statement writes "(" + text + ")": the closing parenthesis must come out of the
    // scan as the token right after the text, at the depth the text started at.
    const QString probe = text + QLatin1Char(')');
    // The text's length is where the probe's own ")" starts. For "a+(b" the probe is "a+(b)": the
    // ")" at 4 ends the scan at depth 1, so the "(" is unclosed. For "a)" the ")" at 1 drops the
    // depth to -1. An empty text passes.
    const qsizetype end = text.size();
    int depth = 0;
    bool closed = false;
    QString error;
    ScanSQLTokens(QStringView(probe),
                  [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) -> bool {
                      if (from == end && type == ttCloseParen) {
                          if (depth > 0)
                              error = what + QStringLiteral(" has a \"(\" without \")\".");
                          closed = true;
                          return false;
                      }
                      // A token that starts with a quote character but that the scanner does not
                      // mark quoted never ended. Such a token would also swallow the probe's ")".
                      if (!quoted && length > 0 && sqlscan::OpensQuote(probe[from].unicode())) {
                          error =
                              what + QStringLiteral(" has a quote or \"[\" that is not closed.");
                          return false;
                      }
                      switch (type) {
                      case ttOpenParen:
                          ++depth;
                          break;
                      case ttCloseParen:
                          if (--depth < 0) {
                              error = what + QStringLiteral(" has a \")\" without \"(\".");
                              return false;
                          }
                          break;
                      case ttComma:
                      case ttSemicolon:
                          if (depth == 0) {
                              error = what +
                                      QStringLiteral(" must be one expression: it has a \"") +
                                      probe[from] + QStringLiteral("\" outside parentheses.");
                              return false;
                          }
                          break;
                      default:
                          break;
                      }
                      return true;
                  });
    // When the probe's ")" never came out as its own token, a comment or quote ran over it, as
    // with "1 -- x".
    if (error.isEmpty() && !closed)
        error = what + QStringLiteral(" ends inside a comment or a quote.");
    return error;
}

QString DefaultValueError(const QString& text) {
    const QString what = QStringLiteral("The default");
    if (QString error = ExpressionError(text, what); !error.isEmpty())
        return error;
    // Otherwise the default is written bare, so a text that scans as more than one token is
    // refused.
    if (DefaultToSQL(text) != text)
        return {}; // written in parentheses
    int tokens = 0;
    ScanSQLTokens(QStringView(text),
                  [&tokens](qsizetype, qsizetype, TTokenType, bool) { ++tokens; });
    if (tokens > 1)
        return what + QStringLiteral(" must be one value, or an expression in parentheses: ") +
               text;
    return {};
}

QString CollationNameError(const QString& text) {
    if (text.isEmpty())
        return {};
    // Only one bare or quoted identifier passes: "NOCASE" is one token, while "no case" is two and
    // is refused. An empty text keeps the column's default collation.
    int tokens = 0;
    bool name = false;
    ScanSQLTokens(
        QStringView(text), [&](qsizetype from, qsizetype length, TTokenType type, bool quoted) {
            ++tokens;
            name = type == ttUnknown && (quoted || IsValidIdentifier(text.mid(from, length)));
        });
    if (tokens == 1 && name)
        return {};
    return QStringLiteral("The collation must be one name: ") + text;
}

// --- keys as the dialogs write them ---

QString KeyText(const QStringList& rawNames) {
    return ColumnList(rawNames);
}

TParentKeys TableKeys(TQNSQLiteDatabase& database, const QString& schema, const QString& table) {
    TParentKeys keys;
    // Each query gives its rows as one JSON array: the connection answers one column.
    auto rows = [&database](const QString& sql, const QStringList& values) {
        const QString json = database.BoundValues(sql, values).value(0);
        return QJsonDocument::fromJson(json.toUtf8()).array();
    };
    // The CREATE TABLE text, from which GetSQLFieldInfo takes each column's collation, which
    // table_info does not report.
    const QString ddl =
        database
            .BoundValues(QStringLiteral("select sql from ") + database.SchemaTable(schema) +
                             QStringLiteral(" where type = 'table' and name = ?1"),
                         {table})
            .value(0);
    QList<TKeyColumn> primary;
    // pk is the column's 1-based place in the primary key, or 0 outside it.
    for (const QJsonValue row :
         rows(QStringLiteral("select json_group_array(json_array(cid, name, type, pk)) from "
                             "(select * from pragma_table_info(?1, ?2) order by cid)"),
              {table, schema})) {
        const QJsonArray column = row.toArray();
        TSQLFieldRec rec;
        GetSQLFieldInfo(ddl, column[1].toString(), rec);
        keys.Columns.append(
            {column[1].toString(), column[2].toString(), rec.Collate, column[0].toInt()});
        // The list is padded so each column lands at pk - 1 whatever order the columns come in. A
        // column with pk 2 read before the one with pk 1 still ends up second.
        if (column[3].toInt() > 0) {
            while (primary.size() < column[3].toInt())
                primary.append(TKeyColumn());
            primary[column[3].toInt() - 1] = {column[1].toString(), QString()};
        }
    }
    // The unique indexes without WHERE; the primary key's own index gives its collations.
    for (const QJsonValue row :
         rows(QStringLiteral("select json_group_array(json_array(name, origin)) from "
                             "pragma_index_list(?1, ?2) where \"unique\" and not partial"),
              {table, schema})) {
        const QJsonArray index = row.toArray();
        TTableKey key;
        key.Primary = index[1].toString() == QLatin1String("pk");
        // Only key entries in seqno order are read, leaving out the row id that xinfo lists after
        // them.
        for (const QJsonValue column :
             rows(QStringLiteral("select json_group_array(json_array(name, coll)) from (select * "
                                 "from pragma_index_xinfo(?1, ?2) where key order by seqno)"),
                  {index[0].toString(), schema}))
            key.Columns.append({column.toArray()[0].toString(), column.toArray()[1].toString()});
        if (key.Primary)
            primary.clear();
        keys.Keys.append(key);
    }
    // A primary key without an index of its own: the row id.
    if (!primary.isEmpty()) {
        TTableKey key;
        key.Primary = true;
        key.Columns = primary;
        keys.Keys.append(key);
    }
    return keys;
}

QString ForeignKeyError(const TParentKeys& parent, const QString& parentTable,
                        const QStringList& childKey, const QStringList& parentKey) {
    if (childKey.isEmpty())
        return QStringLiteral("A foreign key needs a child key.");
    // Without a parent key any width is accepted here; FindParentKey then asks for a primary key
    // of the child's width.
    if (!parentKey.isEmpty() && parentKey.size() != childKey.size())
        return QStringLiteral("The child key has ") + QString::number(childKey.size()) +
               QStringLiteral(" fields and the parent key ") + QString::number(parentKey.size()) +
               QStringLiteral(": both keys need the same number of fields.");
    // No earlier key positions are given, so only the parent's current keys decide.
    if (FindParentKey(parent, parentKey, int(childKey.size())))
        return {};
    const QString text =
        parentKey.isEmpty()
            ? QString(QStringLiteral("Without a parent key, the foreign key refers to the "
                                     "primary key of ") +
                      parentTable +
                      QStringLiteral(", which has none with as many fields as the child "
                                     "key."))
            : QString(parentTable + QStringLiteral(" (") + ColumnList(parentKey) +
                      QStringLiteral(") has no primary key or unique index on these "
                                     "fields with the fields' own collations."));
    return text + QStringLiteral("\nEvery change to the table would fail with \"foreign key "
                                 "mismatch\".");
}
