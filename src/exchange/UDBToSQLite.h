#pragma once

// The transfer into an open SQLite database: CREATE statements built from the source's
// schema model, rows copied through one prepared INSERT per table, foreign keys off and a
// savepoint around the whole run.

#include "exchange/UDBToDB.h"

class TQNSQLiteDatabase;

class TDBToSQLite : public TDBToDB {
public:
    // Foreign keys off (refused when they are on inside an open transaction); with
    // UseTransaction a savepoint, inside an immediate transaction of the run's own when none is
    // open; the passes, foreign keys back on; errors to OnTransferError.
    void Execute() override;
    // The destination as an SQLite connection; raises for any other.
    TQNSQLiteDatabase& DestSQLite() const;

    static inline const QString SavepointName = QStringLiteral("kestrane_data_transfer");

protected:
    void ViewToDatabase(TViewRec& ViewRec) override;
    void CopyData(TTableRec& TableRec) override;
    // The table with its columns, indexes and constraints; its triggers come in the trigger
    // pass.
    void CopyStructure(TTableRec& TableRec, bool StructureOnly) override;
    void TableTriggersToDatabase(TTableRec& TableRec) override;
    void CopyFields(TTableRec& TableRec, TQNTableDef& TableDef) override;
    void CopyIndexes(TTableRec& TableRec, TQNTableDef& TableDef) override;
    void CopyTriggers(TTableRec& TableRec, TQNTableDef& TableDef) override;
    void CopyConstraints(TTableRec& TableRec, TQNTableDef& TableDef) override;

    // Checks made before anything changes: what the run cannot copy raises here.
    virtual void CheckObjects() {}
    // Work before the savepoint opens and after the run ends (in every case).
    virtual void BeforeRun() {}
    virtual void AfterRun() {}
    // The rows of a source table; none here: a source kind without a driver cannot be read.
    virtual std::unique_ptr<TRowSource> OpenRowSource(TTableRec& TableRec);
    // Copies every row of the source into the destination table (one prepared INSERT with a
    // column list, values bound as the source gives them); progress every 100 rows, the
    // abort check after each row.
    qint64 CopyRows(TTableRec& TableRec, TRowSource& Source);
    // Carries the AUTOINCREMENT counter of a newly created table.
    void CopySequence(TTableRec& TableRec, qint64 Value);
    void DisableForeignKeys();
    void EnableForeignKeys();

    bool FForeignKeysDisabled = false;
    // Whether the destination had a transaction of its own when the run began.
    bool FDestHadTransaction = false;
};
