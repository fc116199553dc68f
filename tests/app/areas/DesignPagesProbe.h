/*
 * Gives tests access to the design pages' widgets and state by forwarding each call to the
 * TDesignPagesArea it was made over. Calls about the area as a whole go to the area itself. Calls
 * about the table, view and virtual table pages go through private helpers that dereference the
 * area's FTable, FView and FVirtualTable, and the DDL editor comes through FDDL. Because nothing
 * is read ahead of time, each call returns what the area holds at that moment, so a test can make
 * a probe once and keep asking it as the pages change.
 */
#pragma once

// The tests' view into the design pages: their widgets and state, which the pages keep to
// themselves. Made over the area whenever a test needs it; it holds nothing of its own.

#include "app/areas/DDLDesignPage.h"
#include "app/areas/DesignPagesArea.h"
#include "app/areas/TableDesignPage.h"
#include "app/areas/ViewDesignPage.h"
#include "app/areas/VirtualTableDesignPage.h"

class TDesignPagesProbe {
public:
    // Only a reference is kept, so the area must outlive the probe; the fixture's area() builds a
    // new probe over window->DesignPages() on every call.
    explicit TDesignPagesProbe(TDesignPagesArea& area) : FArea(area) {}

    // --- the area ---
    TDesignPagesArea& Area() const { return FArea; }
    QWidget* DesignPage() const { return FArea.DesignPage(); }
    bool DesignPageBuilt() const { return FArea.DesignPageBuilt(); }
    bool DDLPageBuilt() const { return FArea.DDLPageBuilt(); }
    TDesignPageState PageState() const { return FArea.DesignPageState(); }
    TKestraneDBGrid* Grid(TGridKind kind) const { return FArea.Grid(kind); }
    QStackedWidget* nbkDesign() const { return FArea.nbkDesign; }
    QWidget* tsShadowTableDesign() const { return FArea.tsShadowTableDesign; }

    // --- the table ---
    bool CreatingTable() const { return Table().Creating(); }
    bool EditingTable() const { return Table().Editing(); }
    QWidget* tsTableDesign() const { return Table().tsTableDesign; }
    QLineEdit* edTableName() const { return Table().edTableName; }
    QCheckBox* cbTemporaryTable() const { return Table().cbTemporaryTable; }
    QToolButton* btnApplyTableDesign() const { return Table().btnApplyTableDesign; }
    QLabel* lblReferences() const { return Table().lblReferences; }
    QLabel* lblRebuildRefusal() const { return Table().lblRebuildRefusal; }
    QTabWidget* pcTableDesign() const { return Table().pcTableDesign; }
    TKestraneDBGrid* dbgFields() const { return Table().dbgFields; }
    TKestraneDBGrid* dbgIndexes() const { return Table().dbgIndexes; }
    TKestraneDBGrid* dbgTableTriggers() const { return Table().dbgTableTriggers; }
    QsciScintilla* mmoTableTrigger() const { return Table().mmoTableTrigger; }
    void acMoveUpFieldExecute() const { Table().acMoveUpFieldExecute(); }
    void acMoveDownFieldExecute() const { Table().acMoveDownFieldExecute(); }
    void acDeleteIndexExecute() const { Table().acDeleteIndexExecute(); }

    // --- the view ---
    bool CreatingView() const { return View().Creating(); }
    bool EditingView() const { return View().Editing(); }
    QWidget* tsViewDesign() const { return View().tsViewDesign; }
    QLineEdit* edViewName() const { return View().edViewName; }
    QCheckBox* cbTemporaryView() const { return View().cbTemporaryView; }
    QLabel* lblCreateView() const { return View().lblCreateView; }
    QLabel* lblViewColumns() const { return View().lblViewColumns; }
    QsciScintilla* mmoViewDDL() const { return View().mmoViewDDL; }
    QToolButton* btnApplyViewDesign() const { return View().btnApplyViewDesign; }
    QToolButton* btnCancelViewDesign() const { return View().btnCancelViewDesign; }
    TKestraneDBGrid* dbgViewTriggers() const { return View().dbgViewTriggers; }
    QsciScintilla* mmoViewTrigger() const { return View().mmoViewTrigger; }

    // --- the virtual table ---
    bool CreatingVirtualTable() const { return VirtualTable().Creating(); }
    bool EditingVirtualTable() const { return VirtualTable().Editing(); }
    QWidget* tsVirtualTableDesign() const { return VirtualTable().tsVirtualTableDesign; }
    QLineEdit* edVirtualTableName() const { return VirtualTable().edVirtualTableName; }
    QLineEdit* edModule() const { return VirtualTable().edModule; }
    QsciScintilla* mmoArguments() const { return VirtualTable().mmoArguments; }
    QToolButton* btnApplyVirtualTableDesign() const {
        return VirtualTable().btnApplyVirtualTableDesign;
    }
    QToolButton* btnCancelVirtualTableDesign() const {
        return VirtualTable().btnCancelVirtualTableDesign;
    }

    // --- the DDL ---
    QsciScintilla* mmoDDL() const { return FArea.FDDL->mmoDDL; }

private:
    // Every table, view and virtual table accessor above goes through one of these three helpers,
    // and each helper dereferences the area's page pointer with no check, so the page must be in
    // place before any such accessor is used.
    TTableDesignPage& Table() const { return *FArea.FTable; }
    TViewDesignPage& View() const { return *FArea.FView; }
    TVirtualTableDesignPage& VirtualTable() const { return *FArea.FVirtualTable; }

    // A reference rather than a copy lets every accessor see the area's live widgets; it also
    // means a probe cannot be reseated onto another area or made without one.
    TDesignPagesArea& FArea;
};
