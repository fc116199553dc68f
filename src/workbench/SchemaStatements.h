#pragma once

// Statements on the schema objects of a connection: the tree's name of a table, the tables'
// foreign-key order, and dropping, emptying and renaming tables inside savepoints.

#include "quenta/sql/QNQuoteTools.h"

#include <QList>
#include <QString>
#include <QStringList>

class TQNSQLiteDatabase;

// The name the schema tree gives a table: its raw name, with its database in front unless that
// is main.
QString TreeItemName(const TObjectName& table);
// Whether the connection enforces foreign keys.
bool ForeignKeysOn(TQNSQLiteDatabase& database);
// The message that refuses a change of a virtual table's shadow table.
QString ShadowRefusal(const TObjectName& table);

// The parent tables (raw names, of the same database) the table's foreign keys refer to.
QStringList ParentTables(TQNSQLiteDatabase& database, const TObjectName& table);
// Orders tables so that a table comes before every table it refers to (children first);
// tables of a reference cycle are left out and returned in cycle.
QList<TObjectName> ChildrenFirst(TQNSQLiteDatabase& database, const QList<TObjectName>& tables,
                                 QList<TObjectName>* cycle = nullptr);
// Tables outside the list that refer to a table of the list and hold rows: with foreign keys on,
// dropping or emptying the list would delete or change their rows.
QStringList ReferencingTablesWithRows(TQNSQLiteDatabase& database,
                                      const QList<TObjectName>& tables);
// Whether the table is a shadow table of a virtual table (its data lives behind the virtual
// table and must not be changed on its own).
bool IsShadowTableName(TQNSQLiteDatabase& database, const TObjectName& table);
// Drops the views, then the tables children first, in the savepoint kestrane_delete_objects;
// raises "Could not delete all the selected objects." for a cycle (nothing is dropped).
void DropObjects(TQNSQLiteDatabase& database, const QList<TObjectName>& views,
                 const QList<TObjectName>& tables);
// Deletes the rows of the tables, children first, in one savepoint.
void EmptyTables(TQNSQLiteDatabase& database, const QList<TObjectName>& tables);
// Renames the table; a change of letter case alone goes through "kestrane_temp_table_<n>",
// both steps in one savepoint.
void RenameTable(TQNSQLiteDatabase& database, const TObjectName& table, const QString& newName);
