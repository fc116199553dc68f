#pragma once

// The connection that the data-exchange code uses to create, fill and drop tables in any
// kind of database (SQLite files and external sources alike).

#include "platform/db/Connection.h"

#include <QString>

#include <memory>

class TDataSet;
class TQNDataSet;
class TQNTableDef;

class TBaseDatabase : public TCustomConnection {
public:
    explicit TBaseDatabase(QObject* owner = nullptr) : TCustomConnection(owner) {}

    // The alias under which the user opened the database.
    const QString& AliasName() const { return FAliasName; }
    void SetAliasName(const QString& value) { FAliasName = value; }

    bool InTransaction() { return GetInTransaction(); }

    virtual bool GetInTransaction() = 0;
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The name may be qualified by a database name.
    virtual bool TableExists(const QString& tableName) = 0;
    virtual void DropTable(const QString& tableName) = 0;
    virtual void DropView(const QString& viewName) = 0;
    // Inserts the dataset's current row; without insertNulls, fields without data are left
    // out of the column list.
    virtual void InsertCurrentRecord(TQNDataSet* dataSet, const QString& tableName,
                                     bool insertNulls) = 0;
    // Every row of the dataset, from the first to the last.
    virtual void InsertDataSet(TQNDataSet* dataSet, const QString& tableName, bool insertNulls) = 0;
    // A new, unowned and unopened table dataset on this database.
    virtual std::unique_ptr<TDataSet> OpenTable(const QString& tableName) = 0;
    // A new, unowned query dataset on this database.
    virtual std::unique_ptr<TDataSet> CreateQuery() = 0;
    // Sets the SQL text of a dataset made by CreateQuery.
    virtual void SetSQL(TDataSet* query, const QString& sql) = 0;
    virtual void CreateTable(const TQNTableDef& tableDef, bool includeStructure,
                             bool includeIndexes, bool includeTriggers) = 0;

private:
    QString FAliasName;
};
