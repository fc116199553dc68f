#pragma once

// The transfer from one open SQLite database into another. Rows of a table that lives in a
// database file the destination can open are copied by the engine itself: the file is
// attached to the destination under a private name for the run and copied by INSERT ...
// SELECT in ranges of the row id (or of the primary key of a WITHOUT ROWID table); any
// other table goes row by row.

#include "exchange/UDBToSQLite.h"

#include <map>

class TSQLiteToSQLite : public TDBToSQLite {
public:
    // The source as an SQLite connection; raises for any other.
    TQNSQLiteDatabase& SourceSQLite() const;

    bool IncludeDBProperties = false;

    // Rows per INSERT ... SELECT of the attached path; progress and the abort check follow
    // each range.
    static constexpr int RangeRows = 10000;

protected:
    void InternalDBToDB(bool Sorted) override;
    void CopyDBProperties();
    void CopyData(TTableRec& TableRec) override;
    qint64 CountRows(TTableRec& TableRec) override;
    std::unique_ptr<TRowSource> OpenRowSource(TTableRec& TableRec) override;
    // Refuses a table the definitions cannot carry, and one whose file is the destination's
    // own file (under whatever name): copying it onto itself would empty it.
    void CheckObjects() override;
    // Attaches the source files of the tables whose rows are copied, when the destination
    // can read them directly; AfterRun detaches them again.
    void BeforeRun() override;
    void AfterRun() override;

private:
    // The rows of the table from its attached file, range by range of its row id or, without
    // one, of its primary key; false when the table offers no key to range over.
    bool CopyAttachedRows(TTableRec& TableRec, const QString& Schema);
    // The key the ranges follow (quoted for a statement): the primary key of a WITHOUT ROWID
    // table, else a name of the row id that no column takes; empty when there is none.
    QStringList RangeKey(const TObjectName& Source, const QStringList& Columns);
    void CopyTableSequence(TTableRec& TableRec);

    // Source database name (lower case) to the name it has on the destination connection.
    std::map<QString, QString> FSchemaOnDest;
    // Names attached for this run, detached by AfterRun.
    QStringList FAttached;
};
