#pragma once

// The details the schema report shows of every ordinary table of a database, read in a few
// statements over the schema table and the table-valued pragmas: asking each table in turn
// compiles several statements per table, which dominates a report of thousands of tables.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TQNSQLiteDatabase;

struct TReportColumn {
    QString Name;
    QString Type;
    QString Default;
    int KeyPosition = 0; // the column's position in the primary key; 0 outside it
};

struct TReportIndex {
    QString Name;
    QString SQL;
    bool Unique = false;
    bool KeyIndex = false; // made by the engine for the primary key
    QStringList Fields;    // an expression column has an empty name
};

struct TReportTable {
    QString SQL;
    std::vector<TReportColumn> Columns;
    std::vector<TReportIndex> Indexes; // in the engine's order
    QStringList Triggers;              // in the schema table's order
};

class TSchemaReportReader {
public:
    explicit TSchemaReportReader(TQNSQLiteDatabase& database);

    // The details of a table named as the model names it (unqualified in main, else
    // qualified); null for a virtual table or a table the file no longer holds. Each database
    // is read when one of its tables is first asked for; the engine's errors reach the caller.
    const TReportTable* Find(const QString& tableName);

private:
    struct TDatabaseTables {
        QHash<QString, TReportTable> Tables; // by exact name
        // Triggers by the table name they name, ASCII letters folded as the engine folds them.
        QHash<QString, QStringList> TriggersByTable;
    };
    TDatabaseTables& Database(const QString& name);
    void Read(const QString& name, TDatabaseTables& tables);

    TQNSQLiteDatabase& FDatabase;
    QHash<QString, TDatabaseTables> FDatabases; // by database name, "" for main
};
