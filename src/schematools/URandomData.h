#pragma once

// Rows of random values for one table, inserted through one prepared INSERT with bound
// values inside a savepoint of the table's own connection. The rows keep the table's
// constraints where they can be known beforehand: the row id is left to the engine, generated
// and hidden columns are skipped, foreign-key columns take the keys of existing parent rows,
// and a lone unique integer column draws from a range wide enough for the rows asked for.

#include "platform/db/FieldDefs.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <random>
#include <vector>

class TQNSQLiteDatabase;

inline constexpr const char* RandomDataSavepoint = "kestrane_generate_random_data";
// The longest text a column gets, whatever size it declares.
inline constexpr int RandomTextLimit = 10000;

// count random lower-case letters "a" to "z".
QString RandomStr(std::mt19937_64& random, int count);
// The declared type of every column of the table, in column order, cut before its first "("
// (VARCHAR(20) gives VARCHAR).
void GetDeclaredTypes(TQNSQLiteDatabase& database, const TObjectName& table, QStringList& list);

struct TRandomDataResult {
    qint64 Requested = 0;
    qint64 Inserted = 0; // rows kept in the table
    qint64 Failures = 0; // rows refused by a constraint
    QString LastError;   // the last constraint failure
    QString StopError;   // why the run stopped early (empty when it ran to its end)
    bool Cancelled = false;
};

class TRandomDataGenerator {
public:
    // An empty database part means "main": the name never reaches a temporary table of the
    // same name.
    TRandomDataGenerator(TQNSQLiteDatabase& database, TObjectName table, quint64 seed);
    ~TRandomDataGenerator();

    // Reads the columns, keys and parent rows; refuses views, shadow tables of virtual tables,
    // and a NOT NULL foreign key whose parent table has no row. Errors raise.
    void Prepare(qint64 count);
    // Inserts up to count rows. progress is called after every 100th row inserted or refused
    // and after the last, with the rows inserted so far; false cancels. Only constraint
    // failures count as refused rows; any other error, or a transaction the engine ended,
    // stops the run. Rows inserted stay unless the transaction was lost or the savepoint could
    // not be released (then they are undone and StopError says so).
    TRandomDataResult Run(qint64 count,
                          const std::function<bool(qint64 inserted, qint64 failures)>& progress);

    // The columns the INSERT writes (tests).
    QStringList InsertColumns() const;

private:
    struct TColumn;
    struct TForeignKey;
    void ReadColumns();
    void ReadForeignKeys();
    void ReadUniqueInteger(qint64 count);
    void BindRow(void* statement);
    qint64 RandomInt(qint64 low, qint64 high);

    TQNSQLiteDatabase& FDatabase;
    TObjectName FTable;
    std::mt19937_64 FRandom;
    std::vector<TColumn> FColumns;
    std::vector<TForeignKey> FForeignKeys;
    qint64 FToday = 0; // days from 1899-12-30
    bool FPrepared = false;
};
