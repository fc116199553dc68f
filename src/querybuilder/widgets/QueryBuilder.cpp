/*
 * Connects a query document to a metadata tree on the left and, on the right, one tab per query
 * part with its diagram and column grid, plus a red message line below the tabs. Pages live in
 * FPages in the order PartEntries lists the parts, and a tab's index is its page's index.
 * RebuildNow brings the pages in line with the parts. It keeps the pages whose part still exists
 * and builds the missing ones. A model reset drops every page first, while an edit drops only the
 * pages whose parts are gone and queues one rebuild. GWaitCount is the hourglass nesting count,
 * shared by every builder in the process.
 */
#include "querybuilder/widgets/QueryBuilder.h"

#include "platform/db/Exceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>

namespace {

// Nesting depth of StartWait calls not yet matched by StopWait.
int GWaitCount = 0;

// The header would keep rows at the height its own font asks for at least.
void SetRowHeight(QTableView* grid, int height) {
    QHeaderView* header = grid->verticalHeader();
    // The minimum is only ever lowered here. For example, with a minimum of 20 and a height of 16,
    // the minimum becomes 16.
    if (header->minimumSectionSize() > height)
        header->setMinimumSectionSize(height);
    header->setDefaultSectionSize(height);
}

// Keeps the hourglass up while it lives.
class TWaitScope {
public:
    // Each StartWait is paired with a StopWait, so the count drops even when the scope is left by
    // an exception.
    TWaitScope() { TQueryBuilder::StartWait(); }
    ~TWaitScope() { TQueryBuilder::StopWait(); }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;
};

} // namespace

// FTree is the splitter's first child and the right pane its second. FTabs and FMessage get their
// parent from the layout.
TQueryBuilder::TQueryBuilder(QWidget* Parent)
    : QWidget(Parent), FDocument(new TQBQueryDocument(this)), FSplitter(new QSplitter(this)),
      FTree(new TQBMetadataTree(FSplitter)), FTabs(new QTabWidget), FMessage(new QLabel) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSplitter);
    auto* right = new QWidget(FSplitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(FTabs, 1);
    rightLayout->addWidget(FMessage);
    FMessage->setWordWrap(true);
    FMessage->setStyleSheet(QStringLiteral("color: red"));
    FMessage->hide();
    // Index 1 is the right pane, so the extra width goes to the tabs rather than to the tree.
    FSplitter->setStretchFactor(1, 1);

    connect(FDocument, &TQBQueryDocument::ModelReset, this, &TQueryBuilder::ModelReset);
    connect(FDocument, &TQBQueryDocument::Edited, this, &TQueryBuilder::Edited);
    // Any new SQL from the document hides the last error.
    connect(FDocument, &TQBQueryDocument::SQLUpdated, this, [this] { ShowError(QString()); });
    connect(FTree, &TQBMetadataTree::ObjectActivated, this, &TQueryBuilder::AddObject);
    // The reload runs only when both providers are set, because RefreshMetadata throws when either
    // is missing.
    connect(FTree, &TQBMetadataTree::FilterEdited, this, [this] {
        if (SyntaxProvider() && MetadataProvider())
            RefreshMetadata();
    });
    // At first FPages is empty, so a page is made for every part of the empty query.
    RebuildNow();
}

TQueryBuilder::~TQueryBuilder() {
    // The pages point into the document's model: they go first.
    for (const TPage& page : FPages) {
        page.Diagram->Detach();
        page.Grid->GridModel()->Detach();
    }
    // Clearing the tabs removes the pages without deleting them, so they are deleted explicitly in
    // the next loop.
    FTabs->clear();
    for (const TPage& page : FPages)
        delete page.Widget;
    FPages.clear();
}

// The texts are only marked for translation in the table and are translated at lookup, so the
// language in effect at the call is used. An unknown key comes back unchanged.
QString TQueryBuilder::LocalizedText(const QString& Key) {
    static const struct {
        const char* key;
        const char* text;
    } texts[] = {
        {"acAddSubQuery", QT_TRANSLATE_NOOP("TQueryBuilder", "Add Derived Table")},
        {"acUnionSubMenu", QT_TRANSLATE_NOOP("TQueryBuilder", "Union")},
        {"acQBEdit", QT_TRANSLATE_NOOP("TQueryBuilder", "Edit")},
        {"acQBNoSyntaxProvider",
         QT_TRANSLATE_NOOP("TQueryBuilder", "Syntax provider is not specified")},
        {"acQBNoMetadataProvider",
         QT_TRANSLATE_NOOP("TQueryBuilder", "Metadata provider is not specified")},
    };
    for (const auto& entry : texts)
        if (Key == QLatin1String(entry.key))
            return QCoreApplication::translate("TQueryBuilder", entry.text);
    return Key;
}

// --- pages ---

std::vector<TQueryBuilder::TPartEntry> TQueryBuilder::PartEntries() {
    std::vector<TPartEntry> entries;
    // The walk goes depth first: each part, then the derived tables in its sources, before the
    // next union part. For a main query with two parts and a derived table "d" in the first, the
    // titles are "Main query", "d", "Main query, union 2". It is a std::function so the lambda can
    // call itself.
    const std::function<void(TQBQuery&, const QString&)> walk = [&](TQBQuery& query,
                                                                    const QString& name) {
        for (std::size_t i = 0; i < query.Parts.size(); ++i) {
            TQBPart* part = query.Parts[i].get();
            entries.push_back({part, i == 0 ? name : tr("%1, union %2").arg(name).arg(i + 1)});
            for (TQBSource& source : part->Sources)
                if (source.Derived)
                    walk(*source.Derived,
                         source.Alias.isEmpty() ? tr("Derived table") : source.Alias);
        }
    };
    walk(FDocument->Query(), tr("Main query"));
    return entries;
}

void TQueryBuilder::ModelReset() {
    // The old parts are gone: the pages let go of them, then go themselves.
    for (const TPage& page : FPages) {
        page.Diagram->Detach();
        page.Grid->GridModel()->Detach();
    }
    FTabs->clear();
    for (const TPage& page : FPages)
        delete page.Widget;
    FPages.clear();
    // With FPages empty, every page is built anew.
    RebuildNow();
}

void TQueryBuilder::Edited() {
    // A page whose part is gone is emptied now; the others are rebuilt after the event that
    // made the edit (it may come from one of their boxes).
    const std::vector<TPartEntry> entries = PartEntries();
    for (TPage& page : FPages) {
        const bool alive = std::any_of(entries.begin(), entries.end(),
                                       [&](const TPartEntry& e) { return e.Part == page.Part; });
        // The views let go of the part before the widget is scheduled for deletion. The widget is
        // deleted later rather than now, since the edit may be running inside it.
        if (!alive) {
            page.Diagram->Detach();
            page.Grid->GridModel()->Detach();
            FTabs->removeTab(FTabs->indexOf(page.Widget));
            page.Widget->hide();
            page.Widget->deleteLater();
            // A null part marks the page for the erase that follows.
            page.Part = nullptr;
        }
    }
    FPages.erase(
        std::remove_if(FPages.begin(), FPages.end(), [](const TPage& p) { return !p.Part; }),
        FPages.end());
    // Several edits in one event share one queued rebuild.
    if (FRebuildPending)
        return;
    FRebuildPending = true;
    QMetaObject::invokeMethod(this, &TQueryBuilder::RebuildNow, Qt::QueuedConnection);
}

void TQueryBuilder::RebuildNow() {
    // The flag is cleared first, so an edit made during the rebuild queues another one.
    FRebuildPending = false;
    // Taken before the tabs are emptied, so the same part can be selected again at the end.
    TQBPart* current = CurrentPart();
    const std::vector<TPartEntry> entries = PartEntries();
    std::vector<TPage> pages;
    for (const TPartEntry& entry : entries) {
        const auto existing = std::find_if(FPages.begin(), FPages.end(),
                                           [&](const TPage& p) { return p.Part == entry.Part; });
        // A kept page moves to the new list and leaves FPages, so FPages ends up holding only
        // pages whose parts are no longer listed.
        if (existing != FPages.end()) {
            pages.push_back(*existing);
            FPages.erase(existing);
            continue;
        }
        // The diagram sits above the grid and takes three quarters of any extra height.
        auto* splitter = new QSplitter(Qt::Vertical);
        auto* diagram = new TQBDiagramView(FDocument, entry.Part, splitter);
        auto* grid = new TQBColumnGrid(FDocument, entry.Part, splitter);
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({300, 100});
        connect(diagram, &TQBDiagramView::EditFailed, this, &TQueryBuilder::ShowError);
        connect(grid->GridModel(), &TQBColumnGridModel::EditFailed, this,
                &TQueryBuilder::ShowError);
        // A menu is built for each request and freed after exec returns.
        connect(diagram, &TQBDiagramView::PopupRequested, this, [this](const QPoint& at) {
            QMenu* menu = BuildPopupMenu(this);
            menu->exec(at);
            menu->deleteLater();
        });
        // A height of 0 leaves the header's default.
        if (FGridRowHeight > 0)
            SetRowHeight(grid, FGridRowHeight);
        pages.push_back({entry.Part, splitter, diagram, grid});
        ApplyColors(pages.back());
    }
    // Pages whose parts vanished without an Edited call, for example after Rearrange, are deleted
    // here.
    for (const TPage& page : FPages)
        delete page.Widget;
    FPages = std::move(pages);
    // The tabs in the order of the parts, with their titles now.
    const QSignalBlocker block(FTabs);
    while (FTabs->count() > 0)
        FTabs->removeTab(0);
    for (std::size_t i = 0; i < FPages.size(); ++i) {
        // FPages was built in the order of entries, so entries[i] is the title for page i.
        FTabs->addTab(FPages[i].Widget, entries[i].Title);
        // Kept pages are redrawn and reloaded as well, not just the new ones.
        FPages[i].Diagram->Rebuild();
        FPages[i].Grid->GridModel()->Reload();
    }
    // If the previous part is gone, the selected tab is left as the tab widget set it.
    for (std::size_t i = 0; i < FPages.size(); ++i)
        if (FPages[i].Part == current)
            FTabs->setCurrentIndex(int(i));
}

TQBDiagramView* TQueryBuilder::Diagram(int Tab) const {
    // The tab index is used directly as the page index, and a tab out of range gives null.
    return Tab >= 0 && Tab < int(FPages.size()) ? FPages[Tab].Diagram : nullptr;
}

TQBColumnGrid* TQueryBuilder::Grid(int Tab) const {
    return Tab >= 0 && Tab < int(FPages.size()) ? FPages[Tab].Grid : nullptr;
}

TQBPart* TQueryBuilder::CurrentPart() const {
    const int tab = FTabs->currentIndex();
    if (tab >= 0 && tab < int(FPages.size()))
        return FPages[tab].Part;
    // With no tab selected (index -1), the first part of the main query is used.
    return &FDocument->Query().First();
}

void TQueryBuilder::Rearrange() {
    FDocument->Rearrange();
    // A rebuild follows so the tabs match the document after its rearrangement.
    RebuildNow();
}

void TQueryBuilder::AddObject(const TObjectName& Name) {
    // Runs as a slot from the tree, so a refused addition appears in the message line instead of
    // propagating.
    try {
        FDocument->AddSource(CurrentPart(), Name);
    } catch (const Exception& e) {
        ShowError(e.message());
    }
}

void TQueryBuilder::ShowError(const QString& Message) {
    FMessage->setText(Message);
    // An empty message hides the line, which is why LastError is empty after a successful edit.
    FMessage->setVisible(!Message.isEmpty());
}

QString TQueryBuilder::LastError() const {
    return FMessage->text();
}

// --- metadata ---

void TQueryBuilder::RefreshMetadata() {
    // The wait starts before the checks, and a throw below still restores the cursor.
    const TWaitScope wait;
    if (!SyntaxProvider())
        throw Exception(LocalizedText(QStringLiteral("acQBNoSyntaxProvider")));
    if (!MetadataProvider())
        throw Exception(LocalizedText(QStringLiteral("acQBNoMetadataProvider")));
    // Painting is off while the tree is filled, so it is not repainted for each node.
    FTree->setUpdatesEnabled(false);
    FTree->Load(MetadataProvider());
    FTree->setUpdatesEnabled(true);
    FDocument->ForgetColumns();
    // Every page's grid is reloaded after the document forgets its columns.
    RebuildNow();
}

void TQueryBuilder::ClearMetadata() {
    FTree->ClearTree();
    FDocument->ForgetColumns();
}

// --- popup ---

QMenu* TQueryBuilder::BuildPopupMenu(QWidget* Parent) {
    auto* menu = new QMenu(Parent);
    TQBPart* part = CurrentPart();
    TQBQuery* query = FDocument->QueryOf(part);
    // True when the current part belongs to a derived table's query rather than the main query.
    const bool inSubQuery = query != &FDocument->Query();
    TSQLiteSyntaxProvider* syntax = SyntaxProvider();

    // The menu may outlive the model it was built for.
    const auto alive = [this](const TQBPart* p) {
        // Checked at click time because the captured part pointer may be freed by a reset after
        // the menu was built.
        const std::vector<TPartEntry> entries = PartEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [p](const TPartEntry& e) { return e.Part == p; });
    };
    QAction* add = PopupMenuAddItem(menu, LocalizedText(QStringLiteral("acAddSubQuery")), QIcon(),
                                    [this, part, alive] {
                                        if (!alive(part))
                                            return;
                                        try {
                                            FDocument->AddDerivedTable(part);
                                        } catch (const Exception& e) {
                                            ShowError(e.message());
                                        }
                                    });
    add->setObjectName(QStringLiteral("acAddSubQuery"));
    // The derived-table capability asked for depends on where the part sits. Without a syntax
    // provider, the entry is disabled.
    add->setEnabled(syntax && (inSubQuery ? syntax->SupportsDerivedTablesInSubQueries()
                                          : syntax->SupportsDerivedTables()));

    QMenu* unions = menu->addMenu(LocalizedText(QStringLiteral("acUnionSubMenu")));
    unions->menuAction()->setObjectName(QStringLiteral("acUnionSubMenu"));
    const struct {
        const char* caption;
        TQBCompoundOperator op;
    } operators[] = {{"UNION", TQBCompoundOperator::Union},
                     {"UNION ALL", TQBCompoundOperator::UnionAll},
                     {"INTERSECT", TQBCompoundOperator::Intersect},
                     {"EXCEPT", TQBCompoundOperator::Except}};
    for (const auto& entry : operators) {
        // The operator is copied out of the table so each lambda holds its own value.
        const TQBCompoundOperator op = entry.op;
        // The query that owns the part is looked up again at click time, not when the menu is
        // built.
        PopupMenuAddItem(unions, QLatin1String(entry.caption), QIcon(), [this, part, op, alive] {
            if (alive(part))
                FDocument->AddUnionPart(FDocument->QueryOf(part), op);
        });
    }
    QAction* edit = PopupMenuAddItem(menu, LocalizedText(QStringLiteral("acQBEdit")));
    edit->setObjectName(QStringLiteral("acQBEdit"));
    // Enabled only when the syntax provider offers a properties form.
    edit->setEnabled(syntax && syntax->HasPropertiesForm());

    Q_EMIT PopupMenuCompleted(menu);
    return menu;
}

QAction* TQueryBuilder::PopupMenuAddItem(QMenu* Parent, const QString& Caption, const QIcon& Icon,
                                         std::function<void()> OnClick) {
    // For a separator, the icon and the handler are ignored.
    if (Caption == QLatin1String("-"))
        return Parent->addSeparator();
    QAction* action = Parent->addAction(Icon, Caption);
    // An empty handler leaves the action unconnected. With this as the context, the handler is
    // disconnected when the builder is destroyed.
    if (OnClick)
        connect(action, &QAction::triggered, this, [OnClick] { OnClick(); });
    return action;
}

// --- look ---

void TQueryBuilder::ApplyColors(const TPage& Page) {
    TQBDiagramColors diagram;
    diagram.Background = FColors.Background;
    diagram.Table = FColors.Table;
    diagram.Border = FColors.Border;
    // Box text takes the grid's font colour.
    diagram.Text = FColors.GridFont;
    Page.Diagram->SetColors(diagram);
    // A style sheet, since the grid lines have no palette role (it overrides the palette).
    Page.Grid->setStyleSheet(
        QStringLiteral(
            "QTableView { background-color: %1; alternate-background-color: %2; color: %3; "
            "gridline-color: %4; }")
            .arg(FColors.Grid.name(), FColors.AlternateRow.name(), FColors.GridFont.name(),
                 FColors.GridLine.name()));
    // Without auto-fill, the page's Window colour would not be painted behind it.
    Page.Widget->setAutoFillBackground(true);
    QPalette tab = Page.Widget->palette();
    tab.setColor(QPalette::Window, FColors.SubQueryTab);
    Page.Widget->setPalette(tab);
}

void TQueryBuilder::SetColors(const TQBColors& Colors) {
    // Kept so that pages built later get the same colours through ApplyColors.
    FColors = Colors;
    for (const TPage& page : FPages)
        ApplyColors(page);
    update();
}

void TQueryBuilder::ApplyStyles() {
    const QPalette& palette = this->palette();
    TQBColors colors;
    const QColor gridLine =
        QColor::fromRgb(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, this)));
    colors.Border = gridLine;
    colors.GridLine = gridLine;
    colors.Background = palette.color(QPalette::Button);
    colors.SubQueryTab = palette.color(QPalette::Button);
    colors.Grid = palette.color(QPalette::Base);
    colors.Table = palette.color(QPalette::Base);
    colors.AlternateRow = palette.color(QPalette::Base);
    colors.GridFont = palette.color(QPalette::Text);
    SetColors(colors);
}

void TQueryBuilder::SetGridRowHeight(int Value) {
    // Stored so pages built later get the height as well. A value of 0 is still applied to the
    // existing pages here.
    FGridRowHeight = Value;
    for (const TPage& page : FPages)
        SetRowHeight(page.Grid, Value);
}

void TQueryBuilder::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    // The boxes are sized by the font.
    if (Event->type() == QEvent::FontChange)
        for (const TPage& page : FPages)
            page.Diagram->Rebuild();
}

// --- hourglass ---

void TQueryBuilder::StartWait() {
    // Only the 0 to 1 step sets the cursor. After Start, Start, Stop the count is 1 and the
    // hourglass stays.
    if (GWaitCount++ == 0)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TQueryBuilder::StopWait() {
    // An unmatched StopWait at 0 does nothing, so the count never goes below 0 and no extra cursor
    // is restored.
    if (GWaitCount > 0 && --GWaitCount == 0)
        QGuiApplication::restoreOverrideCursor();
}

int TQueryBuilder::WaitCount() {
    return GWaitCount;
}
