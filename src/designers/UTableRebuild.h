#pragma once

// What a table rebuild needs to know of the schema before it changes anything: where the
// table lives, whether the design model can express it and whether a failed rebuild could be
// undone. Also the single-statement rule for generated DDL that carries typed text.

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QList>
#include <QString>
#include <QStringList>

class TQNSQLiteDatabase;

// A rebuild (or a DDL step) refused before it changed anything.
class ERebuildRefused : public Exception {
public:
    using Exception::Exception;
};

// The fixed name a rebuilt table with rows is renamed to while its successor is created.
inline const QString RebuildWorkTable =
    QStringLiteral("temp_table_27E74EF9F4E64890AD24B841846B1C72");

// Rows of a query with bound text values (?1, ?2...), every column as text.
QList<QStringList> SchemaRows(TQNSQLiteDatabase& database, const QString& sql,
                              const QStringList& values = {});
QString SchemaValue(TQNSQLiteDatabase& database, const QString& sql,
                    const QStringList& values = {});

// The table (or view) with the database part filled in: the given one, else the first
// database that holds the name in the engine's search order (temp, main, attached). Empty
// when no database holds it.
TObjectName ResolveSchemaObject(TQNSQLiteDatabase& database, const TObjectName& name);

// Why the table can never be rebuilt as it is (empty when it can): a definition the design
// model cannot express (WITHOUT ROWID, STRICT, generated columns, partial or expression
// indexes), a virtual table whose rows cannot be carried over, or a journal that could not undo
// a failed rebuild. table is resolved.
QString DesignRefusal(TQNSQLiteDatabase& database, const TObjectName& table);

// Why the table cannot be rebuilt now: DesignRefusal, or other tables' foreign keys while the
// engine enforces them (a rebuild switches enforcement off first; inside a transaction the
// setting does not change). table is resolved.
QString RebuildRefusal(TQNSQLiteDatabase& database, const TObjectName& table);

// Runs sql as exactly one statement: text after the first statement (typed text that closed
// it early) is refused before anything runs.
void ExecuteOneStatement(TQNSQLiteDatabase& database, const QString& sql);

// The triggers that fire on the table (resolved), with the database each is stored in: its
// own database's and the temporary ones that name it.
QList<TObjectName> TableTriggers(TQNSQLiteDatabase& database, const TObjectName& table);

// Whether every view and trigger of the database (and the temporary ones) compiles against
// the schema as it is now: statements that read each view and fire each trigger are compiled,
// never run. The first failure as "view v: message" or "trigger t: message"; empty when none.
QString SchemaCompileError(TQNSQLiteDatabase& database, const QString& schema);
