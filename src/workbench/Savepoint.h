#pragma once

// A piece of work on a connection inside a savepoint of its own.

#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QString>

// Runs work inside the savepoint name (a raw name). A failure rolls back to the savepoint when
// a transaction was open before, else the whole transaction, and propagates.
template <class Work>
void InSavepoint(TQNSQLiteDatabase& database, const QString& name, const Work& work) {
    const QString quoted = QuoteRawIdentifier(name);
    const bool wasInTransaction = database.GetInTransaction();
    database.Execute(QStringLiteral("savepoint ") + quoted);
    try {
        work();
    } catch (...) {
        if (database.GetInTransaction()) {
            if (wasInTransaction) {
                database.Execute(QStringLiteral("rollback to savepoint ") + quoted);
                database.Execute(QStringLiteral("release savepoint ") + quoted);
            } else {
                database.Execute(QStringLiteral("rollback"));
            }
        }
        throw;
    }
    database.Execute(QStringLiteral("release savepoint ") + quoted);
}
