#include "exchange/UDBToSQLite.h"

#include "exchange/UADORowSource.h"
#include "exchange/UStoredDefinitions.h"
#include "quenta/ado/UADOMetadata.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

TQNSQLiteDatabase& TDBToSQLite::DestSQLite() const {
    auto* dest = dynamic_cast<TQNSQLiteDatabase*>(DestDatabase);
    if (!dest)
        throw Exception(QStringLiteral("The destination is not an SQLite database."));
    return *dest;
}

void TDBToSQLite::DisableForeignKeys() {
    TQNSQLiteDatabase& dest = DestSQLite();
    FForeignKeysDisabled = false;
    if (dest.GetStringValue(QStringLiteral("pragma foreign_keys")) != QLatin1String("1"))
        return;
    if (dest.GetInTransaction())
        throw Exception(QStringLiteral("Active transaction on destination database, transfer "
                                       "aborted"));
    dest.Execute(QStringLiteral("pragma foreign_keys = off;"));
    FForeignKeysDisabled = true;
}

void TDBToSQLite::EnableForeignKeys() {
    if (!FForeignKeysDisabled)
        return;
    FForeignKeysDisabled = false;
    DestSQLite().Execute(QStringLiteral("pragma foreign_keys = on;"));
}

void TDBToSQLite::Execute() {
    try {
        const bool sorted = SortByDependencies();
        FAborted = false;
        TQNSQLiteDatabase& dest = DestSQLite();
        CheckObjects();
        FDestHadTransaction = dest.GetInTransaction();
        DisableForeignKeys();
        try {
            const bool hadTransaction = FDestHadTransaction;
            // The write lock is taken first, waiting out another connection's as any statement
            // does; asked for after a read of the run, the engine could only refuse it.
            if (UseTransaction && !hadTransaction)
                dest.Execute(QStringLiteral("begin immediate transaction"));
            BeforeRun();
            if (UseTransaction) {
                dest.Execute(QStringLiteral("savepoint ") + SavepointName);
                const auto undo = [&] {
                    if (hadTransaction) {
                        dest.Execute(QStringLiteral("rollback to ") + SavepointName);
                        dest.Execute(QStringLiteral("release ") + SavepointName);
                    } else {
                        dest.Execute(QStringLiteral("rollback"));
                    }
                };
                try {
                    InternalDBToDB(sorted);
                } catch (...) {
                    try {
                        undo();
                    } catch (...) {
                        // The failure that stopped the run is the one to report.
                    }
                    throw;
                }
                if (FAborted) {
                    undo();
                } else {
                    dest.Execute(QStringLiteral("release ") + SavepointName);
                    if (!hadTransaction)
                        dest.Execute(QStringLiteral("commit transaction"));
                }
            } else {
                InternalDBToDB(sorted);
            }
        } catch (...) {
            try {
                // The write lock of a run that failed before its savepoint.
                if (UseTransaction && !FDestHadTransaction && dest.GetInTransaction())
                    dest.Execute(QStringLiteral("rollback"));
            } catch (...) {
            }
            try {
                AfterRun();
            } catch (...) {
            }
            try {
                EnableForeignKeys();
            } catch (...) {
            }
            throw;
        }
        AfterRun();
        EnableForeignKeys();
        DoOnTransferComplete();
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

// --- structure ---

void TDBToSQLite::CopyStructure(TTableRec& TableRec, bool StructureOnly) {
    TBaseTableInfo* table = TableRec.TableInfo;
    TQNSQLiteDatabase& dest = DestSQLite();
    const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(table);
    // An SQLite source keeps the CREATE texts of what the definitions cannot rebuild.
    auto* sqliteSource = dynamic_cast<TQNSQLiteDatabase*>(SourceDatabase);
    const QString destName = RawObjectName(TableRec.DestTableName);
    const QString main = QStringLiteral("main");
    if (sqliteTable && sqliteTable->IsVirtual()) {
        if (TableRec.IncludeStructure) {
            DoLog(QStringLiteral("Copying structure..."));
            if (sqliteSource) {
                dest.Execute(StoredCreateSQL(table->DDL().trimmed(), main, destName));
            } else {
                TQNVirtualTableDef def(MainObjectText(TableRec.DestTableName));
                def.ModuleName = sqliteTable->ModuleName();
                def.ModuleArguments = sqliteTable->ModuleArguments();
                dest.Execute(def.GetCreateSQL());
            }
        }
        return;
    }
    if (sqliteTable && sqliteTable->IsShadow())
        return;
    const bool stored =
        sqliteSource && TableNeedsStoredText(*sqliteSource, SourceObjectName(table->TableName()));
    TStoredIndexSplit indexes;
    if (sqliteSource)
        indexes = SplitIndexes(*sqliteSource, TableRec, stored);
    else
        indexes.Defined = TableRec.Indexes;
    if (stored) {
        if (TableRec.IncludeStructure) {
            DoLog(QStringLiteral("Copying structure..."));
            dest.Execute(StoredCreateSQL(table->DDL().trimmed(), main, destName));
        }
    } else {
        TQNTableDef def(MainObjectText(TableRec.DestTableName));
        if (TableRec.IncludeStructure) {
            DoLog(QStringLiteral("Copying structure..."));
            CopyFields(TableRec, def);
        }
        if (!StructureOnly) {
            TTableRec defined = TableRec;
            defined.Indexes = indexes.Defined;
            CopyIndexes(defined, def);
            if (TableRec.IncludeConstraints)
                CopyConstraints(TableRec, def);
        }
        // The triggers wait for the trigger pass, after the rows.
        const QString sql = dest.GetCreateSQL(def, TableRec.IncludeStructure, true, false);
        if (!sql.trimmed().isEmpty())
            dest.Execute(sql);
    }
    if (!StructureOnly)
        for (const QString& sql :
             StoredIndexSQL(TableRec, indexes.Stored, main, destName, RenameIndexes))
            dest.Execute(sql);
}

void TDBToSQLite::TableTriggersToDatabase(TTableRec& TableRec) {
    const auto* sqliteTable = dynamic_cast<const TSQLiteTableInfo*>(TableRec.TableInfo);
    if (sqliteTable && (sqliteTable->IsVirtual() || sqliteTable->IsShadow()))
        return;
    TQNSQLiteDatabase& dest = DestSQLite();
    TQNTableDef def(MainObjectText(TableRec.DestTableName));
    CopyTriggers(TableRec, def);
    const QString sql = dest.GetCreateSQL(def, false, false, true);
    if (!sql.trimmed().isEmpty())
        dest.Execute(sql);
}

void TDBToSQLite::CopyFields(TTableRec& TableRec, TQNTableDef& TableDef) {
    TTableDefOptions options;
    options.Columns = true;
    FillTableDef(TableRec, options, TableDef);
}

void TDBToSQLite::CopyIndexes(TTableRec& TableRec, TQNTableDef& TableDef) {
    TTableDefOptions options;
    options.Indexes = true;
    options.RenameIndexes = RenameIndexes;
    FillTableDef(TableRec, options, TableDef);
}

void TDBToSQLite::CopyTriggers(TTableRec& TableRec, TQNTableDef& TableDef) {
    const TBaseTableInfo* table = TableRec.TableInfo;
    for (int i = 0; i < table->TriggerCount(); ++i) {
        const TBaseTriggerInfo* trigger = table->Triggers(i);
        if (TableRec.Triggers.contains(trigger->TriggerName(), Qt::CaseInsensitive))
            TableDef.AddTrigger(
                trigger->TriggerName(),
                TriggerTextFor(table->TableName(), TableRec.DestTableName, trigger->DDL()));
    }
}

void TDBToSQLite::CopyConstraints(TTableRec& TableRec, TQNTableDef& TableDef) {
    TTableDefOptions options;
    options.Constraints = true;
    FillTableDef(TableRec, options, TableDef);
}

void TDBToSQLite::ViewToDatabase(TViewRec& ViewRec) {
    if (!ViewRec.Selected())
        return;
    TQNSQLiteDatabase& dest = DestSQLite();
    DoLog(QString());
    DoLog(QStringLiteral("Copying view: ") + ViewRec.ViewInfo->GetFullViewName());
    const QString mainName = MainObjectText(ViewRec.DestViewName);
    if (DropDestination && ViewRec.IncludeStructure && dest.ViewExists(mainName)) {
        DoLog(QStringLiteral("Dropping view..."));
        dest.DropView(mainName);
    }
    const QString sql = ViewCreateSQL(ViewRec, ViewRec.IncludeStructure, true);
    if (!sql.trimmed().isEmpty())
        dest.Execute(sql);
}

// --- rows ---

std::unique_ptr<TRowSource> TDBToSQLite::OpenRowSource(TTableRec& TableRec) {
    if (auto* table = dynamic_cast<TADOTableInfo*>(TableRec.TableInfo))
        return std::make_unique<TADORowSource>(*table);
    throw Exception(QStringLiteral("The source of table %1 cannot be read row by row.")
                        .arg(TableRec.TableInfo->GetFullTableName()));
}

void TDBToSQLite::CopyData(TTableRec& TableRec) {
    const std::unique_ptr<TRowSource> source = OpenRowSource(TableRec);
    CopyRows(TableRec, *source);
}

qint64 TDBToSQLite::CopyRows(TTableRec& TableRec, TRowSource& Source) {
    TQNSQLiteDatabase& dest = DestSQLite();
    const QStringList columns = Source.Columns();
    QStringList names, parameters;
    for (int i = 0; i < columns.size(); ++i) {
        names << QuoteRawIdentifier(columns[i]);
        parameters << QStringLiteral("?%1").arg(i + 1);
    }
    const QString sql = QStringLiteral("insert into ") + DestTableSQL(TableRec) +
                        QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(") values(") + parameters.join(QStringLiteral(", ")) +
                        QLatin1Char(')');
    TEngineStatement insert(dest, sql);
    const QString tableName = TableRec.TableInfo->GetFullTableName();
    const int count = int(columns.size());
    qint64 rows = 0;
    try {
        while (Source.Next()) {
            for (int c = 0; c < count; ++c)
                Source.BindValue(insert.Stmt(), c + 1, c);
            insert.Run();
            ++rows;
            if (rows % 100 == 0)
                DoTableProgress(tableName, rows);
            if (DoCheckAbort()) {
                FAborted = true;
                break;
            }
        }
    } catch (...) {
        DoTableProgress(tableName, rows);
        throw;
    }
    DoTableProgress(tableName, rows);
    return rows;
}

void TDBToSQLite::CopySequence(TTableRec& TableRec, qint64 Value) {
    TQNSQLiteDatabase& dest = DestSQLite();
    const QString name = RawObjectName(TableRec.DestTableName);
    dest.BoundValues(QStringLiteral("delete from main.sqlite_sequence where name = ?1"), {name});
    dest.BoundValues(QStringLiteral("insert into main.sqlite_sequence(name, seq) "
                                    "values(?1, cast(?2 as integer))"),
                     {name, QString::number(Value)});
}
