#pragma once

// The guard of the query builder: a statement is taken only when the engine compiles the one
// the builder writes back to the same program. Both are compared by their EXPLAIN rows (the
// comment column left out) and their result column names; the probes stay out of the SQL log.

#include <QString>
#include <QStringList>

#include <vector>

class TQNSQLiteDatabase;

namespace QBGuard {

// Throws EQBUnsupported when Regenerated is not the same statement as Original for the
// engine; the engine's message when Original itself does not compile.
void CheckSameStatement(TQNSQLiteDatabase& Database, const QString& Original,
                        const QString& Regenerated);

// The result column names of a statement, compiled but not run (and kept out of the SQL log);
// empty when it does not compile.
QStringList ResultColumns(TQNSQLiteDatabase& Database, const QString& SQL);

// Whether the text is one statement that the engine compiles and calls read-only (nothing but
// blanks, comments and semicolons after it); compiled, not run.
bool IsOneReadOnlyStatement(TQNSQLiteDatabase& Database, const QString& SQL);

// Every row of a statement that only reads (the metadata's own queries), each value as text,
// kept out of the SQL log. False with the engine's message when it fails.
bool ReadRows(TQNSQLiteDatabase& Database, const QString& SQL, std::vector<QStringList>& Rows,
              QString& Error);

} // namespace QBGuard
