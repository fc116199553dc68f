#pragma once

// The database and query classes Pascal scripts create. Each registers itself with the
// running script's created objects when a script runs (the run frees what the script did
// not); made outside a run, it belongs to its creator.

#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

class TSQLiteDatabase : public TQNSQLiteDatabase {
public:
    explicit TSQLiteDatabase(QObject* owner = nullptr);
    // The connection's create operation with the script defaults: page size 1024, "UTF-8".
    void CreateDatabase();
};

class TSQLiteQuery : public TQNQuery {
public:
    explicit TSQLiteQuery(QObject* owner = nullptr);
};
