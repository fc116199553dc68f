/*
 * Holds the table, view, virtual-table and DDL pages and builds their tabs only when needed. The
 * constructor makes the four pages and an empty Design container, then registers the Design and
 * DDL tabs with the frame, passing itself as their builder. BuildPageContent fills a tab the first
 * time it is asked: BuildDesignContent stacks the three design pages and a shadow-table note, and
 * the DDL page builds itself. Bind connects actions and page events, and BindWidgets connects the
 * built grids' views; both add to FConnections, which Unbind disconnects. Whichever of Bind and
 * BuildDesignContent runs second calls BindWidgets, so either order works.
 */
#include "app/areas/DesignPagesArea.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/DDLDesignPage.h"
#include "app/areas/SettingsArea.h"
#include "app/areas/TableDesignPage.h"
#include "app/areas/ViewDesignPage.h"
#include "app/areas/VirtualTableDesignPage.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSet.h"
#include "workbench/USettings.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

// The seven design grids with their add, modify, delete, copy and paste actions, in one static
// table built on first call. Its order matters: CurrentTabGrid falls back to the first visible
// grid in this order, and GridKindOf and eventFilter scan it from the top.
const std::array<TDesignPagesArea::TGridCommands, 7>& TDesignPagesArea::GridCommands() {
    static const std::array<TGridCommands, 7> commands{{
        {gkFields, acAddField, acModifyField, acDeleteField, acCopyFields, acPasteFields},
        {gkIndexes, acAddIndex, acModifyIndex, acDeleteIndex, acCopyIndexes, acPasteIndexes},
        {gkForeignKeys, acAddForeignKey, acModifyForeignKey, acDeleteForeignKey, acCopyForeignKeys,
         acPasteForeignKeys},
        {gkUniqueConstraints, acAddUniqueConstraint, acModifyUniqueConstraint,
         acDeleteUniqueConstraint, acCopyUniqueConstraints, acPasteUniqueConstraints},
        {gkCheckConstraints, acAddCheckConstraint, acModifyCheckConstraint, acDeleteCheckConstraint,
         acCopyCheckConstraints, acPasteCheckConstraints},
        {gkTableTriggers, acAddTableTrigger, acModifyTableTrigger, acDeleteTableTrigger,
         acCopyTableTriggers, acPasteTableTriggers},
        {gkViewTriggers, acAddViewTrigger, acModifyViewTrigger, acDeleteViewTrigger,
         acCopyViewTriggers, acPasteViewTriggers},
    }};
    return commands;
}

// Every page gets this area as its IDesignPageHost through PageHost(). FDesignPage is created
// without a parent and handed to the frame by RegisterPage.
TDesignPagesArea::TDesignPagesArea(IMainShell& shell)
    : QObject(&shell.Window()), FShell(shell), FDesignPage(new QWidget),
      FTable(std::make_unique<TTableDesignPage>(shell, PageHost())),
      FView(std::make_unique<TViewDesignPage>(shell, PageHost())),
      FVirtualTable(std::make_unique<TVirtualTableDesignPage>(shell, PageHost())),
      FDDL(std::make_unique<TDDLDesignPage>(shell, PageHost())) {
    // The pages' content waits for their first showing: start-up builds only what it shows.
    FDesignPage->setObjectName(QStringLiteral("tsDesign"));
    (new QVBoxLayout(FDesignPage))->setContentsMargins(0, 0, 0, 0);
    shell.Frame().RegisterPage(pgDesign, FDesignPage, *this);
    shell.Frame().RegisterPage(pgDDL, FDDL->Widget(), *this);
}

// Any other page passed here is ignored.
void TDesignPagesArea::BuildPageContent(TMainPage page) {
    if (page == pgDesign)
        BuildDesignContent();
    else if (page == pgDDL)
        FDDL->Build();
}

// Runs while the four pages are still alive (members are destroyed after this body), so the pages'
// Unbind and the removal of the event filters still reach live objects.
TDesignPagesArea::~TDesignPagesArea() {
    Unbind();
}

// Grid() returns the first page that answers a kind, so this order decides the owner if two pages
// answered the same kind.
std::array<TDesignPage*, 4> TDesignPagesArea::Pages() const {
    return {FTable.get(), FView.get(), FVirtualTable.get(), FDDL.get()};
}

// Unbuilt pages are skipped, so before any build this is empty and ApplyGridColors or settings
// changes touch no grid; BuildDesignContent applies them once the grids exist.
QList<TKestraneDBGrid*> TDesignPagesArea::AllGrids() const {
    QList<TKestraneDBGrid*> grids;
    for (const TDesignPage* page : Pages())
        if (page->Built())
            page->AddGrids(grids);
    return grids;
}

bool TDesignPagesArea::DDLPageBuilt() const {
    return FDDL->Built();
}

void TDesignPagesArea::EnsureDesignPage() {
    FShell.Frame().EnsurePageBuilt(pgDesign);
}

// The flag is set before anything is built, so a nested call while building returns at once. The
// DDL page is not stacked here; it is its own tab.
void TDesignPagesArea::BuildDesignContent() {
    if (FDesignBuilt)
        return;
    FDesignBuilt = true;
    nbkDesign = new QStackedWidget;
    nbkDesign->setObjectName(QStringLiteral("nbkDesign"));
    // The boxes show what the selection gave them while the page waited; their change events
    // are connected afterwards, so showing it marks nothing as changed.
    for (TDesignPage* page :
         {static_cast<TDesignPage*>(FTable.get()), static_cast<TDesignPage*>(FView.get()),
          static_cast<TDesignPage*>(FVirtualTable.get())}) {
        page->Build();
        nbkDesign->addWidget(page->Widget());
    }
    tsShadowTableDesign = new QWidget;
    tsShadowTableDesign->setObjectName(QStringLiteral("ShadowTableDesign"));
    auto* shadow = new QVBoxLayout(tsShadowTableDesign);
    shadow->addWidget(new QLabel(QStringLiteral("A shadow table is kept by its virtual table "
                                                "and has no design of its own.")));
    shadow->addStretch();
    nbkDesign->addWidget(tsShadowTableDesign);
    FDesignPage->layout()->addWidget(nbkDesign);
    // Applies the item type that ShowDesignPage stored while the tab was not yet built.
    ShowDesignPage(FItemType);

    // Grids made after the options were read take what the options gave the others.
    const TAppSettings& settings = FShell.Settings();
    for (TKestraneDBGrid* grid : AllGrids()) {
        grid->SetShowImages(settings.ShowImages);
        grid->SetThumbTracking(settings.ThumbTracking);
    }
    // Widget connections skipped by an earlier Bind, made before the tab existed, are made now.
    if (FBound)
        BindWidgets();
    FShell.AsyncUpdateControls();
}

// Uses nbkDesign, which exists only after BuildDesignContent, so a page must be built and on the
// Design tab before asking to be shown.
void TDesignPagesArea::ShowPage(TDesignPage& page) {
    nbkDesign->setCurrentWidget(page.Widget());
}

// --- binding ---

template <class TBody>
void TDesignPagesArea::Run(const TBody& body) {
    // Any exception from the body goes to the application handler instead of leaving the slot, and
    // the asynchronous control update runs whether or not the body threw.
    try {
        body();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    FShell.AsyncUpdateControls();
}

// The page is captured by reference; it is owned by this area and the connections are cut in
// Unbind, which the destructor calls. Each command first builds the Design tab through the frame
// and then calls the page's handler through its member pointer.
template <class TPage>
void TDesignPagesArea::ConnectCommands(TPage& page) {
    // Every command works on the page's widgets: the page is built first.
    for (const TPageCommand<TPage>& command : TPage::Commands())
        FConnections.push_back(ConnectCommand(FShell.Actions()[command.Id], this,
                                              [this, &page, execute = command.Execute] {
                                                  Run([this, &page, execute] {
                                                      EnsureDesignPage();
                                                      (page.*execute)();
                                                  });
                                              }));
}

// Repeated calls do nothing until Unbind. Only the three design pages have commands connected
// here; the DDL page takes part only through its own Bind below.
void TDesignPagesArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    ConnectCommands(*FTable);
    ConnectCommands(*FView);
    ConnectCommands(*FVirtualTable);
    // The Design menu's row commands act on the design grid in use.
    for (TActionId entry :
         {acDesignAdd, acDesignModify, acDesignDelete, acDesignCopy, acDesignPaste})
        FConnections.push_back(ConnectCommand(
            actions[entry], this, [this, entry] { FShell.Actions().RunTarget(entry); }));
    // Copying and pasting design rows is the clipboard area's; the rows come from the grid
    // that holds the focus.
    for (const TGridCommands& commands : GridCommands()) {
        // The kind is captured by value so each lambda keeps its own grid kind.
        const TGridKind kind = commands.Kind;
        FConnections.push_back(ConnectCommand(actions[commands.Copy], this, [this, kind] {
            EnsureDesignPage();
            FShell.Links().GridClipboard->CopyFromDesignGrid(kind);
        }));
        FConnections.push_back(ConnectCommand(actions[commands.Paste], this, [this, kind] {
            EnsureDesignPage();
            FShell.Links().GridClipboard->PasteIntoDesignGrid(kind);
            // The pasted rows' trigger text shows at once.
            if (kind == gkTableTriggers)
                FTable->UpdateTriggerSQL();
            else if (kind == gkViewTriggers)
                FView->UpdateTriggerSQL();
        }));
    }
    for (TDesignPage* page : Pages())
        page->Bind(FConnections);

    // Colours only the grids of pages already built; the rest get theirs in BuildDesignContent.
    ApplyGridColors();
    if (FDesignBuilt)
        BindWidgets();
}

// Uses the grid of each of the seven kinds without a null check, so it needs the Design tab built;
// both callers check FDesignBuilt. AttachGrids is passed the current attached state, so the grids
// attach again as they stood.
void TDesignPagesArea::BindWidgets() {
    // The grids take their data before their views' selections are watched.
    FTable->AttachGrids(FTable->GridsAttached());
    FView->AttachGrids(FView->GridsAttached());
    for (const TGridCommands& commands : GridCommands()) {
        TKestraneDBGrid* grid = Grid(commands.Kind);
        grid->SetPrompter(&FShell.Prompter());
        QTableView* view = grid->View();
        view->installEventFilter(this);
        FConnections.push_back(connect(view, &QAbstractItemView::clicked, this,
                                       [this] { FShell.AsyncUpdateControls(); }));
        // UpdateControls runs synchronously so the Modify action's enabled state reflects this
        // grid before it is checked.
        FConnections.push_back(
            connect(view, &QAbstractItemView::doubleClicked, this, [this, commands] {
                // The foreign-key grid opens its editor whatever the command's state.
                QAction* modify = FShell.Actions()[commands.Modify];
                FShell.UpdateControls();
                if (commands.Kind == gkForeignKeys)
                    Run([this] { FTable->acModifyForeignKeyExecute(); });
                else if (modify->isEnabled())
                    modify->trigger();
            }));
        // The connection is made only when the view has a selection model.
        if (QItemSelectionModel* selection = view->selectionModel())
            FConnections.push_back(connect(selection, &QItemSelectionModel::selectionChanged, this,
                                           [this] { FShell.AsyncUpdateControls(); }));
        // The grid's popup holds its commands.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The request's position is relative to the viewport, so it is mapped from there to global
        // coordinates for the popup.
        FConnections.push_back(connect(view, &QWidget::customContextMenuRequested, this,
                                       [this, commands, view](const QPoint& at) {
                                           ShowGridPopup(commands,
                                                         view->viewport()->mapToGlobal(at));
                                       }));
    }
    // The DDL page takes part only once its own tab has been built.
    for (TDesignPage* page : Pages())
        if (page->Built())
            page->BindWidgets(FConnections);
    ApplyGridColors();
}

// The event filters are removed only when the Design tab was built, since before that Grid() has
// no views to reach. Every page is unbound, built or not.
void TDesignPagesArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : FConnections)
        disconnect(connection);
    FConnections.clear();
    if (FDesignBuilt)
        for (const TGridCommands& commands : GridCommands())
            Grid(commands.Kind)->View()->removeEventFilter(this);
    for (TDesignPage* page : Pages())
        page->Unbind();
}

// The two colours are converted once and given to every built grid and, when the editors data
// module exists, to its fields too; a null module is skipped.
void TDesignPagesArea::ApplyGridColors() {
    const TAppSettings& settings = FShell.Settings();
    const QColor odd = ColorFromSetting(TColor(settings.OddColor));
    const QColor even = ColorFromSetting(TColor(settings.EvenColor));
    for (TKestraneDBGrid* grid : AllGrids()) {
        grid->SetAlternateRowColor(settings.AlternateBackColor);
        grid->SetOddRowColor(odd);
        grid->SetEvenRowColor(even);
    }
    if (TdmKestraneEditors* editors = dmKestraneEditors()) {
        editors->FAlternateRowColor = settings.AlternateBackColor;
        editors->FOddRowColor = odd;
        editors->FEvenRowColor = even;
    }
}

// --- IDesignPages ---

bool TDesignPagesArea::EditingDesign() {
    // True when any of the four pages has a changed design or is creating a new object.
    const auto pages = Pages();
    return std::any_of(pages.begin(), pages.end(),
                       [](const TDesignPage* page) { return page->Editing(); });
}

bool TDesignPagesArea::CreatingObject() {
    const auto pages = Pages();
    return std::any_of(pages.begin(), pages.end(),
                       [](const TDesignPage* page) { return page->Creating(); });
}

// Each page adds its own part to one shared state; the order of Pages() decides which write comes
// last.
TDesignPageState TDesignPagesArea::DesignPageState() {
    // Asking does not build the pages: until they are built, they answer from what the
    // selection gave them.
    TDesignPageState state;
    for (const TDesignPage* page : Pages())
        page->AddPageState(state);
    return state;
}

// The view page writes the text into its widgets, so the Design tab is built first.
void TDesignPagesArea::NewViewWithText(const QString& text) {
    EnsureDesignPage();
    FView->NewViewWithText(text);
}

// The type is stored even before the tab is built, so BuildDesignContent can apply it later.
// Tables and any unlisted type, including the initial -1, show the table page.
void TDesignPagesArea::ShowDesignPage(int itemType) {
    FItemType = itemType;
    if (!FDesignBuilt)
        return;
    switch (itemType) {
    case itView:
        nbkDesign->setCurrentWidget(FView->Widget());
        break;
    case itVirtualTable:
        nbkDesign->setCurrentWidget(FVirtualTable->Widget());
        break;
    case itShadowTable:
        nbkDesign->setCurrentWidget(tsShadowTableDesign);
        break;
    default:
        nbkDesign->setCurrentWidget(FTable->Widget());
        break;
    }
}

// Passing an empty item name clears the kept design, because KeepsTableDesign needs a non-empty
// name.
void TDesignPagesArea::KeepTableDesign(const QString& alias, const QString& itemName) {
    FKeptAlias = alias;
    FKeptItem = itemName;
}

// True only when the current selection is a table with the kept alias and name. For example, after
// keeping ("main", "t1"), a selected table t1 under main gives true, while a view t1 gives false.
bool TDesignPagesArea::KeepsTableDesign() {
    return !FKeptItem.isEmpty() && HasGlobalData() && GlobalData().CurrentItemType() == itTable &&
           GlobalData().CurrentAlias() == FKeptAlias && GlobalData().CurrentItemName() == FKeptItem;
}

// The answer is read before the kept names are cleared, so a kept design affects only this one
// refresh.
void TDesignPagesArea::RefreshTableInfo() {
    // The data module's design tables are filled whether or not the pages are built: the
    // clipboard and the apply read them. A design kept for this refresh counts once.
    const bool keep = KeepsTableDesign();
    KeepTableDesign(QString(), QString());
    FTable->Refresh(keep);
    FVirtualTable->Refresh();
}

void TDesignPagesArea::RefreshViewDesign() {
    FView->Refresh();
    FDDL->Refresh();
}

void TDesignPagesArea::EndCreatingTable() {
    FTable->EndCreating();
    RefreshAfterCreating();
}

void TDesignPagesArea::EndCreatingView() {
    FView->EndCreating();
    RefreshAfterCreating();
}

void TDesignPagesArea::EndCreatingVirtualTable() {
    FVirtualTable->EndCreating();
    RefreshAfterCreating();
}

// Refreshes only when no page is still creating: if a table's creation ends while a new view is
// still open, nothing refreshes yet.
void TDesignPagesArea::RefreshAfterCreating() {
    // The pages held still while the new design was open: they show the selection again.
    if (!CreatingObject())
        FShell.ForceRefreshAll();
}

void TDesignPagesArea::AttachTableDesignGrids(bool attach) {
    FTable->AttachGrids(attach);
}

void TDesignPagesArea::AttachViewDesignGrids(bool attach) {
    FView->AttachGrids(attach);
}

void TDesignPagesArea::AddHeldGrids(QList<TKestraneDBGrid*>& grids) {
    grids << AllGrids();
}

// --- the grids and the action states ---

TKestraneDBGrid* TDesignPagesArea::Grid(TGridKind kind) const {
    for (const TDesignPage* page : Pages())
        if (TKestraneDBGrid* grid = page->Grid(kind))
            return grid;
    return nullptr;
}

// Walks up from the widget through its parents, so a widget inside a grid maps to that grid's
// kind.
TGridKind TDesignPagesArea::GridKindOf(QWidget* widget) const {
    if (!FBound)
        return gkNone;
    for (QWidget* w = widget; w; w = w->parentWidget())
        for (const TGridCommands& commands : GridCommands())
            if (w == Grid(commands.Kind))
                return commands.Kind;
    return gkNone;
}

// A kind whose grid has no current row keeps whatever its state entry held.
void TDesignPagesArea::CollectFacts(TUiState& s) {
    if (!FBound)
        return;
    for (const TDesignPage* page : Pages())
        page->CollectState(s);
    s.DesignTabGrid = CurrentTabGrid();
    // The grids' rows and selections count once the grids exist.
    for (const TGridCommands& commands : GridCommands()) {
        TKestraneDBGrid* grid = Grid(commands.Kind);
        TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
        TDesignGridState& state = s.Design[commands.Kind];
        if (!TDesignPage::HasCurrentRow(dataSet))
            continue;
        state.Rows = dataSet->RecordCount();
        // Without a selection, the current row counts as the only one; RecNo is 1-based, so RecNo
        // 3 gives index 2.
        if (grid->Selection().IsEmpty()) {
            state.Selected = 1;
            state.FirstSelected = state.LastSelected = dataSet->RecNo() - 1;
        } else {
            state.Selected = int(grid->GetSelectedCount());
            // Ranges are 1-based and their ends are clipped to the row count. For example, ranges
            // 2–4 and 7–9 with 8 rows give first 2 and last 8, stored as indexes 1 and 7.
            const auto& ranges = grid->Selection().Ranges();
            int first = std::numeric_limits<int>::max();
            int last = -1;
            for (const auto& [from, to] : ranges) {
                first = std::min(first, from);
                last = std::max(last, std::min(to, state.Rows));
            }
            state.FirstSelected = first - 1;
            state.LastSelected = last - 1;
        }
    }
}

// Only grids visible within the Design tab count, so grids on hidden inner tabs are excluded.
// Every kind's grid is used without a null check, which is why an unbuilt tab returns gkNone
// first.
TGridKind TDesignPagesArea::CurrentTabGrid() const {
    if (!FDesignBuilt)
        return gkNone;
    // The grids on the current tabs of the design shown; the one used last among them, else
    // the first.
    TGridKind first = gkNone;
    for (const TGridCommands& commands : GridCommands()) {
        if (!Grid(commands.Kind)->isVisibleTo(FDesignPage))
            continue;
        if (commands.Kind == FLastGrid)
            return FLastGrid;
        if (first == gkNone)
            first = commands.Kind;
    }
    return first;
}

// --- the grids' popups and keys ---

void TDesignPagesArea::ShowGridPopup(const TGridCommands& commands, const QPoint& globalPos) {
    // Focusing the view sends FocusIn, which eventFilter records as FLastGrid; the synchronous
    // UpdateControls then sets the actions' states for this grid before the menu shows them.
    TKestraneDBGrid* grid = Grid(commands.Kind);
    // The commands act on the grid that holds the focus; their states follow it.
    grid->View()->setFocus(Qt::PopupFocusReason);
    FShell.UpdateControls();
    TMainActions& actions = FShell.Actions();
    auto* menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("pmDesignGrid"));
    // The menu belongs to the grid and deletes itself when closed, so each popup is a new menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(actions[commands.Add]);
    menu->addAction(actions[commands.Modify]);
    menu->addAction(actions[commands.Delete]);
    if (commands.Kind == gkFields) {
        menu->addSeparator();
        menu->addAction(actions[acMoveUpField]);
        menu->addAction(actions[acMoveDownField]);
    }
    menu->addSeparator();
    menu->addAction(actions[commands.Copy]);
    menu->addAction(actions[commands.Paste]);
    menu->popup(globalPos);
}

// FocusIn only records the grid and is then passed on. Keys are handled only without modifiers
// other than the keypad one, so keypad Enter acts like Return, while Ctrl+Delete reaches the view.
bool TDesignPagesArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        for (const TGridCommands& commands : GridCommands())
            if (watched == Grid(commands.Kind)->View())
                FLastGrid = commands.Kind;
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier))
        return QObject::eventFilter(watched, event);
    for (const TGridCommands& commands : GridCommands()) {
        if (watched != Grid(commands.Kind)->View())
            continue;
        TActionId id;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            id = commands.Modify;
            break;
        case Qt::Key_Insert:
            id = commands.Add;
            break;
        case Qt::Key_Delete:
            id = commands.Delete;
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        // The key is the grid's command's, whether or not the command may run now.
        FShell.UpdateControls();
        if (QAction* action = FShell.Actions()[id]; action->isEnabled())
            action->trigger();
        // The key is consumed even when the action is disabled, so the view never acts on it
        // itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
