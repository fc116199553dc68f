#pragma once

// Tables and views copied between two open databases, as the clipboard and a drop in the tree
// copy them.

#include <QList>
#include <QStringList>

class TMetadataBaseItem;
class TQNSQLiteDatabase;

// Copies tables (rows, indexes, constraints and triggers) and views (with their triggers) of
// the source into the destination, in one transaction, under their own names. Errors propagate.
void CopyObjects(const QList<TMetadataBaseItem*>& items, TQNSQLiteDatabase& source,
                 TQNSQLiteDatabase& destination);

// The foreign keys of the copied tables whose parent table is neither among the copied ones nor
// in the destination, each as "child -> parent": the copied rows would refer to nothing there.
QStringList MissingForeignKeyParents(const QList<TMetadataBaseItem*>& items,
                                     TQNSQLiteDatabase& source, TQNSQLiteDatabase& destination);
