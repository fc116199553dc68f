#include "designers/UDesignChecks.h"

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

namespace {

QChar FoldAscii(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? QChar(char16_t(u + (u'a' - u'A'))) : c;
}

bool IsReserved(const QString& name) {
    static const QString prefix = QStringLiteral("sqlite_");
    return name.size() >= prefix.size() && SameSQLiteName(name.left(prefix.size()), prefix);
}

bool IsTempSchema(const QString& schema) {
    return SameSQLiteName(schema, QStringLiteral("temp"));
}

bool SameSchema(const QString& a, const QString& b) {
    const QString main = QStringLiteral("main");
    return SameSQLiteName(a.isEmpty() ? main : a, b.isEmpty() ? main : b);
}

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

QList<TSchemaRow> SchemaRows(const TDesignNameScope& scope, const QString& condition,
                             const QString& column, const QString& name) {
    QList<TSchemaRow> rows;
    if (scope.Database == nullptr || !scope.Database->Connected())
        return rows;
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
    return !scope.OwnObject.isEmpty() &&
           (SameSchema(row.Schema, scope.OwnSchema) || (anyTemp && IsTempSchema(row.Schema))) &&
           SameSQLiteName(row.Value, scope.OwnObject);
}

bool SameCollation(const QString& a, const QString& b) {
    const QString binary = QStringLiteral("BINARY");
    return SameSQLiteName(a.isEmpty() ? binary : a, b.isEmpty() ? binary : b);
}

} // namespace

bool SameSQLiteName(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

int IndexOfSQLiteName(const QStringList& names, const QString& name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (SameSQLiteName(names[i], name))
            return int(i);
    return -1;
}

// --- names in the schema ---

QString IndexNameError(const QString& name, const TDesignNameScope& scope) {
    if (IsReserved(name))
        return QStringLiteral("Index names beginning with 'sqlite_' are reserved for use by "
                              "SQLite.");
    if (IndexOfSQLiteName(scope.DesignNames, name) >= 0)
        return QStringLiteral("The table design already has an index named ") + name +
               QLatin1Char('.');
    if (!scope.DesignedTable.isEmpty() && SameSQLiteName(name, scope.DesignedTable))
        return QStringLiteral("There is already a table named ") + name + QLatin1Char('.');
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
    for (const TColumn& column : Columns)
        if (SameSQLiteName(column.Name, name))
            return &column;
    return nullptr;
}

const TTableKey* TParentKeys::PrimaryKey() const {
    for (const TTableKey& key : Keys)
        if (key.Primary)
            return &key;
    return nullptr;
}

bool TParentKeys::RowIdKey() const {
    const TTableKey* key = PrimaryKey();
    if (key == nullptr || key->Columns.size() != 1)
        return false;
    const TColumn* column = FindColumn(key->Columns.first().Name);
    return column != nullptr &&
           column->DeclaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}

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
        if (previousPrimaryKey != nullptr) {
            const QList<int> positions = parent.PrimaryKeyPositions();
            return !positions.contains(-1) && positions == *previousPrimaryKey;
        }
        return true;
    }
    if (parentKey.size() != childCount)
        return false;
    const bool rowId = parent.RowIdKey();
    // The row id needs no index.
    if (childCount == 1 && rowId && SameSQLiteName(primary->Columns.first().Name, parentKey[0]))
        return true;
    for (const TTableKey& key : parent.Keys) {
        if ((key.Primary && rowId) || key.Columns.size() != childCount)
            continue;
        bool matches = true;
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
