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
