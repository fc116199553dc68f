#pragma once

// The SQL writer of the query builder: the model as a statement, a clause per line. Expressions
// are written as they were read; names the model holds (sources, aliases, USING columns,
// generated column references) are quoted as raw names with the given quote pair. A source
// written with a database part keeps it; joins are written as they were read (a comma stays a
// comma: CROSS JOIN would fix the loop order and so can change the order of the rows).

#include "querybuilder/QBQuery.h"

namespace QBSQLWriter {

QString Write(const TQBQuery& Query, const QString& QuotePair);

// A source as FROM names it: [db.]name, quoted.
QString SourceName(const TQBSource& Source, const QString& QuotePair);
// What a column reference to the source is qualified with: its alias, else its (qualified) name.
QString SourceQualifier(const TQBSource& Source, const QString& QuotePair);

// The text a GROUP BY or ORDER BY term stands for now: a bound item's position or alias, or
// the text as written. Empty when its item is gone.
QString TermText(const TQBTermRef& Term, const TQBPart& Part, bool Compound,
                 const QString& QuotePair);

} // namespace QBSQLWriter
