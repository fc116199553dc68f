/*
 * Copies chosen tables and views from one open SQLite database into another and reports foreign
 * keys that would point at nothing after such a copy. CopyObjects builds one TSQLiteToSQLite
 * transfer with fixed options, adds one record per table or view in the item list, then runs it
 * once under a wait cursor. MissingForeignKeyParents only reads: it asks the source for each
 * copied table's foreign key parents and the destination for whether that parent table already
 * exists.
 */
#include "exchange/widgets/ObjectCopy.h"

#include "exchange/USQLiteToSQLite.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QApplication>

namespace {

// Holds the wait cursor for exactly its own lifetime, so the cursor is restored even when Execute
// throws and the exception leaves CopyObjects.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void CopyObjects(const QList<TMetadataBaseItem*>& items, TQNSQLiteDatabase& source,
                 TQNSQLiteDatabase& destination) {
    TSQLiteToSQLite transfer;
    transfer.IncludeDBProperties = false;
    transfer.SourceDatabase = &source;
    transfer.DestDatabase = &destination;
    transfer.DropDestination = false;
    transfer.UseTransaction = true;
    transfer.RenameIndexes = false;
    transfer.RemoveDboPrefix = false;
    transfer.HideExceptions = false;
    // Items that are neither tables nor views add no record.
    for (TMetadataBaseItem* item : items) {
        if (auto* table = dynamic_cast<TBaseTableInfo*>(item)) {
            auto rec = std::make_unique<TTableRec>(table);
            rec->IncludeData = true;
            rec->IncludeStructure = true;
            rec->IncludeConstraints = true;
            const QString tableName = TObjectName::FromText(table->TableName()).Name;
            for (int i = 0; i < table->IndexCount(); ++i) {
                const TBaseIndexInfo* index = table->Indexes(i);
                // An index goes into the record only when IsOfferedForCopy accepts it for the
                // table's bare name.
                if (IsOfferedForCopy(tableName, index))
                    rec->Indexes << index->IndexName();
            }
            for (int i = 0; i < table->TriggerCount(); ++i)
                rec->Triggers << table->Triggers(i)->TriggerName();
            transfer.Objects.push_back(std::move(rec));
        } else if (auto* view = dynamic_cast<TBaseViewInfo*>(item)) {
            auto rec = std::make_unique<TViewRec>(view);
            rec->IncludeStructure = true;
            for (int i = 0; i < view->TriggerCount(); ++i)
                rec->Triggers << view->Triggers(i)->TriggerName();
            transfer.Objects.push_back(std::move(rec));
        }
    }
    // With no tables or views to copy, the cursor is left alone and Execute never runs.
    if (transfer.Objects.empty())
        return;
    const TWaitCursor wait;
    transfer.Execute();
}

QStringList MissingForeignKeyParents(const QList<TMetadataBaseItem*>& items,
                                     TQNSQLiteDatabase& source, TQNSQLiteDatabase& destination) {
    // Bare names of the tables being copied, used both as children to inspect and as parents that
    // need no check.
    QStringList copied;
    for (TMetadataBaseItem* item : items)
        if (auto* table = dynamic_cast<TBaseTableInfo*>(item))
            copied << TObjectName::FromText(table->TableName()).Name;
    QStringList missing;
    for (const QString& child : copied) {
        // Distinct yields each parent once per child, even when the child has several foreign keys
        // to the same table.
        const QStringList parents = source.BoundValues(
            QStringLiteral("select distinct \"table\" from pragma_foreign_key_list(?1)"), {child});
        for (const QString& parent : parents) {
            // Compared without case, as the destination query is with collate nocase, so a copied
            // "customers" covers a reference to "Customers".
            if (copied.contains(parent, Qt::CaseInsensitive))
                continue;
            if (!destination
                     .BoundValues(QStringLiteral("select 1 from sqlite_master where type = "
                                                 "'table' and name = ?1 collate nocase"),
                                  {parent})
                     .isEmpty())
                continue;
            // A child "orders" whose parent "customers" is neither copied nor in the destination
            // gives "orders -> customers".
            missing << child + QStringLiteral(" -> ") + parent;
        }
    }
    return missing;
}
