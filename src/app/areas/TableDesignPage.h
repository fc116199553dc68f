#pragma once

// The table's design page: its name and "Temporary" switch, its fields, indexes, foreign keys,
// constraints and triggers in the data module's design tables with the grids that show them,
// the commands that add, change, delete and move their rows, and New Table. A table the engine
// would refuse to rebuild says why; the foreign keys of other tables that refer to it are
// counted when it is selected.

#include "app/areas/DesignPage.h"

#include <QStringList>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class TBaseTableInfo;
class TObjectName;

class TTableDesignPage : public TDesignPage {
public:
    TTableDesignPage(IMainShell& shell, IDesignPageHost& host);

    QWidget* Widget() const override { return tsTableDesign; }
    // Fills the design tables from the selected table (the refusal and references of the last
    // one are forgotten whatever is selected).
    void Refresh() override;
    // keepDesign: the design tables already hold the table as it now is.
    void Refresh(bool keepDesign);
    void AddPageState(TDesignPageState& state) const override;
    void CollectState(TUiState& state) const override;
    TKestraneDBGrid* Grid(TGridKind kind) const override;
    void AddGrids(QList<TKestraneDBGrid*>& grids) const override;
    void Bind(std::vector<QMetaObject::Connection>& connections) override;
    void BindWidgets(std::vector<QMetaObject::Connection>& connections) override;
    void Unbind() override;

    // Detaches (false) the grids from the design tables, or attaches them again; a page built
    // while they are detached attaches them when they come back.
    void AttachGrids(bool attach);
    bool GridsAttached() const { return FGridsAttached; }
    // The current trigger's text, for the table's name as the box gives it.
    void UpdateTriggerSQL();

    // --- the commands (the rows' in TableDesignRows.cpp) ---
    static std::span<const TPageCommand<TTableDesignPage>> Commands();
    void acNewTableExecute();
    void acAddFieldExecute();
    void acModifyFieldExecute();
    void acDeleteFieldExecute();
    void acMoveUpFieldExecute();
    void acMoveDownFieldExecute();
    void acAddIndexExecute();
    void acModifyIndexExecute();
    void acDeleteIndexExecute();
    void acAddForeignKeyExecute();
    void acModifyForeignKeyExecute();
    void acDeleteForeignKeyExecute();
    void acAddUniqueConstraintExecute();
    void acModifyUniqueConstraintExecute();
    void acDeleteUniqueConstraintExecute();
    void acAddCheckConstraintExecute();
    void acModifyCheckConstraintExecute();
    void acDeleteCheckConstraintExecute();
    void acAddTableTriggerExecute();
    void acModifyTableTriggerExecute();
    void acDeleteTableTriggerExecute();

protected:
    void BuildContent() override;

private:
    friend class TDesignPagesProbe;

    // The boxes show what the selection gave the page (once built).
    void ShowValues();
    void ForgetReferences();
    void ReadReferences(TQNSQLiteDatabase& database, TBaseTableInfo& table,
                        const TObjectName& resolved);
    // The name box's text, or what waits for it.
    QString TableName() const;
    bool TemporaryTable() const;
    void MoveFields(bool up);

    // What the selection last gave the boxes.
    QString FShownName;
    bool FShownTemporary = false;
    bool FNameLocked = false;
    // Why the engine refuses to rebuild the current table (empty: it may).
    QString FRebuildRefusal;
    // Read when the table is selected: the foreign keys of other tables that refer to it,
    // whether any table's keys do (its own included), and the parent columns they name.
    int FReferenceCount = 0;
    bool FReferenced = false;
    QStringList FReferencedColumns;
    bool FGridsAttached = true;

    // The widgets (null until built).
    QWidget* tsTableDesign = nullptr;
    QLineEdit* edTableName = nullptr;
    QCheckBox* cbTemporaryTable = nullptr;
    QToolButton* btnApplyTableDesign = nullptr;
    QToolButton* btnCancelTableDesign = nullptr;
    QLabel* lblReferences = nullptr;
    QLabel* lblRebuildRefusal = nullptr;
    QTabWidget* pcTableDesign = nullptr;
    TKestraneDBGrid* dbgFields = nullptr;
    TKestraneDBGrid* dbgIndexes = nullptr;
    TKestraneDBGrid* dbgIndexFields = nullptr;
    TKestraneDBGrid* dbgForeignKeys = nullptr;
    TKestraneDBGrid* dbgUniqueConstraints = nullptr;
    TKestraneDBGrid* dbgCheckConstraints = nullptr;
    TKestraneDBGrid* dbgTableTriggers = nullptr;
    QsciScintilla* mmoTableTrigger = nullptr;
};
