#pragma once

// The carriers that take design rows and whole schema objects through the clipboard: one class
// per kind, its Items in the design table's column order, every value text except a trigger's
// temporary flag. They travel in the text form of UObjectPersist.

#include "designers/UObjectPersist.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TClipFieldInfo {
    QString FieldName, DeclaredType, FieldType, Size, Precision, NotNull, NotNullOnConflict,
        DefaultValue, Collate;
    bool operator==(const TClipFieldInfo&) const = default;
};
using TClipFieldList = QList<TClipFieldInfo>;

struct TClipIndexFieldInfo {
    QString FieldName, Collate, SortOrder, Autoincrement;
    bool operator==(const TClipIndexFieldInfo&) const = default;
};
using TClipIndexFieldList = QList<TClipIndexFieldInfo>;

struct TClipIndexInfo {
    TClipIndexFieldList Items;
    QString ConflictClause, IndexName, IndexType;
    bool operator==(const TClipIndexInfo&) const = default;
};
using TClipIndexList = QList<TClipIndexInfo>;

struct TClipUniqueConstraintInfo {
    QString ConstraintName, Fields, ConflictClause;
    bool operator==(const TClipUniqueConstraintInfo&) const = default;
};
using TClipUniqueConstraintList = QList<TClipUniqueConstraintInfo>;

struct TClipCheckConstraintInfo {
    QString ConstraintName, Expression;
    bool operator==(const TClipCheckConstraintInfo&) const = default;
};
using TClipCheckConstraintList = QList<TClipCheckConstraintInfo>;

struct TClipForeignKeyInfo {
    QString ConstraintName, ParentTableName, ChildKey, ParentKey, OnDeleteAction, OnUpdateAction,
        MatchName, Deferrable, Initially;
    bool operator==(const TClipForeignKeyInfo&) const = default;
};
using TClipForeignKeysList = QList<TClipForeignKeyInfo>;

struct TClipTriggerInfo {
    QString TriggerName, SQL;
    bool IsTemporary = false;
    bool operator==(const TClipTriggerInfo&) const = default;
};
using TClipTriggerList = QList<TClipTriggerInfo>;

// A carrier whose Items is a collection of one item type.
template <class TItem>
class TClipCollection : public TClipComponent {
public:
    QList<TItem> Items;

    std::vector<TTextProperty> WriteProperties() const override;
    void ReadProperties(const std::vector<TTextProperty>& properties) override;
};

class TClipFields : public TClipCollection<TClipFieldInfo> {
public:
    QString ClassName() const override { return QStringLiteral("TClipFields"); }
};
class TClipIndexes : public TClipCollection<TClipIndexInfo> {
public:
    QString ClassName() const override { return QStringLiteral("TClipIndexes"); }
};
class TClipUniqueConstraints : public TClipCollection<TClipUniqueConstraintInfo> {
public:
    QString ClassName() const override { return QStringLiteral("TClipUniqueConstraints"); }
};
class TClipCheckConstraints : public TClipCollection<TClipCheckConstraintInfo> {
public:
    QString ClassName() const override { return QStringLiteral("TClipCheckConstraints"); }
};
class TClipForeignKeys : public TClipCollection<TClipForeignKeyInfo> {
public:
    QString ClassName() const override { return QStringLiteral("TClipForeignKeys"); }
};
class TClipTriggers : public TClipCollection<TClipTriggerInfo> {
public:
    QString ClassName() const override { return QStringLiteral("TClipTriggers"); }
};

// Tables and views of one database. FileName is the canonical path of the database file they
// come from, so a paste copies from that file and no other one that took the alias since.
class TClipObjects : public TClipComponent {
public:
    QString DatabaseAlias;
    QString FileName;
    QStringList Items;

    QString ClassName() const override { return QStringLiteral("TClipObjects"); }
    std::vector<TTextProperty> WriteProperties() const override;
    void ReadProperties(const std::vector<TTextProperty>& properties) override;
};

// Registers the carrier classes for StreamToComponent (once; later calls do nothing).
void RegisterClipObjectClasses();
