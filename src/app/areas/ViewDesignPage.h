#pragma once

// The view's design page: its name, "Temporary" switch and AS clause, its triggers in the data
// module's design table with the grid that shows them, the commands on the triggers, and New
// View. A view whose CREATE statement names its columns is shown but not changed here: an apply
// re-creates a view from its name and AS clause, which would drop the names.

#include "app/areas/DesignPage.h"

class QCheckBox;
class QLineEdit;
class QTabWidget;

class TViewDesignPage : public TDesignPage {
public:
    TViewDesignPage(IMainShell& shell, IDesignPageHost& host);

    QWidget* Widget() const override { return tsViewDesign; }
    // Fills the design from the selected view.
    void Refresh() override;
    void AddPageState(TDesignPageState& state) const override;
    void CollectState(TUiState& state) const override;
    TKestraneDBGrid* Grid(TGridKind kind) const override;
    void AddGrids(QList<TKestraneDBGrid*>& grids) const override;
    void Bind(std::vector<QMetaObject::Connection>& connections) override;
    void BindWidgets(std::vector<QMetaObject::Connection>& connections) override;
    void Unbind() override;

    // Detaches (false) the trigger grid from its design table, or attaches it again.
    void AttachGrids(bool attach);
    bool GridsAttached() const { return FGridsAttached; }
    // The current trigger's text, for the view's name as the box gives it.
    void UpdateTriggerSQL();
    // A new view whose AS clause is the text.
    void NewViewWithText(const QString& text);

    // --- the commands ---
    static std::span<const TPageCommand<TViewDesignPage>> Commands();
    void acNewViewExecute();
    void acAddViewTriggerExecute();
    void acModifyViewTriggerExecute();
    void acDeleteViewTriggerExecute();

protected:
    void BuildContent() override;

private:
    friend class TDesignPagesProbe;

    // The boxes show what the selection gave the page (once built).
    void ShowValues();
    void UpdateCreateViewLabel();
    // Refuses a change of a view whose CREATE statement names its columns.
    bool EditRefused();

    // What the selection last gave the boxes.
    QString FShownName;
    bool FShownTemporary = false;
    // A view has been shown: its "Temporary" switch is kept.
    bool FViewShown = false;
    QString FShownSQL;
    // The current view's column list as its CREATE statement gives it (empty: none).
    QString FColumnList;
    bool FGridsAttached = true;

    // The widgets (null until built).
    QWidget* tsViewDesign = nullptr;
    QLineEdit* edViewName = nullptr;
    QCheckBox* cbTemporaryView = nullptr;
    QLabel* lblCreateView = nullptr;
    QLabel* lblViewColumns = nullptr;
    QTabWidget* pcViewDesign = nullptr;
    QsciScintilla* mmoViewDDL = nullptr;
    QToolButton* btnApplyViewDesign = nullptr;
    QToolButton* btnCancelViewDesign = nullptr;
    TKestraneDBGrid* dbgViewTriggers = nullptr;
    QsciScintilla* mmoViewTrigger = nullptr;
};
