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

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScopedValueRollback>
#include <QString>
#include <QWidget>

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

class IMainShell;
class QLabel;
class QPoint;
class QStackedWidget;
class QToolButton;
class QsciScintilla;
class TDataSet;
class TDDLDesignPage;
class TDesignPage;
class TDesignPagesProbe;
class TKestraneDBGrid;
class TQNSQLiteDatabase;
class TTableDesignPage;
class TViewDesignPage;
class TVirtualTableDesignPage;
class TdmKestrane;

// Whether a quoted text ('…', "…", `…`, […]) or a comment (-- or /*) starts at i of an SQL
// text, and the index just after the one that does.
bool StartsQuoted(const QString& text, qsizetype i);
qsizetype SkipQuoted(const QString& text, qsizetype i);

// What a page asks of the area that holds it.
class IDesignPageHost {
public:
    // The Design tab's notebook shows the page (a new design starts on it).
    virtual void ShowPage(TDesignPage& page) = 0;

protected:
    ~IDesignPageHost() = default;
};

// A command of a page: the action and the page's handler.
template <class TPage>
struct TPageCommand {
    TActionId Id;
    void (TPage::*Execute)();
};

// What every page shares: the object it shows, read again by Refresh from the selection;
// whether a new one is being created; its dirty state (the data module's flag for the page's
// design); the Apply and Cancel buttons of its header. A page's widgets are built when first
// needed; until then what the selection gave it waits in the page, and it answers from that.
class TDesignPage : public QObject {
public:
    // The data module's flag that says the page's design was changed (null: none).
    using TModifiedFlag = bool TdmKestrane::*;
    TDesignPage(IMainShell& shell, IDesignPageHost& host, TModifiedFlag modified);

    // The page's widget (null until built).
    virtual QWidget* Widget() const = 0;
    bool Built() const { return FBuilt; }
    // Builds the widgets; they show what the selection gave the page.
    void Build();
    // The selected object is read into the page again (when it is of the page's kind).
    virtual void Refresh() = 0;

    // --- the dirty state ---
    bool Modified() const;
    bool Creating() const { return FCreating; }
    // A changed or new design: Apply or Cancel ends it.
    bool Editing() const { return Modified() || FCreating; }
    // The new object has been created or its design cancelled.
    void EndCreating() { FCreating = false; }

    // --- what the page gives the area ---
    virtual void AddPageState(TDesignPageState& state) const { Q_UNUSED(state) }
    virtual void CollectState(TUiState& state) const { Q_UNUSED(state) }
    // The page's grid of a kind (null: not the page's).
    virtual TKestraneDBGrid* Grid(TGridKind kind) const {
        Q_UNUSED(kind)
        return nullptr;
    }
    // Every grid of the built page, the ones without commands included.
    virtual void AddGrids(QList<TKestraneDBGrid*>& grids) const { Q_UNUSED(grids) }
    // Connects the data module's events (Bind) and, once built, the widgets' (BindWidgets);
    // Unbind ends both. The area keeps the connections.
    virtual void Bind(std::vector<QMetaObject::Connection>& connections) { Q_UNUSED(connections) }
    virtual void BindWidgets(std::vector<QMetaObject::Connection>& connections) {
        Q_UNUSED(connections)
    }
    virtual void Unbind() {}

    // --- helpers of the pages ---
    static bool HasCurrentRow(TDataSet* dataSet);
    static QString FieldText(TDataSet* dataSet, const char* name);
    // The connection of the selection, or null.
    static TQNSQLiteDatabase* CurrentConnection();

protected:
    virtual void BuildContent() = 0;
    IMainShell& Shell() const { return FShell; }
    IDesignPageHost& Host() const { return FHost; }
    void StartCreating() { FCreating = true; }
    // Marks the design as changed; Edited does so unless the page itself writes its boxes
    // (while a WritingBoxes scope lasts).
    void MarkModified() const;
    void Edited() const;
    [[nodiscard]] QScopedValueRollback<bool> WritingBoxes() {
        return QScopedValueRollback<bool>(FWritingBoxes, true);
    }

    // The header's Apply or Cancel button and a row of command buttons.
    QToolButton* CommandButton(const char* name, TActionId id) const;
    QWidget* ButtonRow(std::initializer_list<TActionId> ids) const;
    static QsciScintilla* MakeEditor(const char* name, bool readOnly);
    static TKestraneDBGrid* MakeGrid(const char* name);
    static QLabel* Caption(const QString& text, QWidget* buddy);
    // Focuses the box once the command's menu has closed (closing gives the focus back).
    static void FocusLater(QWidget* widget);
    // Asks the one-row or several-rows question for the grid; true for Yes.
    bool ConfirmDelete(TKestraneDBGrid* grid, const QString& one, const QString& several) const;
    // Deletes the grid's selected rows (the current one without a selection) after asking;
    // true when they went.
    bool DeleteRows(TKestraneDBGrid* grid, const QString& one, const QString& several) const;

private:
    IMainShell& FShell;
    IDesignPageHost& FHost;
    TModifiedFlag FModified;
    bool FBuilt = false;
    bool FCreating = false;
    bool FWritingBoxes = false;
};

class TDesignPagesArea : public QObject,
                         public IDesignPages,
                         public IGridHolder,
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

    // The design grid of a kind (null for other kinds, and until built) and the kind of a
    // widget.
    TKestraneDBGrid* Grid(TGridKind kind) const;
    TGridKind GridKind(QWidget* widget) const;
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
    // Connects what the built pages' widgets report; the area must be bound.
    void BindWidgets();
    template <class TPage>
    void ConnectCommands(TPage& page);
    void ShowGridPopup(const TGridCommands& commands, const QPoint& globalPos);
    void CollectState(TUiState& state);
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
    bool FProviderAdded = false;
    bool FDesignBuilt = false;
    // The item type the selection last showed (the notebook's page once built).
    int FItemType = -1;
    // The design grid that last had the focus.
    TGridKind FLastGrid = gkNone;
};
