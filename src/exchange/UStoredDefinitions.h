#pragma once

// Copies of SQLite objects that the definition classes cannot rebuild faithfully (WITHOUT
// ROWID and STRICT tables, generated columns, partial and expression indexes, virtual tables
// with their module arguments): such an object is created from the CREATE text its source
// keeps, with only its name (and an index's table) put in the destination's terms.

#include "quenta/sql/QNQuoteTools.h"

#include <QString>
#include <QStringList>

class TQNSQLiteDatabase;
class TTableRec;

// The stored CREATE TABLE, CREATE VIRTUAL TABLE or CREATE INDEX text with its object named
// Name (a raw name, always quoted) in database Schema (none when empty), and for an index the
// table it is on named Table (raw). Everything after the names stays as stored; the text ends
// with a semicolon. Raises when the text is not such a statement.
QString StoredCreateSQL(const QString& DDL, const QString& Schema, const QString& Name,
                        const QString& Table = QString());

// Whether a table of an SQLite source needs its stored text: WITHOUT ROWID, STRICT or with
// generated columns.
bool TableNeedsStoredText(TQNSQLiteDatabase& Source, const TObjectName& Table);
// Whether an index of an SQLite source needs its stored text: partial or on an expression.
bool IndexNeedsStoredText(TQNSQLiteDatabase& Source, const QString& Schema, const QString& Index);

// The indexes a record names, split into those the definitions carry and those that go
// through their stored text (every index of a table that needs its stored text; automatic
// indexes come with the table's text and are left out).
struct TStoredIndexSplit {
    QStringList Defined;
    QStringList Stored;
};
TStoredIndexSplit SplitIndexes(TQNSQLiteDatabase& Source, const TTableRec& Rec, bool TableStored);

// The CREATE INDEX texts of the record's stored indexes for the destination table DestTable
// (raw) in Schema, each named as the copy names it ("<table>_<index>" with RenameIndexes); an
// index whose name came before is left out.
QStringList StoredIndexSQL(const TTableRec& Rec, const QStringList& Stored, const QString& Schema,
                           const QString& DestTable, bool RenameIndexes);
