#pragma once

// Definitions of schema objects that print their own CREATE statements. They are plain
// owned objects without database access: callers fill them, ask for the SQL and free them.
//
// Layout of generated DDL: the statement head and " (", then one column or table constraint
// per line, each line after the first introduced by ", ", every line by CR LF and two
// spaces; the statement ends with ");". Index and trigger statements follow, each after a
// CR LF.

#include "platform/db/FieldDefs.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The DDL column and the dataset's field-definition item share a name; each lives in a
// namespace named after its unit so both can be used in one place.
namespace QNObjectDefs {

// A column of a table definition.
class TQNFieldDef {
public:
    TQNFieldDef() = default;
    TQNFieldDef(const QString& fieldName, const QString& declaredType, const QString& defaultValue,
                const QString& collate, bool notNull, const QString& notNullConflictClause);

    QString FieldName;
    QString DeclaredType;
    QString DefaultValue;
    bool NotNull = false;
    QString Collate;
    QString NotNullConflictClause;
};

} // namespace QNObjectDefs

// One column of an index.
class TQNIndexFieldDef {
public:
    TQNIndexFieldDef() = default;
    TQNIndexFieldDef(const QString& fieldName, const QString& collate, const QString& sortOrder,
                     bool autoincrement);

    QString FieldName;
    QString Collate;
    QString SortOrder; // "ASC", "DESC" or empty
    bool Autoincrement = false;
};

class TQNIndexFieldDefs {
public:
    TQNIndexFieldDefs() = default;
    TQNIndexFieldDefs(const TQNIndexFieldDefs& other);
    TQNIndexFieldDefs& operator=(const TQNIndexFieldDefs& other);

    TQNIndexFieldDef* AddField(const QString& fieldName, const QString& collate = QString(),
                               const QString& sortOrder = QString(), bool autoincrement = false);
    int Count() const { return int(FItems.size()); }
    TQNIndexFieldDef* Items(int index) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TQNIndexFieldDef>> FItems;
};

class TQNIndexDef {
public:
    // Each name becomes an index field without collation, sort order or autoincrement.
    TQNIndexDef(const QString& indexName, const QStringList& fields, TIndexOptions options,
                const QString& conflictClause = QString());
    // Copies every field with its collation, sort order and autoincrement.
    TQNIndexDef(const QString& indexName, const TQNIndexFieldDefs& fields, TIndexOptions options,
                const QString& conflictClause = QString());

    QString IndexName;
    TIndexOptions Options;
    QStringList Fields;
    TQNIndexFieldDefs IndexFields;
    QString ConflictClause;
};

class TQNTriggerDef {
public:
    // The SQL is trimmed and ends with ";" unless it is empty.
    TQNTriggerDef(const QString& triggerName, const QString& sql);

    QString TriggerName;
    QString SQL;
};

class TQNUniqueConstraintDef {
public:
    QString ConstraintName;
    QStringList Fields;
    QString ConflictClause;
};

class TQNCheckConstraintDef {
public:
    QString ConstraintName;
    QString Expression;
};

class TQNForeignKeyDef {
public:
    // A key with one child column is written on that column.
    bool IsColumnConstraint() const { return ChildKey.size() == 1; }
    // The clause as written on the column (one child column) or as a table constraint.
    QString GetClause() const;
    // The table-constraint form, "FOREIGN KEY(...)" included, whatever the key's width.
    QString GetTableClause() const;

    QString ConstraintName;
    QStringList ChildKey;
    QStringList ParentKey;
    QString Deferrable;
    QString OnDeleteAction;
    QString OnUpdateAction;
    QString ParentTableName;
    QString Initially;
    QString MatchName;

private:
    QString BuildClause(bool columnConstraint) const;
};

class TQNViewDef {
public:
    // The AS clause is trimmed and ends with ";" unless it is empty.
    TQNViewDef(const QString& viewName, const QString& asClause, bool isTemporary = false);

    TQNTriggerDef* AddTrigger(std::unique_ptr<TQNTriggerDef> trigger);
    TQNTriggerDef* AddTrigger(const QString& triggerName, const QString& sql);
    int TriggerCount() const { return int(FTriggers.size()); }
    TQNTriggerDef* Triggers(int index) const;
    void ClearTriggers() { FTriggers.clear(); }
    void Clear() { ClearTriggers(); }

    QString GetCreateSQL(bool includeStructure, bool includeTriggers) const;

    QString AsClause;
    QString ViewName;
    bool IsTemporary = false;

private:
    std::vector<std::unique_ptr<TQNTriggerDef>> FTriggers;
};

class TQNVirtualTableDef {
public:
    explicit TQNVirtualTableDef(const QString& tableName);

    QString GetCreateSQL() const;

    QString TableName;
    QString ModuleName;
    QString ModuleArguments;
};

class TQNTableDef {
public:
    using TQNFieldDef = QNObjectDefs::TQNFieldDef;

    // The name may be qualified by a database name and a dot.
    explicit TQNTableDef(const QString& tableName);

    int FieldCount() const { return int(FFields.size()); }
    TQNFieldDef* Fields(int index) const;
    int IndexCount() const { return int(FIndexes.size()); }
    TQNIndexDef* Indexes(int index) const;
    int TriggerCount() const { return int(FTriggers.size()); }
    TQNTriggerDef* Triggers(int index) const;
    int UniqueConstraintCount() const { return int(FUniqueConstraints.size()); }
    TQNUniqueConstraintDef* UniqueConstraints(int index) const;
    int CheckConstraintCount() const { return int(FCheckConstraints.size()); }
    TQNCheckConstraintDef* CheckConstraints(int index) const;
    int ForeignKeyCount() const { return int(FForeignKeys.size()); }
    TQNForeignKeyDef* ForeignKeys(int index) const;

    TQNFieldDef* AddField(std::unique_ptr<TQNFieldDef> field);
    TQNFieldDef* AddField(const QString& fieldName, const QString& declaredType,
                          const QString& defaultValue = QString(),
                          const QString& collate = QString(), bool notNull = false,
                          const QString& notNullConflictClause = QString());
    TQNIndexDef* AddIndex(std::unique_ptr<TQNIndexDef> index);
    TQNIndexDef* AddIndex(const QString& indexName, const TQNIndexFieldDefs& fields,
                          TIndexOptions options, const QString& conflictClause = QString());
    TQNTriggerDef* AddTrigger(std::unique_ptr<TQNTriggerDef> trigger);
    TQNTriggerDef* AddTrigger(const QString& triggerName, const QString& sql);
    TQNUniqueConstraintDef* AddUniqueConstraint(std::unique_ptr<TQNUniqueConstraintDef> def);
    TQNCheckConstraintDef* AddCheckConstraint(std::unique_ptr<TQNCheckConstraintDef> def);
    TQNForeignKeyDef* AddForeignKey(std::unique_ptr<TQNForeignKeyDef> def);

    // The first index whose name is exactly indexName (case-sensitive); null when none.
    TQNIndexDef* FindIndex(const QString& indexName) const;

    void ClearFields() { FFields.clear(); }
    void ClearIndexes() { FIndexes.clear(); }
    void ClearTriggers() { FTriggers.clear(); }
    // Unique and check constraints (foreign keys stay).
    void ClearConstraints();
    // Fields, indexes, unique and check constraints.
    void Clear();

    QString GetCreateSQL(bool includeStructure, bool includeIndexes, bool includeTriggers) const;
    // CREATE [UNIQUE] INDEX for a non-primary index; assertion failure for a primary one.
    QString GetIndexSQL(const TQNIndexDef& index) const;
    // "(" + the quoted names joined by ", " + ")".
    static QString MakeColumnList(const QStringList& names);
    // The index's columns with their collations and sort orders, joined by ", ".
    static QString GetSQLFieldNames(const TQNIndexDef& index);

    QString TableName;
    bool IsTemporary = false;

private:
    std::vector<std::unique_ptr<TQNFieldDef>> FFields;
    std::vector<std::unique_ptr<TQNIndexDef>> FIndexes;
    std::vector<std::unique_ptr<TQNTriggerDef>> FTriggers;
    std::vector<std::unique_ptr<TQNUniqueConstraintDef>> FUniqueConstraints;
    std::vector<std::unique_ptr<TQNCheckConstraintDef>> FCheckConstraints;
    std::vector<std::unique_ptr<TQNForeignKeyDef>> FForeignKeys;
};

// A column default as SQL: literals and plain words as they are, anything else (numbers
// with a sign or a point, expressions) in parentheses.
QString DefaultToSQL(const QString& defaultValue);
// A declared type as a CREATE TABLE writes it: as it is where the engine reads it so (names,
// then an optional "(" signed number ["," signed number] ")"), else quoted as one name.
QString DeclaredTypeToSQL(const QString& declaredType);
// "CONSTRAINT name " for a constraint's name; nothing for none and for a name of the kind
// the engine gives its own objects ("sqlite_..."), which no constraint may take.
QString ConstraintNameSQL(const QString& constraintName);
