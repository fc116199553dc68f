#pragma once

// Copy and paste through the clipboard: rows of any grid (as text and CSV) and whole tables and
// views between open databases.

#include "app/AreaInterfaces.h"
#include "app/MainActionRules.h"
#include "platform/db/DBCommon.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class IMainShell;
class IPrompter;
class QWidget;
class TClipComponent;
class TDataSet;
class TdmKestrane;
class TKestraneDBGrid;
class TMetadataBaseItem;
class TQNSQLiteDatabase;

// Puts rows of the dataset on the clipboard in one copy: tab-separated text (text/plain),
// comma-separated UTF-8 (text/csv), both without a byte-order mark and without blob values,
// and, when an exported field is a blob, comma-separated text with the blobs as well. Empty
// record numbers mean all rows, no field names all fields.
void CopyDataSet(TDataSet* dataSet, const std::vector<int>& recordNumbers,
                 const QStringList& fieldNames);
void CopyDataSet(TDataSet* dataSet, const std::vector<TBookmark>& bookmarks,
                 const QStringList& fieldNames);
// Whether every row of the grid's dataset is selected.
bool AreAllRecordsSelected(TKestraneDBGrid* grid);
// The grid's selected rows (all rows when all are selected) and selected columns.
void CopyGridSelection(TKestraneDBGrid* grid);

// Reads the rows on the clipboard (CSV with blobs, else CSV) and adds them to the grid's dataset
// after the user mapped the columns in the field-mapping dialog. On an SQLite table the rows go
// in inside one savepoint: a failure leaves the table as it was and propagates. Only mapped
// columns are written, so the others take their defaults. False when nothing was pasted.
bool PasteData(TKestraneDBGrid* grid, QWidget* parent, bool alternateColors = false,
               int oddColor = 0, int evenColor = 0);

// Copies tables (rows, indexes, constraints and triggers) and views (with their triggers) of
// the source into the destination, in one transaction, under their own names. Errors propagate.
void CopyObjects(const QList<TMetadataBaseItem*>& items, TQNSQLiteDatabase& source,
                 TQNSQLiteDatabase& destination);

// The foreign keys of the copied tables whose parent table is neither among the copied ones nor
// in the destination, each as "child -> parent": the copied rows would refer to nothing there.
QStringList MissingForeignKeyParents(const QList<TMetadataBaseItem*>& items,
                                     TQNSQLiteDatabase& source, TQNSQLiteDatabase& destination);

// --- rows of the design tables ---

// The carrier of the design grid's rows with these row ids, in that order; an index takes its
// index fields along. Null for a grid that is no design grid.
std::unique_ptr<TClipComponent> DesignRowsToCarrier(TdmKestrane& dm, TGridKind grid,
                                                    const QList<qint64>& rowIds);
// Puts the carrier of the rows in the design grid's format on the clipboard, with the rows as
// text and CSV (all rows when none are given).
void CopyDesignRows(TdmKestrane& dm, TGridKind grid, const QList<qint64>& rowIds);
// Adds the carrier's items to the design table, each under its own name or, when a row of that
// name exists (letter case aside), "<name>_<n>" with the first free n. A field goes after the
// last one; an index brings its fields; a trigger's text names the new trigger and the design's
// table. skipPrimary leaves out indexes of type Primary. False when the carrier is of another
// kind than the grid's (nothing is added).
bool PasteDesignCarrier(TdmKestrane& dm, TGridKind grid, const TClipComponent& carrier,
                        bool skipPrimary = false);
// The row ids of the grid's selected rows in selection order (none when nothing is selected).
QList<qint64> SelectedRowIds(TKestraneDBGrid* grid);

class TClipboardCommands : public QObject, public IObjectCopier, public IGridClipboard {
public:
    explicit TClipboardCommands(IMainShell& shell);
    ~TClipboardCommands() override;

    void Bind();
    void Unbind();

    void acCopyGridSelectionExecute();
    void acPasteDataExecute();
    // The selected tables and views under the current database's node, with the file they
    // live in.
    void acCopyObjectsExecute();
    void acPasteObjectsExecute();
    // Copy and paste of the design grid of that kind (the focused grid's rows).
    void CopyDesignRowsExecute(TGridKind grid);
    void PasteDesignRowsExecute(TGridKind grid);

    // --- IGridClipboard: the keys of the grids ---
    void CopyFromGrid(QAbstractItemView* view) override;
    void PasteIntoGrid(QAbstractItemView* view) override;
    // The design grids' copy and paste commands sit in those grids' popups; their keys work
    // here.
    void CopyFromDesignGrid(TGridKind grid) override { CopyDesignRowsExecute(grid); }
    void PasteIntoDesignGrid(TGridKind grid) override { PasteDesignRowsExecute(grid); }
    // Copies objects between two open databases (also what a drop in the tree does).
    void CopyObjectsBetween(const QString& sourceAlias, const QString& destinationAlias,
                            const QList<TMetadataBaseItem*>& items) override;

private:
    TKestraneDBGrid* FocusedGrid() const;
    // Whether the current table is referenced by foreign keys and holds rows: its primary key
    // must not change.
    bool PrimaryKeyIsReferenced() const;
    // Warns before a copy whose tables refer to parents that stay behind; true: copy.
    bool ConfirmMissingParents(const QList<TMetadataBaseItem*>& items, TQNSQLiteDatabase& source,
                               TQNSQLiteDatabase& destination);
    void ShowError();

    IMainShell& FShell;
    bool FBound = false;
};
