#pragma once

// The transfer of chosen tables and views from a source database into a destination
// database: the passes over the object list and the generic transaction handling. The
// SQLite destination (UDBToSQLite) builds the statements.

#include "exchange/UDataTransfer.h"

class TBaseDatabase;
class TQNDatabase;
class TQNTableDef;

class TDBToDB : public TDataTransfer {
public:
    // Empties the object list and forgets both databases.
    void Clear() override;
    // The passes in one transaction when UseTransaction is set (opened when none is open,
    // committed or rolled back only when opened here).
    void Execute() override;

    // The destination name (object text) of a source object name: its raw name without a
    // leading "dbo." when RemoveDboPrefix is set, in the destination's main database.
    QString DestObjectName(const QString& Name) const;
    // Orders Objects so that referenced objects come first; whether the order settled.
    bool SortByDependencies();

    TObjRecList Objects;
    bool DropDestination = false;
    TQNDatabase* DestDatabase = nullptr;     // borrowed
    TBaseDatabase* SourceDatabase = nullptr; // borrowed

protected:
    // The table pass, the data pass, the trigger pass and the view pass, each stopping at an
    // abort. Tables of a reference cycle need no pass of their own: foreign keys are off while
    // they are copied. Triggers of tables come after every row, so that copying a row never
    // fires one.
    virtual void InternalDBToDB(bool Sorted);
    virtual void ViewToDatabase(TViewRec&) {}
    // The rows of the table; the SQLite destination copies them.
    virtual void CopyData(TTableRec& TableRec);
    // How many rows the table's copy will take, for the overall progress; 0 when the source
    // cannot tell at little cost.
    virtual qint64 CountRows(TTableRec&) { return 0; }
    virtual void CopyStructure(TTableRec&, bool) {}
    // Creates the selected triggers of a table on the destination.
    virtual void TableTriggersToDatabase(TTableRec&) {}
    virtual void CopyFields(TTableRec&, TQNTableDef&) {}
    virtual void CopyIndexes(TTableRec&, TQNTableDef&) {}
    virtual void CopyTriggers(TTableRec&, TQNTableDef&) {}
    virtual void CopyConstraints(TTableRec&, TQNTableDef&) {}
    // The destination's raw name of a table record, in its main database, for statements.
    QString DestTableSQL(const TTableRec& TableRec) const;
    // The exception that ended a run goes to OnTransferError and is raised again unless
    // HideExceptions is set (call from a catch block).
    void ReportFailure(const std::exception& Error);

    bool FAborted = false;
};
