#pragma once

// The Design and DDL pages: the design of the table, view or virtual table selected in the
// tree (or of a new one) in the data module's design tables, and the DDL of the selection.
// Each page is its own class (TableDesignPage, ViewDesignPage, VirtualTableDesignPage,
// DDLDesignPage) over TDesignPage, what they all share; this area holds them, builds the
// Design tab around the three design pages, answers IDesignPages by handing each request to
// the page it concerns, and keeps what the pages' grids share: their commands, keys and
// popups and the states they give the actions. The Apply and Cancel commands belong to another
// area (DesignApplyArea), which reaches the pages through IDesignPages.

#include "app/AreaInterfaces.h"
#include "app/MainActionRules.h"
#include "app/areas/DesignPage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class IMainShell;
class QPoint;
class QStackedWidget;
class TDDLDesignPage;
class TDesignPagesProbe;
class TKestraneDBGrid;
class TTableDesignPage;
class TViewDesignPage;
class TVirtualTableDesignPage;

class TDesignPagesArea : public QObject,
                         public IDesignPages,
                         public IGridHolder,
                         public IPageFacts,
                         private IPageBuilder,
                         private IDesignPageHost {
public:
    explicit TDesignPagesArea(IMainShell& shell);
    ~TDesignPagesArea() override;

    // Connects the commands, the grids' events and the pages' events.
    void Bind();
    void Unbind();

    // --- the pages ---
    // The Design tab holds the table, view and virtual-table pages; the DDL tab its own. Both
    // are built when they first show, or when a command first needs their widgets.
    QWidget* DesignPage() const { return FDesignPage; }
    bool DesignPageBuilt() const { return FDesignBuilt; }
    bool DDLPageBuilt() const;
    // Builds the Design tab now if it has not been built.
    void EnsureDesignPage();

    // --- IDesignPages ---
    bool EditingDesign() override;
    bool CreatingObject() override;
    TDesignPageState DesignPageState() override;
    void NewViewWithText(const QString& text) override;
    void ShowDesignPage(int itemType) override;
    void RefreshTableInfo() override;
    void KeepTableDesign(const QString& alias, const QString& itemName) override;
    bool KeepsTableDesign() override;
    // The view design and the DDL page read again.
    void RefreshViewDesign() override;
    void EndCreatingTable() override;
    void EndCreatingView() override;
    void EndCreatingVirtualTable() override;
    void AttachTableDesignGrids(bool attach) override;
    void AttachViewDesignGrids(bool attach) override;

    // --- IGridHolder: the grids follow the options' row colours with the result grids ---
    void AddHeldGrids(QList<TKestraneDBGrid*>& grids) override;
    void GridOptionsChanged() override { ApplyGridColors(); }

    // --- IPageFacts: the designs, their grids' rows and selections, the kind of a widget that
    // is one of the grids (gkNone while unbound) ---
    void CollectFacts(TUiState& state) override;
    TGridKind GridKindOf(QWidget* widget) const override;

    // The design grid of a kind (null for other kinds, and until built).
    TKestraneDBGrid* Grid(TGridKind kind) const;
    // The grids' row colours follow the settings; the data module's dialogs take them too.
    void ApplyGridColors();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TDesignPagesProbe;

    // The commands of a design grid.
    struct TGridCommands {
        TGridKind Kind;
        TActionId Add, Modify, Delete;
        TActionId Copy, Paste;
    };
    static const std::array<TGridCommands, 7>& GridCommands();

    // --- IDesignPageHost: what the pages ask of the area ---
    IDesignPageHost& PageHost() { return *this; }
    void ShowPage(TDesignPage& page) override;

    // The pages, each once.
    std::array<TDesignPage*, 4> Pages() const;
    // Every grid of the built pages.
    QList<TKestraneDBGrid*> AllGrids() const;
    void BuildDesignContent();
    // IPageBuilder: the Design tab's pages, the DDL page
    void BuildPageContent(TMainPage page) override;
    // Connects what the built pages' widgets report; the area must be bound.
    void BindWidgets();
    template <class TPage>
    void ConnectCommands(TPage& page);
    void ShowGridPopup(const TGridCommands& commands, const QPoint& globalPos);
    // The design grid on the current tab of the design shown (gkNone: none there).
    TGridKind CurrentTabGrid() const;
    // Runs a command's body; its errors reach the application's handler; the action states
    // follow afterwards.
    template <class TBody>
    void Run(const TBody& body);
    void RefreshAfterCreating();

    IMainShell& FShell;
    QPointer<QWidget> FDesignPage;
    std::unique_ptr<TTableDesignPage> FTable;
    std::unique_ptr<TViewDesignPage> FView;
    std::unique_ptr<TVirtualTableDesignPage> FVirtualTable;
    std::unique_ptr<TDDLDesignPage> FDDL;
    // The Design tab's notebook and the page of a shadow table (null until built).
    QStackedWidget* nbkDesign = nullptr;
    QWidget* tsShadowTableDesign = nullptr;
    std::vector<QMetaObject::Connection> FConnections;
    bool FBound = false;
    bool FDesignBuilt = false;
    // The item type the selection last showed (the notebook's page once built).
    int FItemType = -1;
    // The table whose design tables the next refresh keeps (empty: none).
    QString FKeptAlias;
    QString FKeptItem;
    // The design grid that last had the focus.
    TGridKind FLastGrid = gkNone;
};
