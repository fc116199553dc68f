#pragma once

// Checks the designers run when an editor's OK would otherwise hand the engine a design it
// refuses at apply time (rolling the whole apply back) or accepts and then breaks on: names
// that clash in the schema, and foreign keys that no longer find the key they refer to.
//
// SQLite compares the names of tables, indexes, triggers and columns with its own rule:
// ASCII letters are folded, every other character must match exactly ("Äx" and "äx" are two
// names).

#include <QList>
#include <QString>
#include <QStringList>

class TQNSQLiteDatabase;

// Whether SQLite takes the two names for one.
bool SameSQLiteName(const QString& a, const QString& b);
// The first entry SQLite takes for the name, else -1.
int IndexOfSQLiteName(const QStringList& names, const QString& name);

// --- names in the schema ---

// Where a new index or trigger of a design lands, and what the apply drops before creating
// it.
struct TDesignNameScope {
    // The connection (none: only the design's own names are checked).
    TQNSQLiteDatabase* Database = nullptr;
    // The databases ("main", "temp", an attached name) the object may be created in.
    QStringList Schemas;
    // The table or view in the database whose own indexes and triggers the apply drops first
    // (raw name; empty for a new design), and its database.
    QString OwnSchema;
    QString OwnObject;
    // The designed table's own name (raw): an index may not take it.
    QString DesignedTable;
    // The names the design gives other objects of the same kind.
    QStringList DesignNames;
};

// Why the name cannot be given to an index of the design (empty when it can): reserved,
// another index of the design, a table or view of the schema, another table's index.
QString IndexNameError(const QString& name, const TDesignNameScope& scope);
// The same for a trigger: reserved, another trigger of the design, another table's or view's
// trigger. (A trigger may share a table's or an index's name.)
QString TriggerNameError(const QString& name, const TDesignNameScope& scope);

// --- keys a foreign key refers to ---

// One column of a key as the key declares it: the column and the key's collation for it
// (empty: the column's own).
struct TKeyColumn {
    QString Name;
    QString Collate;
};

// A key of a table: its primary key or a UNIQUE constraint or unique index without WHERE.
struct TTableKey {
    qint64 Id = 0; // the design row it comes from (0: none)
    bool Primary = false;
    QList<TKeyColumn> Columns;
};

// What SQLite looks at when it searches the parent key of a foreign key.
struct TParentKeys {
    struct TColumn {
        QString Name;
        QString DeclaredType;
        QString Collate;      // the column's own collation (empty: BINARY)
        int OldPosition = -1; // its index in the table as it exists (-1: new)
    };
    QList<TColumn> Columns;
    QList<TTableKey> Keys;

    const TColumn* FindColumn(const QString& name) const;
    const TTableKey* PrimaryKey() const;
    // The primary key is the row id: one column declared INTEGER exactly.
    bool RowIdKey() const;
    // The old positions of the primary key's columns, in key order (-1 for a new column).
    QList<int> PrimaryKeyPositions() const;
};

// Whether a foreign key whose child key has childCount columns finds its parent key:
// parentKey names the parent's columns (raw; empty: the primary key). An explicit key needs
// the row-id column, or a key on the same columns in any order whose every column has the
// column's own collation. An implicit key needs a primary key as wide as the child key and,
// when previousPrimaryKey is given (the old positions of the key the child rows refer to),
// on those same columns in that order.
bool FindParentKey(const TParentKeys& parent, const QStringList& parentKey, int childCount,
                   const QList<int>* previousPrimaryKey = nullptr);

// A foreign key that refers to the designed table.
struct TReferencingKey {
    QString ChildTable; // for messages
    QStringList ChildKey;
    QStringList ParentKey; // empty: the primary key
    // The old key positions its rows refer to (for an implicit key of a table that exists).
    bool HasPreviousPrimaryKey = false;
    QList<int> PreviousPrimaryKey;
};

// The first referencing key that found its parent key in before and finds none in after,
// as a message naming the child; empty when every such key still finds one. (A key that
// found none before was broken by an earlier change and is not this change's to refuse.)
QString ReferencingKeysError(const QList<TReferencingKey>& keys, const TParentKeys& before,
                             const TParentKeys& after, const QString& parentTable);

// --- column names and texts written into CREATE TABLE ---

// Why a column of the design cannot take the name (empty when it can): empty, or another
// column's name as SQLite compares names.
QString ColumnNameError(const QString& name, const QStringList& otherNames);

// Why the text cannot stand as one expression inside the parentheses the statement puts
// around it (empty when it can): a quote or comment left open (it would swallow the closing
// parenthesis), a parenthesis without partner, or a "," or ";" outside parentheses (it would
// add columns or constraints the design does not have). what names the text in the message.
QString ExpressionError(const QString& text, const QString& what);

// The same for a column's default; a default the statement writes without parentheses
// (no operator or punctuation in it) must also be one word, number or string: more would
// become constraints of the column ("0 NOT NULL").
QString DefaultValueError(const QString& text);

// Why the text cannot follow COLLATE (empty when it can): one name, plain or quoted.
QString CollationNameError(const QString& text);

// --- keys as the dialogs write them ---

// Raw column names, each quoted only where needed, joined by ", " (FieldsToList reads them
// back unchanged).
QString KeyText(const QStringList& rawNames);

// The columns and keys of a table as it exists in the database (schema: "main", "temp" or
// an attached name).
TParentKeys TableKeys(TQNSQLiteDatabase& database, const QString& schema, const QString& table);

// Why a foreign key with these raw keys cannot find its parent key (empty when it can): no
// child key, keys of different widths, or no primary key or unique index on the parent key's
// columns with the columns' own collations.
QString ForeignKeyError(const TParentKeys& parent, const QString& parentTable,
                        const QStringList& childKey, const QStringList& parentKey);
