#include "exchange/UDBToDB.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDatabase.h"

void TDBToDB::Clear() {
    Objects.clear();
    DestDatabase = nullptr;
    SourceDatabase = nullptr;
}

QString TDBToDB::DestObjectName(const QString& Name) const {
    return DestinationObjectText(Name, RemoveDboPrefix);
}

bool TDBToDB::SortByDependencies() {
    return SortObjRecs(Objects);
}

QString TDBToDB::DestTableSQL(const TTableRec& TableRec) const {
    return TObjectName(QStringLiteral("main"), RawObjectName(TableRec.DestTableName)).Quoted();
}

void TDBToDB::ReportFailure(const std::exception& Error) {
    const auto* own = dynamic_cast<const Exception*>(&Error);
    DoOnTransferError(own ? own->message() : QString::fromUtf8(Error.what()));
    if (!HideExceptions)
        throw;
}

void TDBToDB::Execute() {
    try {
        FAborted = false;
        SortByDependencies();
        if (!UseTransaction) {
            InternalDBToDB(true);
        } else {
            const bool opened = !DestDatabase->GetInTransaction();
            if (opened)
                DestDatabase->BeginTransaction();
            try {
                InternalDBToDB(true);
            } catch (...) {
                if (opened && DestDatabase->GetInTransaction())
                    DestDatabase->Rollback();
                throw;
            }
            if (opened)
                FAborted ? DestDatabase->Rollback() : DestDatabase->Commit();
        }
        DoOnTransferComplete();
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

void TDBToDB::CopyData(TTableRec& TableRec) {
    throw Exception(QStringLiteral("Rows of the table %1 can only be copied into an SQLite "
                                   "database.")
                        .arg(TableRec.TableInfo->TableName()));
}

void TDBToDB::InternalDBToDB(bool Sorted) {
    Q_UNUSED(Sorted); // foreign keys are off during the copy, so one creation pass suffices
    const int count = int(Objects.size());
    // Table pass.
    for (int i = 0; i < count && !FAborted; ++i) {
        if (DoCheckAbort()) {
            FAborted = true;
            break;
        }
        auto* table = dynamic_cast<TTableRec*>(Objects[size_t(i)].get());
        if (!table || !table->Selected())
            continue;
        if (table->DestTableName.isEmpty())
            table->DestTableName = DestObjectName(table->TableInfo->GetFullTableName());
        DoLog(QStringLiteral("Copying table: ") + table->TableInfo->GetNativeFullTableName());
        const QString mainName = MainObjectText(table->DestTableName);
        if (DropDestination && table->IncludeStructure && DestDatabase->TableExists(mainName)) {
            DoLog(QStringLiteral("Dropping table..."));
            DestDatabase->DropTable(mainName);
        }
        CopyStructure(*table, false);
    }
    // Data pass. The overall progress moves with the rows, then with the objects of the view
    // pass.
    qint64 rows = 0;
    for (int i = 0; i < count && !FAborted; ++i) {
        auto* table = dynamic_cast<TTableRec*>(Objects[size_t(i)].get());
        if (table && table->Selected() && table->IncludeData)
            rows += CountRows(*table);
    }
    PlanProgress(rows, count);
    for (int i = 0; i < count && !FAborted; ++i) {
        if (DoCheckAbort()) {
            FAborted = true;
            break;
        }
        auto* table = dynamic_cast<TTableRec*>(Objects[size_t(i)].get());
        if (!table || !table->Selected() || !table->IncludeData)
            continue;
        DoLog(QStringLiteral("Copying data..."));
        CopyData(*table);
        EndTableRows();
    }
    // Trigger pass.
    for (int i = 0; i < count && !FAborted; ++i) {
        if (DoCheckAbort()) {
            FAborted = true;
            break;
        }
        auto* table = dynamic_cast<TTableRec*>(Objects[size_t(i)].get());
        if (table && table->Selected() && !table->Triggers.isEmpty())
            TableTriggersToDatabase(*table);
    }
    // View pass.
    for (int i = 0; i < count && !FAborted; ++i) {
        if (DoCheckAbort()) {
            FAborted = true;
            break;
        }
        if (auto* view = dynamic_cast<TViewRec*>(Objects[size_t(i)].get())) {
            if (view->DestViewName.isEmpty())
                view->DestViewName = DestObjectName(view->ViewInfo->GetFullViewName());
            ViewToDatabase(*view);
        }
        StepProgress();
    }
}
