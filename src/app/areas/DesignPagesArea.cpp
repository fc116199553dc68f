#include "app/areas/DesignPagesArea.h"

#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/ResultGridCommands.h"
#include "app/areas/SettingsArea.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignApply.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/Prompter.h"
#include "workbench/UGlobalData.h"
#include "workbench/USettings.h"
#include "workbench/UTools.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <QScopedValueRollback>

#include <algorithm>
#include <limits>

// --- texts ---

namespace {

// The end of a quoted text or comment that starts at i (the index after it).
qsizetype SkipQuoted(const QString& text, qsizetype i) {
    const QChar open = text.at(i);
    if (open == QLatin1Char('-') || open == QLatin1Char('/')) {
        if (open == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            return end < 0 ? text.size() : end;
        }
        const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
        return end < 0 ? text.size() : end + 2;
    }
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    qsizetype j = i + 1;
    while (j < text.size()) {
        if (text.at(j) == close) {
            // A doubled quote stands for itself (not in brackets).
            if (close != QLatin1Char(']') && j + 1 < text.size() && text.at(j + 1) == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return text.size();
}

bool StartsQuoted(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
        c == QLatin1Char('['))
        return true;
    if (i + 1 < text.size()) {
        const QChar next = text.at(i + 1);
        return (c == QLatin1Char('-') && next == QLatin1Char('-')) ||
               (c == QLatin1Char('/') && next == QLatin1Char('*'));
    }
    return false;
}

} // namespace

QString FormatArguments(const QString& arguments) {
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < arguments.size()) {
        if (StartsQuoted(arguments, i)) {
            i = SkipQuoted(arguments, i);
            continue;
        }
        const QChar c = arguments.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = std::max(0, depth - 1);
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << arguments.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    const QString last = arguments.mid(start).trimmed();
    if (!last.isEmpty() || !parts.isEmpty())
        parts << last;
    return parts.join(QStringLiteral(",\n"));
}

QString ViewColumnList(const QString& createView) {
    // CREATE [TEMP|TEMPORARY] VIEW [IF NOT EXISTS] [schema.]name [(columns)] AS ...: the
    // first "(" before the AS keyword at depth 0 opens the column list.
    qsizetype i = 0;
    qsizetype wordStart = -1;
    while (i < createView.size()) {
        if (StartsQuoted(createView, i)) {
            i = SkipQuoted(createView, i);
            wordStart = -1;
            continue;
        }
        const QChar c = createView.at(i);
        if (c == QLatin1Char('(')) {
            // The list ends at its matching parenthesis.
            int depth = 0;
            qsizetype j = i;
            while (j < createView.size()) {
                if (StartsQuoted(createView, j)) {
                    j = SkipQuoted(createView, j);
                    continue;
                }
                if (createView.at(j) == QLatin1Char('('))
                    ++depth;
                else if (createView.at(j) == QLatin1Char(')') && --depth == 0)
                    return createView.mid(i, j - i + 1);
                ++j;
            }
            return QString();
        }
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            if (wordStart < 0)
                wordStart = i;
        } else {
            if (wordStart >= 0 && createView.mid(wordStart, i - wordStart)
                                          .compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                return QString();
            wordStart = -1;
        }
        ++i;
    }
    return QString();
}

// --- the area ---

namespace {

QsciScintilla* MakeEditor(const char* name, bool readOnly) {
    auto* editor = new QsciScintilla;
    editor->setObjectName(QLatin1String(name));
    editor->setUtf8(true);
    editor->setLexer(new QsciLexerSQL(editor));
    editor->setReadOnly(readOnly);
    return editor;
}

TKestraneDBGrid* MakeGrid(const char* name) {
    auto* grid = new TKestraneDBGrid;
    grid->setObjectName(QLatin1String(name));
    grid->EnableEditing(false);
    return grid;
}

QLabel* Caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

QString FieldText(TDataSet* dataSet, const char* name) {
    return dataSet->FieldByName(QLatin1String(name))->AsString();
}

bool HasCurrentRow(TDataSet* dataSet) {
    return dataSet && dataSet->Active() && !dataSet->IsEmpty();
}

// Focuses the box once the command's menu has closed (closing gives the focus back).
void FocusLater(QWidget* widget) {
    widget->setFocus();
    QMetaObject::invokeMethod(
        widget, [widget] { widget->setFocus(); }, Qt::QueuedConnection);
}

TQNSQLiteDatabase* CurrentConnection() {
    return HasGlobalData() ? dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())
                           : nullptr;
}

} // namespace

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

TDesignPagesArea::TDesignPagesArea(IMainShell& shell)
    : QObject(&shell.Window()), FShell(shell), FDesignPage(new QWidget), FDDLPage(new QWidget) {
    // The pages' content waits for their first showing: start-up builds only what it shows.
    FDesignPage->setObjectName(QStringLiteral("tsDesign"));
    (new QVBoxLayout(FDesignPage))->setContentsMargins(0, 0, 0, 0);
    FDDLPage->setObjectName(QStringLiteral("tsDDL"));
    (new QVBoxLayout(FDDLPage))->setContentsMargins(0, 0, 0, 0);
    QPointer<TDesignPagesArea> self(this);
    shell.Frame().RegisterPage(pgDesign, FDesignPage, [self] {
        if (self)
            self->BuildDesignContent();
    });
    shell.Frame().RegisterPage(pgDDL, FDDLPage, [self] {
        if (self)
            self->BuildDDLContent();
    });
}

TDesignPagesArea::~TDesignPagesArea() {
    Unbind();
}

void TDesignPagesArea::EnsureDesignPage() {
    FShell.Frame().EnsurePageBuilt(pgDesign);
}

void TDesignPagesArea::BuildDesignContent() {
    if (FDesignBuilt)
        return;
    FDesignBuilt = true;
    nbkDesign = new QStackedWidget;
    nbkDesign->setObjectName(QStringLiteral("nbkDesign"));
    BuildTablePage();
    BuildViewPage();
    BuildVirtualTablePage();
    tsShadowTableDesign = new QWidget;
    tsShadowTableDesign->setObjectName(QStringLiteral("ShadowTableDesign"));
    auto* shadow = new QVBoxLayout(tsShadowTableDesign);
    shadow->addWidget(new QLabel(QStringLiteral("A shadow table is kept by its virtual table "
                                                "and has no design of its own.")));
    shadow->addStretch();
    nbkDesign->addWidget(tsTableDesign);
    nbkDesign->addWidget(tsViewDesign);
    nbkDesign->addWidget(tsVirtualTableDesign);
    nbkDesign->addWidget(tsShadowTableDesign);
    FDesignPage->layout()->addWidget(nbkDesign);

    // The boxes show what the selection gave them while the page waited; their change events
    // are connected afterwards, so showing it marks nothing as changed.
    ShowDesignPage(FShown.ItemType);
    ShowTableValues();
    ShowViewValues();
    ShowVirtualTableValues();
    for (QsciScintilla* editor : {mmoViewDDL, mmoViewTrigger, mmoTableTrigger, mmoArguments})
        FShell.Links().Editors->AddDesignEditor(editor);
    // Grids made after the options were read take what the options gave the others.
    const TAppSettings& settings = FShell.Settings();
    for (TKestraneDBGrid* grid :
         {dbgFields, dbgIndexes, dbgIndexFields, dbgForeignKeys, dbgUniqueConstraints,
          dbgCheckConstraints, dbgTableTriggers, dbgViewTriggers}) {
        grid->SetShowImages(settings.ShowImages);
        grid->SetThumbTracking(settings.ThumbTracking);
    }
    if (FBound)
        BindWidgets();
    FShell.AsyncUpdateControls();
}

void TDesignPagesArea::BuildDDLContent() {
    if (FDDLBuilt)
        return;
    FDDLBuilt = true;
    mmoDDL = MakeEditor("mmoDDL", true);
    FDDLPage->layout()->addWidget(mmoDDL);
    FShell.Links().Editors->AddDesignEditor(mmoDDL);
}

QToolButton* TDesignPagesArea::CommandButton(const char* name, TActionId id) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setDefaultAction(FShell.Actions()[id]);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QWidget* TDesignPagesArea::ButtonRow(std::initializer_list<TActionId> ids) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (TActionId id : ids) {
        auto* button = new QToolButton(row);
        button->setDefaultAction(FShell.Actions()[id]);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

void TDesignPagesArea::BuildTablePage() {
    tsTableDesign = new QWidget;
    tsTableDesign->setObjectName(QStringLiteral("TableDesign"));
    edTableName = new QLineEdit;
    edTableName->setObjectName(QStringLiteral("edTableName"));
    cbTemporaryTable = new QCheckBox(QStringLiteral("Temporary"));
    cbTemporaryTable->setObjectName(QStringLiteral("cbTemporaryTable"));
    btnApplyTableDesign = CommandButton("btnApplyTableDesign", acApplyTableDesign);
    btnCancelTableDesign = CommandButton("btnCancelTableDesign", acCancelTableDesign);
    lblReferences = new QLabel;
    lblReferences->setObjectName(QStringLiteral("lblReferences"));
    lblReferences->hide();
    lblRebuildRefusal = new QLabel;
    lblRebuildRefusal->setObjectName(QStringLiteral("lblRebuildRefusal"));
    lblRebuildRefusal->setWordWrap(true);
    lblRebuildRefusal->hide();

    auto* header = new QHBoxLayout;
    header->addWidget(Caption(QStringLiteral("Table &name:"), edTableName));
    header->addWidget(edTableName, 1);
    header->addWidget(cbTemporaryTable);
    header->addWidget(btnApplyTableDesign);
    header->addWidget(btnCancelTableDesign);
    header->addWidget(lblReferences);

    dbgFields = MakeGrid("dbgFields");
    dbgIndexes = MakeGrid("dbgIndexes");
    dbgIndexFields = MakeGrid("dbgIndexFields");
    dbgForeignKeys = MakeGrid("dbgForeignKeys");
    dbgUniqueConstraints = MakeGrid("dbgUniqueConstraints");
    dbgCheckConstraints = MakeGrid("dbgCheckConstraints");
    dbgTableTriggers = MakeGrid("dbgTableTriggers");
    mmoTableTrigger = MakeEditor("mmoTableTrigger", true);

    pcTableDesign = new QTabWidget;
    pcTableDesign->setObjectName(QStringLiteral("pcTableDesign"));
    const auto page = [](QWidget* buttons, QWidget* body) {
        auto* widget = new QWidget;
        auto* layout = new QVBoxLayout(widget);
        layout->addWidget(buttons);
        layout->addWidget(body, 1);
        return widget;
    };
    pcTableDesign->addTab(
        page(ButtonRow({acAddField, acModifyField, acDeleteField, acMoveUpField, acMoveDownField}),
             dbgFields),
        QStringLiteral("Fields"));
    auto* indexes = new QSplitter(Qt::Vertical);
    indexes->addWidget(dbgIndexes);
    indexes->addWidget(dbgIndexFields);
    pcTableDesign->addTab(page(ButtonRow({acAddIndex, acModifyIndex, acDeleteIndex}), indexes),
                          QStringLiteral("Indexes"));
    pcTableDesign->addTab(
        page(ButtonRow({acAddForeignKey, acModifyForeignKey, acDeleteForeignKey}), dbgForeignKeys),
        QStringLiteral("Foreign Keys"));
    auto* constraints = new QSplitter(Qt::Vertical);
    constraints->addWidget(
        page(ButtonRow({acAddUniqueConstraint, acModifyUniqueConstraint, acDeleteUniqueConstraint}),
             dbgUniqueConstraints));
    constraints->addWidget(
        page(ButtonRow({acAddCheckConstraint, acModifyCheckConstraint, acDeleteCheckConstraint}),
             dbgCheckConstraints));
    pcTableDesign->addTab(constraints, QStringLiteral("Constraints"));
    auto* triggers = new QSplitter(Qt::Vertical);
    triggers->addWidget(dbgTableTriggers);
    triggers->addWidget(mmoTableTrigger);
    pcTableDesign->addTab(
        page(ButtonRow({acAddTableTrigger, acModifyTableTrigger, acDeleteTableTrigger}), triggers),
        QStringLiteral("Triggers"));

    auto* layout = new QVBoxLayout(tsTableDesign);
    layout->addLayout(header);
    layout->addWidget(lblRebuildRefusal);
    layout->addWidget(pcTableDesign, 1);
}

void TDesignPagesArea::BuildViewPage() {
    tsViewDesign = new QWidget;
    tsViewDesign->setObjectName(QStringLiteral("ViewDesign"));
    edViewName = new QLineEdit;
    edViewName->setObjectName(QStringLiteral("edViewName"));
    cbTemporaryView = new QCheckBox(QStringLiteral("Temporary"));
    cbTemporaryView->setObjectName(QStringLiteral("cbTemporaryView"));
    lblCreateView = new QLabel;
    lblCreateView->setObjectName(QStringLiteral("lblCreateView"));
    lblCreateView->setTextFormat(Qt::PlainText);
    lblViewColumns = new QLabel;
    lblViewColumns->setObjectName(QStringLiteral("lblViewColumns"));
    lblViewColumns->setWordWrap(true);
    lblViewColumns->hide();
    mmoViewDDL = MakeEditor("mmoViewDDL", false);
    dbgViewTriggers = MakeGrid("dbgViewTriggers");
    mmoViewTrigger = MakeEditor("mmoViewTrigger", true);

    auto* header = new QHBoxLayout;
    header->addWidget(Caption(QStringLiteral("View &name:"), edViewName));
    header->addWidget(edViewName, 1);
    header->addWidget(cbTemporaryView);
    btnApplyViewDesign = CommandButton("btnApplyViewDesign", acApplyViewDesign);
    btnCancelViewDesign = CommandButton("btnCancelViewDesign", acCancelViewDesign);
    header->addWidget(btnApplyViewDesign);
    header->addWidget(btnCancelViewDesign);

    auto* definition = new QWidget;
    auto* definitionLayout = new QVBoxLayout(definition);
    definitionLayout->addWidget(lblCreateView);
    definitionLayout->addWidget(mmoViewDDL, 1);
    auto* triggers = new QWidget;
    auto* triggersLayout = new QVBoxLayout(triggers);
    triggersLayout->addWidget(
        ButtonRow({acAddViewTrigger, acModifyViewTrigger, acDeleteViewTrigger}));
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(dbgViewTriggers);
    split->addWidget(mmoViewTrigger);
    triggersLayout->addWidget(split, 1);
    pcViewDesign = new QTabWidget;
    pcViewDesign->setObjectName(QStringLiteral("pcViewDesign"));
    pcViewDesign->addTab(definition, QStringLiteral("View"));
    pcViewDesign->addTab(triggers, QStringLiteral("Triggers"));

    auto* layout = new QVBoxLayout(tsViewDesign);
    layout->addLayout(header);
    layout->addWidget(lblViewColumns);
    layout->addWidget(pcViewDesign, 1);
}

void TDesignPagesArea::BuildVirtualTablePage() {
    tsVirtualTableDesign = new QWidget;
    tsVirtualTableDesign->setObjectName(QStringLiteral("VirtualTableDesign"));
    edVirtualTableName = new QLineEdit;
    edVirtualTableName->setObjectName(QStringLiteral("edVirtualTableName"));
    edModule = new QLineEdit;
    edModule->setObjectName(QStringLiteral("edModule"));
    mmoArguments = MakeEditor("mmoArguments", false);
    auto* header = new QHBoxLayout;
    header->addWidget(Caption(QStringLiteral("Table &name:"), edVirtualTableName));
    header->addWidget(edVirtualTableName, 1);
    header->addWidget(Caption(QStringLiteral("&Module:"), edModule));
    header->addWidget(edModule, 1);
    btnApplyVirtualTableDesign =
        CommandButton("btnApplyVirtualTableDesign", acApplyVirtualTableDesign);
    btnCancelVirtualTableDesign =
        CommandButton("btnCancelVirtualTableDesign", acCancelVirtualTableDesign);
    header->addWidget(btnApplyVirtualTableDesign);
    header->addWidget(btnCancelVirtualTableDesign);
    auto* layout = new QVBoxLayout(tsVirtualTableDesign);
    layout->addLayout(header);
    layout->addWidget(Caption(QStringLiteral("&Arguments:"), mmoArguments));
    layout->addWidget(mmoArguments, 1);
}

// --- binding ---

void TDesignPagesArea::BindGrid(TKestraneDBGrid* grid, TDataSource* source) {
    grid->SetDataSource(source);
}

void TDesignPagesArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    // Every command works on the page's widgets: the page is built first.
    const auto on = [&](TActionId id, void (TDesignPagesArea::*handler)()) {
        FConnections.push_back(ConnectCommand(actions[id], this, [this, handler] {
            Run([this, handler] {
                EnsureDesignPage();
                (this->*handler)();
            });
        }));
    };
    on(acNewTable, &TDesignPagesArea::acNewTableExecute);
    on(acNewView, &TDesignPagesArea::acNewViewExecute);
    on(acNewVirtualTable, &TDesignPagesArea::acNewVirtualTableExecute);
    on(acAddField, &TDesignPagesArea::acAddFieldExecute);
    on(acModifyField, &TDesignPagesArea::acModifyFieldExecute);
    on(acDeleteField, &TDesignPagesArea::acDeleteFieldExecute);
    on(acMoveUpField, &TDesignPagesArea::acMoveUpFieldExecute);
    on(acMoveDownField, &TDesignPagesArea::acMoveDownFieldExecute);
    on(acAddIndex, &TDesignPagesArea::acAddIndexExecute);
    on(acModifyIndex, &TDesignPagesArea::acModifyIndexExecute);
    on(acDeleteIndex, &TDesignPagesArea::acDeleteIndexExecute);
    on(acAddForeignKey, &TDesignPagesArea::acAddForeignKeyExecute);
    on(acModifyForeignKey, &TDesignPagesArea::acModifyForeignKeyExecute);
    on(acDeleteForeignKey, &TDesignPagesArea::acDeleteForeignKeyExecute);
    on(acAddUniqueConstraint, &TDesignPagesArea::acAddUniqueConstraintExecute);
    on(acModifyUniqueConstraint, &TDesignPagesArea::acModifyUniqueConstraintExecute);
    on(acDeleteUniqueConstraint, &TDesignPagesArea::acDeleteUniqueConstraintExecute);
    on(acAddCheckConstraint, &TDesignPagesArea::acAddCheckConstraintExecute);
    on(acModifyCheckConstraint, &TDesignPagesArea::acModifyCheckConstraintExecute);
    on(acDeleteCheckConstraint, &TDesignPagesArea::acDeleteCheckConstraintExecute);
    on(acAddTableTrigger, &TDesignPagesArea::acAddTableTriggerExecute);
    on(acModifyTableTrigger, &TDesignPagesArea::acModifyTableTriggerExecute);
    on(acDeleteTableTrigger, &TDesignPagesArea::acDeleteTableTriggerExecute);
    on(acAddViewTrigger, &TDesignPagesArea::acAddViewTriggerExecute);
    on(acModifyViewTrigger, &TDesignPagesArea::acModifyViewTriggerExecute);
    on(acDeleteViewTrigger, &TDesignPagesArea::acDeleteViewTriggerExecute);
    // The Design menu's row commands act on the design grid in use.
    for (TActionId entry :
         {acDesignAdd, acDesignModify, acDesignDelete, acDesignCopy, acDesignPaste})
        FConnections.push_back(ConnectCommand(
            actions[entry], this, [this, entry] { FShell.Actions().RunTarget(entry); }));
    // Copying and pasting design rows is the clipboard area's; the rows come from the grid
    // that holds the focus.
    for (const TGridCommands& commands : GridCommands()) {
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
                UpdateTableTriggerSQL();
            else if (kind == gkViewTriggers)
                UpdateViewTriggerSQL();
        }));
    }

    if (TdmKestrane* dm = dmKestrane()) {
        // Moving through the triggers shows each one's text.
        dm->dsTableTriggers->OnDataChange = [this](TDataSource*, TField* field) {
            if (!field)
                UpdateTableTriggerSQL();
        };
        dm->dsViewTriggers->OnDataChange = [this](TDataSource*, TField* field) {
            if (!field)
                UpdateViewTriggerSQL();
        };
    }
    FConnections.push_back(
        connect(&FShell.Frame().pcMain(), &QTabWidget::currentChanged, this, [this](int index) {
            if (FShell.Frame().PageOf(index) == pgDDL)
                ShowDDL();
        }));

    ApplyGridColors();

    if (!FProviderAdded) {
        FProviderAdded = true;
        TPageProvider provider;
        provider.Collect = [this](TUiState& state) {
            if (FBound)
                CollectState(state);
        };
        provider.GridKind = [this](QWidget* widget) { return FBound ? GridKind(widget) : gkNone; };
        actions.Providers.push_back(std::move(provider));
    }
    if (FDesignBuilt)
        BindWidgets();
}

void TDesignPagesArea::BindWidgets() {
    AttachTableDesignGrids(FTableGridsAttached);
    AttachViewDesignGrids(FViewGridsAttached);
    for (const TGridCommands& commands : GridCommands()) {
        TKestraneDBGrid* grid = Grid(commands.Kind);
        grid->SetPrompter(&FShell.Prompter());
        QTableView* view = grid->View();
        view->installEventFilter(this);
        FConnections.push_back(connect(view, &QAbstractItemView::clicked, this,
                                       [this] { FShell.AsyncUpdateControls(); }));
        FConnections.push_back(
            connect(view, &QAbstractItemView::doubleClicked, this, [this, commands] {
                // The foreign-key grid opens its editor whatever the command's state.
                QAction* modify = FShell.Actions()[commands.Modify];
                FShell.UpdateControls();
                if (commands.Kind == gkForeignKeys)
                    Run([this] { acModifyForeignKeyExecute(); });
                else if (modify->isEnabled())
                    modify->trigger();
            }));
        if (QItemSelectionModel* selection = view->selectionModel())
            FConnections.push_back(connect(selection, &QItemSelectionModel::selectionChanged, this,
                                           [this] { FShell.AsyncUpdateControls(); }));
        // The grid's popup holds its commands.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        FConnections.push_back(connect(view, &QWidget::customContextMenuRequested, this,
                                       [this, commands, view](const QPoint& at) {
                                           ShowGridPopup(commands,
                                                         view->viewport()->mapToGlobal(at));
                                       }));
    }

    // Editor events.
    FConnections.push_back(connect(edTableName, &QLineEdit::textChanged, this, [this] {
        if (!FUpdating)
            if (TdmKestrane* dm = dmKestrane())
                dm->FTableDesignModified = true;
        UpdateTableTriggerSQL();
        FShell.AsyncUpdateControls();
    }));
    FConnections.push_back(connect(cbTemporaryTable, &QCheckBox::toggled, this, [this] {
        if (!FUpdating)
            if (TdmKestrane* dm = dmKestrane())
                dm->FTableDesignModified = true;
        FShell.AsyncUpdateControls();
    }));
    FConnections.push_back(connect(edViewName, &QLineEdit::textChanged, this, [this] {
        UpdateCreateViewLabel();
        if (!FUpdating)
            if (TdmKestrane* dm = dmKestrane())
                dm->FViewDesignModified = true;
        UpdateViewTriggerSQL();
        FShell.AsyncUpdateControls();
    }));
    FConnections.push_back(connect(cbTemporaryView, &QCheckBox::toggled, this, [this] {
        if (!FUpdating)
            if (TdmKestrane* dm = dmKestrane())
                dm->FViewDesignModified = true;
        FShell.AsyncUpdateControls();
    }));
    FConnections.push_back(connect(mmoViewDDL, &QsciScintilla::textChanged, this, [this] {
        if (TdmKestrane* dm = dmKestrane())
            dm->FViewDesignModified = true;
        FShell.AsyncUpdateControls();
    }));
    FConnections.push_back(connect(edVirtualTableName, &QLineEdit::textChanged, this, [this] {
        if (!FUpdating)
            if (TdmKestrane* dm = dmKestrane())
                dm->FVirtualTableDesignModified = true;
        FShell.AsyncUpdateControls();
    }));
    for (QObject* sender : {static_cast<QObject*>(edModule), static_cast<QObject*>(mmoArguments)}) {
        const auto mark = [this] {
            if (TdmKestrane* dm = dmKestrane())
                dm->FVirtualTableDesignModified = true;
            FShell.AsyncUpdateControls();
        };
        if (auto* line = qobject_cast<QLineEdit*>(sender))
            FConnections.push_back(connect(line, &QLineEdit::textChanged, this, mark));
        else
            FConnections.push_back(connect(static_cast<QsciScintilla*>(sender),
                                           &QsciScintilla::textChanged, this, mark));
    }
    FConnections.push_back(connect(pcTableDesign, &QTabWidget::currentChanged, this,
                                   [this] { FShell.AsyncUpdateControls(); }));
    FShell.Actions().ReferenceLabel = lblReferences;
    ApplyGridColors();
}

void TDesignPagesArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : FConnections)
        disconnect(connection);
    FConnections.clear();
    if (TdmKestrane* dm = dmKestrane()) {
        dm->dsTableTriggers->OnDataChange = nullptr;
        dm->dsViewTriggers->OnDataChange = nullptr;
    }
    if (FDesignBuilt) {
        for (const TGridCommands& commands : GridCommands())
            Grid(commands.Kind)->View()->removeEventFilter(this);
        for (TKestraneDBGrid* grid :
             {dbgFields, dbgIndexes, dbgIndexFields, dbgForeignKeys, dbgUniqueConstraints,
              dbgCheckConstraints, dbgTableTriggers, dbgViewTriggers})
            grid->SetDataSource(nullptr);
    }
    if (lblReferences && FShell.Actions().ReferenceLabel == lblReferences)
        FShell.Actions().ReferenceLabel = nullptr;
}

void TDesignPagesArea::ApplyGridColors() {
    const TAppSettings& settings = FShell.Settings();
    const QColor odd = ColorFromSetting(TColor(settings.OddColor));
    const QColor even = ColorFromSetting(TColor(settings.EvenColor));
    if (FDesignBuilt)
        for (TKestraneDBGrid* grid :
             {dbgFields, dbgIndexes, dbgIndexFields, dbgForeignKeys, dbgUniqueConstraints,
              dbgCheckConstraints, dbgTableTriggers, dbgViewTriggers}) {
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

// --- state ---

bool TDesignPagesArea::EditingTable() const {
    const TdmKestrane* dm = dmKestrane();
    return (dm && dm->FTableDesignModified) || FCreatingTable;
}

bool TDesignPagesArea::EditingView() const {
    const TdmKestrane* dm = dmKestrane();
    return (dm && dm->FViewDesignModified) || FCreatingView;
}

bool TDesignPagesArea::EditingVirtualTable() const {
    const TdmKestrane* dm = dmKestrane();
    return (dm && dm->FVirtualTableDesignModified) || FCreatingVirtualTable;
}

bool TDesignPagesArea::EditingDesign() {
    return EditingTable() || EditingView() || EditingVirtualTable();
}

bool TDesignPagesArea::CreatingObject() {
    return FCreatingTable || FCreatingView || FCreatingVirtualTable;
}

void TDesignPagesArea::NewViewWithText(const QString& text) {
    EnsureDesignPage();
    acNewViewExecute();
    if (FCreatingView)
        mmoViewDDL->setText(text);
}

void TDesignPagesArea::RefreshViewDesign() {
    RefreshViewInfo();
    DDLChanged();
}

void TDesignPagesArea::AddHeldGrids(QList<TKestraneDBGrid*>& grids) {
    if (!FDesignBuilt)
        return;
    for (const TGridCommands& commands : GridCommands())
        grids << Grid(commands.Kind);
    grids << dbgIndexFields;
}

TDesignPageState TDesignPagesArea::PageState() const {
    TDesignPageState state;
    state.CreatingTable = FCreatingTable;
    state.CreatingView = FCreatingView;
    state.CreatingVirtualTable = FCreatingVirtualTable;
    // Asking does not build the page: until it is built, the boxes' values wait here.
    if (!FDesignBuilt) {
        state.TableName = FShown.TableName;
        state.TemporaryTable = FShown.TemporaryTable;
        state.ViewName = FShown.ViewName;
        state.TemporaryView = FShown.TemporaryView;
        state.ViewSQL = FShown.ViewSQL;
        state.VirtualTableName = FShown.VirtualTableName;
        state.Module = FShown.Module;
        state.Arguments = FShown.Arguments;
        return state;
    }
    state.TableName = edTableName->text();
    state.TemporaryTable = cbTemporaryTable->isChecked();
    state.CreatingTable = FCreatingTable;
    state.ViewName = edViewName->text();
    state.TemporaryView = cbTemporaryView->isChecked();
    state.CreatingView = FCreatingView;
    state.ViewSQL = mmoViewDDL->text();
    state.VirtualTableName = edVirtualTableName->text();
    state.Module = edModule->text();
    state.Arguments = mmoArguments->text();
    state.CreatingVirtualTable = FCreatingVirtualTable;
    return state;
}

TKestraneDBGrid* TDesignPagesArea::Grid(TGridKind kind) const {
    switch (kind) {
    case gkFields:
        return dbgFields;
    case gkIndexes:
        return dbgIndexes;
    case gkUniqueConstraints:
        return dbgUniqueConstraints;
    case gkCheckConstraints:
        return dbgCheckConstraints;
    case gkTableTriggers:
        return dbgTableTriggers;
    case gkViewTriggers:
        return dbgViewTriggers;
    case gkForeignKeys:
        return dbgForeignKeys;
    default:
        return nullptr;
    }
}

TGridKind TDesignPagesArea::GridKind(QWidget* widget) const {
    for (QWidget* w = widget; w; w = w->parentWidget())
        for (const TGridCommands& commands : GridCommands())
            if (w == Grid(commands.Kind))
                return commands.Kind;
    return gkNone;
}

void TDesignPagesArea::CollectState(TUiState& s) {
    s.EditingTable = EditingTable();
    s.EditingView = EditingView();
    s.EditingVirtualTable = EditingVirtualTable();
    s.CreatingTable = FCreatingTable;
    s.CreatingView = FCreatingView;
    s.CreatingVirtualTable = FCreatingVirtualTable;
    s.DesignTabGrid = CurrentTabGrid();
    const TDesignPageState page = PageState();
    s.TableNameBlank = page.TableName.trimmed().isEmpty();
    const TdmKestrane* dm = dmKestrane();
    s.ViewModified = dm && dm->FViewDesignModified;
    s.ViewNameBlank = page.ViewName.trimmed().isEmpty();
    s.ViewTextBlank = page.ViewSQL.trimmed().isEmpty();
    s.VirtualTableModified = dm && dm->FVirtualTableDesignModified;
    s.VirtualTableNameBlank = page.VirtualTableName.trimmed().isEmpty();
    s.VirtualTableModuleBlank = page.Module.trimmed().isEmpty();
    // The grids' rows and selections count once the grids exist.
    for (const TGridCommands& commands : GridCommands()) {
        TKestraneDBGrid* grid = Grid(commands.Kind);
        TDataSet* dataSet = grid ? grid->DataSet() : nullptr;
        TDesignGridState& state = s.Design[commands.Kind];
        if (!HasCurrentRow(dataSet))
            continue;
        state.Rows = dataSet->RecordCount();
        if (grid->Selection().IsEmpty()) {
            state.Selected = 1;
            state.FirstSelected = state.LastSelected = dataSet->RecNo() - 1;
        } else {
            state.Selected = int(grid->GetSelectedCount());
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
    if (TdmKestrane* module = dmKestrane(); module && HasCurrentRow(module->tblIndexes)) {
        s.SelectedIndexPrimary = FieldText(module->tblIndexes, "Type")
                                     .compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0;
        s.SelectedIndexAutomatic =
            !FCreatingTable && IsAutoIndex(TObjectName::FromText(page.TableName).Name,
                                           FieldText(module->tblIndexes, "Name"));
    }
    // What other tables' keys say of the table was read when it was selected; whether it may
    // be restructured follows the apply's rule. SQL only while no batch runs.
    if (FCreatingTable)
        return;
    s.References = FReferenceCount;
    if (dm && HasCurrentRow(dm->tblFields)) {
        const QString field = FieldText(dm->tblFields, "Name");
        s.FieldReferences = int(std::count_if(
            FReferencedColumns.cbegin(), FReferencedColumns.cend(),
            [&field](const QString& c) { return c.compare(field, Qt::CaseInsensitive) == 0; }));
    }
    if (s.Running)
        return;
    if (!FRebuildRefusal.isEmpty()) {
        s.Rc = false;
        return;
    }
    TQNSQLiteDatabase* database = CurrentConnection();
    if (!database || !database->Connected() || s.Item != itTable)
        return;
    try {
        s.Rc = CanRestructure(*database, FReferenced);
    } catch (...) {
        // A schema that cannot be read leaves the defaults; the commands report the error.
    }
}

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

// --- filling ---

void TDesignPagesArea::ShowDesignPage(int itemType) {
    FShown.ItemType = itemType;
    if (!FDesignBuilt)
        return;
    switch (itemType) {
    case itView:
        nbkDesign->setCurrentWidget(tsViewDesign);
        break;
    case itVirtualTable:
        nbkDesign->setCurrentWidget(tsVirtualTableDesign);
        break;
    case itShadowTable:
        nbkDesign->setCurrentWidget(tsShadowTableDesign);
        break;
    default:
        nbkDesign->setCurrentWidget(tsTableDesign);
        break;
    }
}

void TDesignPagesArea::KeepTableDesign(const QString& alias, const QString& itemName) {
    FKeptAlias = alias;
    FKeptItem = itemName;
}

bool TDesignPagesArea::KeepsTableDesign() {
    return !FKeptItem.isEmpty() && HasGlobalData() && GlobalData().CurrentItemType() == itTable &&
           GlobalData().CurrentAlias() == FKeptAlias && GlobalData().CurrentItemName() == FKeptItem;
}

void TDesignPagesArea::RefreshTableInfo() {
    // The data module's design tables are filled whether or not the page is built: the
    // clipboard and the apply read them. A design kept for this refresh counts once.
    const bool keep = KeepsTableDesign();
    KeepTableDesign(QString(), QString());
    FRebuildRefusal.clear();
    ForgetReferences();
    if (FDesignBuilt)
        lblRebuildRefusal->hide();
    if (!HasGlobalData())
        return;
    const TItemType type = GlobalData().CurrentItemType();
    if (type != itTable && type != itVirtualTable && type != itShadowTable)
        return;
    TBaseTableInfo* table = GlobalData().CurrentTableInfo();
    TQNSQLiteDatabase* database = CurrentConnection();
    TdmKestrane* dm = dmKestrane();
    if (!table || !database || !database->Connected() || !dm)
        return;
    auto* sqlite = dynamic_cast<TSQLiteTableInfo*>(table);
    if (type == itVirtualTable) {
        FShown.VirtualTableName = table->TableName();
        FShown.VirtualTableLocked = true;
        FShown.Module = sqlite ? sqlite->ModuleName() : QString();
        FShown.Arguments = FormatArguments(sqlite ? sqlite->ModuleArguments() : QString());
        ShowVirtualTableValues();
    } else if (type == itTable) {
        FShown.TableName = table->TableName();
        FShown.TemporaryTable = table->IsTemporary();
        FShown.TableLocked = true;
        if (keep) {
            RefreshCheckTexts(*dm, *table);
            RewindTableDesign(*dm);
        } else
            FillTableDesign(*dm, *table, *database);
        // A table the engine would refuse to rebuild says why, before the user edits it.
        const TObjectName resolved =
            ResolveSchemaObject(*database, TObjectName::FromText(table->TableName()));
        if (!resolved.IsEmpty()) {
            FRebuildRefusal = DesignRefusal(*database, resolved);
            ReadReferences(*database, *table, resolved);
        }
        ShowTableValues();
    }
}

void TDesignPagesArea::ForgetReferences() {
    FReferenceCount = 0;
    FReferenced = false;
    FReferencedColumns.clear();
}

void TDesignPagesArea::ReadReferences(TQNSQLiteDatabase& database, TBaseTableInfo& table,
                                      const TObjectName& resolved) {
    try {
        FReferenced = !ReferencingTables(database, resolved).isEmpty();
        if (TBaseMetadata* metadata = table.Metadata()) {
            QList<TBaseForeignKeyInfo*> references;
            metadata->GetReferences(table.TableName(), QString(), references);
            FReferenceCount = int(references.size());
            for (const TBaseForeignKeyInfo* reference : references)
                FReferencedColumns << reference->ParentKey;
        }
    } catch (...) {
        // A schema that cannot be read counts no references; the apply reads them again.
        ForgetReferences();
    }
}

void TDesignPagesArea::ShowTableValues() {
    if (!FDesignBuilt)
        return;
    {
        const QScopedValueRollback updating(FUpdating, true);
        edTableName->setText(FShown.TableName);
        cbTemporaryTable->setChecked(FShown.TemporaryTable);
    }
    edTableName->setReadOnly(FShown.TableLocked);
    cbTemporaryTable->setEnabled(!FShown.TableLocked);
    UpdateTableTriggerSQL();
    if (!FRebuildRefusal.isEmpty()) {
        lblRebuildRefusal->setText(
            QStringLiteral("The table's columns and constraints cannot be changed here: "
                           "%1 Triggers, and indexes that are not partial or on "
                           "expressions, can still be changed.")
                .arg(FRebuildRefusal));
        lblRebuildRefusal->show();
    } else {
        lblRebuildRefusal->hide();
    }
}

void TDesignPagesArea::ShowVirtualTableValues() {
    if (!FDesignBuilt)
        return;
    {
        const QScopedValueRollback updating(FUpdating, true);
        edVirtualTableName->setText(FShown.VirtualTableName);
    }
    edVirtualTableName->setReadOnly(FShown.VirtualTableLocked);
    edModule->setText(FShown.Module);
    mmoArguments->setText(FShown.Arguments);
}

void TDesignPagesArea::RefreshViewInfo() {
    if (!HasGlobalData() || GlobalData().CurrentItemType() != itView)
        return;
    TBaseViewInfo* view = GlobalData().CurrentViewInfo();
    TQNSQLiteDatabase* database = CurrentConnection();
    TdmKestrane* dm = dmKestrane();
    if (!view || !database || !database->Connected() || !dm)
        return;
    FShown.TemporaryView = view->IsTemporary();
    FillViewDesign(*dm, *view);
    TViewDataRec record;
    GetViewRec(view->DDL(), record);
    // A view that names its columns keeps them only when re-created from its whole
    // statement: its design is shown but not changed here.
    FViewColumnList = ViewColumnList(view->DDL());
    FShown.ViewSQL = record.AsClause;
    FShown.ViewName = view->ViewName();
    FShown.ViewShown = true;
    ShowViewValues();
}

void TDesignPagesArea::ShowViewValues() {
    if (!FDesignBuilt)
        return;
    cbTemporaryView->setChecked(FShown.TemporaryView);
    mmoViewDDL->setText(FShown.ViewSQL);
    {
        const QScopedValueRollback updating(FUpdating, true);
        edViewName->setText(FShown.ViewName);
    }
    const bool locked = !FViewColumnList.isEmpty();
    edViewName->setReadOnly(locked);
    mmoViewDDL->setReadOnly(locked);
    lblViewColumns->setVisible(locked);
    lblViewColumns->setText(
        locked ? QStringLiteral("This view names its columns %1; change it with an SQL "
                                "statement (DROP VIEW, then CREATE VIEW) to keep them.")
                     .arg(FViewColumnList)
               : QString());
    cbTemporaryView->setEnabled(!FShown.ViewShown);
    UpdateCreateViewLabel();
    UpdateViewTriggerSQL();
}

void TDesignPagesArea::UpdateCreateViewLabel() {
    lblCreateView->setText(
        QStringLiteral("CREATE VIEW %1%2 AS")
            .arg(QuoteObject(edViewName->text()),
                 FViewColumnList.isEmpty() ? QString() : QLatin1Char(' ') + FViewColumnList));
}

void TDesignPagesArea::DDLChanged() {
    // The text is read when the page shows: every click in the tree would read the schema.
    FDDLStale = true;
    if (FShell.Frame().ActivePage() == pgDDL)
        ShowDDL();
}

void TDesignPagesArea::ShowDDL() {
    if (!FDDLStale || !FBound)
        return;
    FShell.Frame().EnsurePageBuilt(pgDDL);
    if (!FDDLBuilt)
        return;
    if (FShell.CanAbort()) {
        QPointer<TDesignPagesArea> self(this);
        FShell.RunWhenNotBusy([self] {
            if (self && self->FShell.Frame().ActivePage() == pgDDL)
                self->ShowDDL();
        });
        return;
    }
    FDDLStale = false;
    QString ddl;
    TQNSQLiteDatabase* database = CurrentConnection();
    if (database && database->Connected() && HasGlobalData()) {
        try {
            switch (GlobalData().CurrentItemType()) {
            case itDatabase:
                if (auto* metadata =
                        dynamic_cast<TQNSQLiteMetadata*>(GlobalData().GetCurrentMetadata()))
                    ddl = GetDDL(*database, *metadata);
                break;
            case itTable:
            case itVirtualTable:
            case itShadowTable:
                if (TBaseTableInfo* table = GlobalData().CurrentTableInfo())
                    ddl = GetDDL(*database, table->TableName());
                break;
            case itView:
                if (TBaseViewInfo* view = GlobalData().CurrentViewInfo())
                    ddl = GetDDL(*database, view->ViewName());
                break;
            default:
                break;
            }
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    mmoDDL->setText(ddl);
}

void TDesignPagesArea::UpdateTableTriggerSQL() {
    if (!FDesignBuilt)
        return;
    TdmKestrane* dm = dmKestrane();
    if (!dm || !HasCurrentRow(dm->tblTableTriggers)) {
        mmoTableTrigger->clear();
        return;
    }
    const TObjectName name = TObjectName::FromText(edTableName->text());
    mmoTableTrigger->setText(ReplaceTableNameInTrigger(
        dm->tblTableTriggers->FieldByName(QStringLiteral("SQL"))->AsString(),
        QuoteRawIdentifierIfNeeded(name.Name)));
}

void TDesignPagesArea::UpdateViewTriggerSQL() {
    if (!FDesignBuilt)
        return;
    TdmKestrane* dm = dmKestrane();
    if (!dm || !HasCurrentRow(dm->tblViewTriggers)) {
        mmoViewTrigger->clear();
        return;
    }
    const TObjectName name = TObjectName::FromText(edViewName->text());
    mmoViewTrigger->setText(ReplaceTableNameInTrigger(
        dm->tblViewTriggers->FieldByName(QStringLiteral("SQL"))->AsString(),
        QuoteRawIdentifierIfNeeded(name.Name)));
}

// --- new designs ---

void TDesignPagesArea::acNewTableExecute() {
    TdmKestrane* dm = dmKestrane();
    if (!dm || !CurrentConnection())
        return;
    FCreatingTable = true;
    dm->FTableDesignModified = true;
    dm->FFieldsModified = true;
    dm->FIndexesModified = true;
    dm->FTableTriggersModified = true;
    FRebuildRefusal.clear();
    ForgetReferences();
    lblRebuildRefusal->hide();
    {
        const QScopedValueRollback updating(FUpdating, true);
        edTableName->setReadOnly(false);
        edTableName->clear();
        cbTemporaryTable->setEnabled(true);
        cbTemporaryTable->setChecked(false);
    }
    for (TQNTable* table :
         {dm->tblFields, dm->tblIndexFields, dm->tblIndexes, dm->tblUniqueConstraints,
          dm->tblCheckConstraints, dm->tblForeignKeys, dm->tblTableTriggers})
        if (table->Active() && !table->IsEmpty())
            table->EmptyTable();
    dm->FDesignedColumns.clear();
    mmoTableTrigger->clear();
    FShell.UpdateControls();
    nbkDesign->setCurrentWidget(tsTableDesign);
    pcTableDesign->setCurrentIndex(0);
    FShell.Frame().ActivatePage(pgDesign);
    FocusLater(edTableName);
}

void TDesignPagesArea::acNewViewExecute() {
    TdmKestrane* dm = dmKestrane();
    if (!dm || !CurrentConnection())
        return;
    FCreatingView = true;
    FViewColumnList.clear();
    {
        const QScopedValueRollback updating(FUpdating, true);
        edViewName->setReadOnly(false);
        edViewName->clear();
        cbTemporaryView->setEnabled(true);
        cbTemporaryView->setChecked(false);
    }
    lblViewColumns->hide();
    if (dm->tblViewTriggers->Active() && !dm->tblViewTriggers->IsEmpty())
        dm->tblViewTriggers->EmptyTable();
    mmoViewTrigger->clear();
    mmoViewDDL->setReadOnly(false);
    mmoViewDDL->clear();
    dm->FViewDesignModified = true;
    FShell.UpdateControls();
    nbkDesign->setCurrentWidget(tsViewDesign);
    pcViewDesign->setCurrentIndex(0);
    FShell.Frame().ActivatePage(pgDesign);
    FocusLater(edViewName);
}

void TDesignPagesArea::acNewVirtualTableExecute() {
    TdmKestrane* dm = dmKestrane();
    if (!dm || !CurrentConnection())
        return;
    FCreatingVirtualTable = true;
    {
        const QScopedValueRollback updating(FUpdating, true);
        edVirtualTableName->setReadOnly(false);
        edVirtualTableName->clear();
    }
    edModule->clear();
    mmoArguments->clear();
    dm->FVirtualTableDesignModified = true;
    FShell.UpdateControls();
    nbkDesign->setCurrentWidget(tsVirtualTableDesign);
    FShell.Frame().ActivatePage(pgDesign);
    FocusLater(edVirtualTableName);
}

void TDesignPagesArea::EndCreatingTable() {
    FCreatingTable = false;
    RefreshAfterCreating();
}

void TDesignPagesArea::EndCreatingView() {
    FCreatingView = false;
    RefreshAfterCreating();
}

void TDesignPagesArea::EndCreatingVirtualTable() {
    FCreatingVirtualTable = false;
    RefreshAfterCreating();
}

void TDesignPagesArea::RefreshAfterCreating() {
    // The pages held still while the new design was open: they show the selection again.
    if (!FCreatingTable && !FCreatingView && !FCreatingVirtualTable)
        FShell.ForceRefreshAll();
}

void TDesignPagesArea::AttachTableDesignGrids(bool attach) {
    // A page built while the grids are detached attaches them when they come back.
    FTableGridsAttached = attach;
    TdmKestrane* dm = dmKestrane();
    if (!dm || !FDesignBuilt)
        return;
    BindGrid(dbgFields, attach ? dm->dsFields : nullptr);
    BindGrid(dbgIndexes, attach ? dm->dsIndexes : nullptr);
    BindGrid(dbgIndexFields, attach ? dm->dsIndexFields : nullptr);
    BindGrid(dbgForeignKeys, attach ? dm->dsForeignKeys : nullptr);
    BindGrid(dbgUniqueConstraints, attach ? dm->dsUniqueConstraints : nullptr);
    BindGrid(dbgCheckConstraints, attach ? dm->dsCheckConstraints : nullptr);
    BindGrid(dbgTableTriggers, attach ? dm->dsTableTriggers : nullptr);
}

void TDesignPagesArea::AttachViewDesignGrids(bool attach) {
    FViewGridsAttached = attach;
    if (TdmKestrane* dm = dmKestrane(); dm && FDesignBuilt)
        BindGrid(dbgViewTriggers, attach ? dm->dsViewTriggers : nullptr);
}

// --- commands ---

void TDesignPagesArea::Run(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    FShell.AsyncUpdateControls();
}

QString TDesignPagesArea::QualifiedTableName() const {
    return edTableName->text();
}

bool TDesignPagesArea::ConfirmDelete(TKestraneDBGrid* grid, const QString& one,
                                     const QString& several) {
    const QString text = grid->GetSelectedCount() > 1 ? several : one;
    return FShell.Prompter().MessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes;
}

void TDesignPagesArea::DeleteRows(TKestraneDBGrid* grid, const QString& one, const QString& several,
                                  const std::function<void()>& flags) {
    if (!HasCurrentRow(grid->DataSet()) || !ConfirmDelete(grid, one, several))
        return;
    grid->DeleteSelected(false);
    grid->ClearSelection();
    flags();
}

bool TDesignPagesArea::ViewEditRefused() {
    if (FViewColumnList.isEmpty() || FCreatingView)
        return false;
    FShell.Prompter().MessageDlg(
        QStringLiteral("This view names its columns %1, which re-creating it from the design "
                       "would drop. Change it with an SQL statement instead.")
            .arg(FViewColumnList),
        mtError, mbOK);
    return true;
}

void TDesignPagesArea::acAddFieldExecute() {
    dmKestraneEditors()->EditField(true, QualifiedTableName());
    dbgFields->ClearSelection();
}

void TDesignPagesArea::acModifyFieldExecute() {
    if (HasCurrentRow(dmKestrane()->tblFields))
        dmKestraneEditors()->EditField(false, QualifiedTableName());
}

void TDesignPagesArea::acDeleteFieldExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblFields;
    if (!HasCurrentRow(table) || !ConfirmDelete(dbgFields, QStringLiteral("Delete selected field?"),
                                                QStringLiteral("Delete selected fields?")))
        return;
    const int recNo = table->RecNo();
    dbgFields->DeleteSelected(false);
    dbgFields->ClearSelection();
    {
        // The positions close the gap: each row takes its record number.
        table->DisableControls();
        try {
            TField* position = table->FieldByName(QStringLiteral("Position"));
            for (table->First(); !table->Eof(); table->Next())
                if (position->AsInteger() != table->RecNo()) {
                    const int number = table->RecNo();
                    table->Edit();
                    position->SetAsInteger(number);
                    table->Post();
                }
            table->SetOrderClause(QStringLiteral("order by Position"));
        } catch (...) {
            table->EnableControls();
            throw;
        }
        table->EnableControls();
    }
    if (!table->IsEmpty())
        table->SetRecNo(std::min(recNo, table->RecordCount()));
    dm->FTableDesignModified = true;
    dm->FFieldsModified = true;
}

void TDesignPagesArea::MoveFields(bool up) {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblFields;
    if (!HasCurrentRow(table))
        return;
    if (dbgFields->Selection().IsEmpty()) {
        up ? dm->MoveUpField() : dm->MoveDownField();
        return;
    }
    // The selected rows in position order (whatever order they were clicked in): up from the
    // first, down from the last, so no row passes over another selected one. A block already
    // at the edge stays.
    std::vector<int> recNos;
    const int count = table->RecordCount();
    for (const auto& [first, last] : dbgFields->Selection().Ranges())
        for (int recNo = first; recNo <= std::min(last, count); ++recNo)
            recNos.push_back(recNo);
    std::sort(recNos.begin(), recNos.end());
    if (recNos.empty() || (up ? recNos.front() <= 1 : recNos.back() >= count))
        return;
    if (!up)
        std::reverse(recNos.begin(), recNos.end());
    std::vector<qint64> rowIDs;
    for (const int recNo : recNos) {
        table->SetRecNo(recNo);
        rowIDs.push_back(table->FieldByName(QStringLiteral("rowid"))->AsLargeInt());
    }
    // Each move reorders the table: the rows are found again by their row ids.
    for (const qint64 rowID : rowIDs) {
        table->Locate(QStringLiteral("rowid"), Variant(rowID), {});
        up ? dm->MoveUpField() : dm->MoveDownField();
    }
    // The same rows stay selected at their new places.
    dbgFields->ClearSelection();
    for (const qint64 rowID : rowIDs)
        if (table->Locate(QStringLiteral("rowid"), Variant(rowID), {}))
            dbgFields->SelectRecords(table->RecNo(), table->RecNo());
}

void TDesignPagesArea::acMoveUpFieldExecute() {
    MoveFields(true);
}

void TDesignPagesArea::acMoveDownFieldExecute() {
    MoveFields(false);
}

void TDesignPagesArea::acAddIndexExecute() {
    dmKestraneEditors()->AddIndex(QualifiedTableName());
}

void TDesignPagesArea::acModifyIndexExecute() {
    if (HasCurrentRow(dmKestrane()->tblIndexes))
        dmKestraneEditors()->ModifyIndex(QualifiedTableName());
}

void TDesignPagesArea::acDeleteIndexExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblIndexes;
    if (!HasCurrentRow(table) ||
        !ConfirmDelete(dbgIndexes, QStringLiteral("Delete selected index?"),
                       QStringLiteral("Delete selected indexes?")))
        return;
    // A primary key that goes changes the table: the apply rebuilds it.
    if (!dm->FFieldsModified) {
        const TBookmark current = table->GetBookmark();
        for (const TBookmark& bookmark : GetSelectedBookmarks(dbgIndexes)) {
            table->GotoBookmark(bookmark);
            if (FieldText(table, "Type").compare(QLatin1String("Primary"), Qt::CaseInsensitive) ==
                0)
                dm->FFieldsModified = true;
        }
        table->GotoBookmark(current);
    }
    dbgIndexes->DeleteSelected(false);
    dbgIndexes->ClearSelection();
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

void TDesignPagesArea::acAddForeignKeyExecute() {
    dmKestraneEditors()->AddForeignKey(QualifiedTableName(), cbTemporaryTable->isChecked());
}

void TDesignPagesArea::acModifyForeignKeyExecute() {
    if (HasCurrentRow(dmKestrane()->tblForeignKeys))
        dmKestraneEditors()->ModifyForeignKey(QualifiedTableName(), cbTemporaryTable->isChecked());
}

void TDesignPagesArea::acDeleteForeignKeyExecute() {
    DeleteRows(dbgForeignKeys, QStringLiteral("Delete selected foreign key?"),
               QStringLiteral("Delete selected foreign keys?"), [] {
                   TdmKestrane* dm = dmKestrane();
                   dm->FTableDesignModified = true;
                   dm->FIndexesModified = true;
                   dm->FFieldsModified = true;
               });
}

void TDesignPagesArea::acAddUniqueConstraintExecute() {
    dmKestraneEditors()->AddUniqueConstraint(QualifiedTableName());
}

void TDesignPagesArea::acModifyUniqueConstraintExecute() {
    if (HasCurrentRow(dmKestrane()->tblUniqueConstraints))
        dmKestraneEditors()->ModifyUniqueConstraint(QualifiedTableName());
}

void TDesignPagesArea::acDeleteUniqueConstraintExecute() {
    DeleteRows(dbgUniqueConstraints, QStringLiteral("Delete selected unique constraint?"),
               QStringLiteral("Delete selected unique constraints?"), [] {
                   TdmKestrane* dm = dmKestrane();
                   dm->FFieldsModified = true;
                   dm->FTableDesignModified = true;
                   dm->FIndexesModified = true;
               });
}

void TDesignPagesArea::acAddCheckConstraintExecute() {
    dmKestraneEditors()->AddCheckConstraint();
}

void TDesignPagesArea::acModifyCheckConstraintExecute() {
    if (HasCurrentRow(dmKestrane()->tblCheckConstraints))
        dmKestraneEditors()->ModifyCheckConstraint();
}

void TDesignPagesArea::acDeleteCheckConstraintExecute() {
    DeleteRows(dbgCheckConstraints, QStringLiteral("Delete selected check constraint?"),
               QStringLiteral("Delete selected check constraints?"), [] {
                   TdmKestrane* dm = dmKestrane();
                   dm->FFieldsModified = true;
                   dm->FTableDesignModified = true;
                   dm->FIndexesModified = true;
               });
}

void TDesignPagesArea::acAddTableTriggerExecute() {
    dmKestraneEditors()->AddTableTrigger(QualifiedTableName());
    UpdateTableTriggerSQL();
}

void TDesignPagesArea::acModifyTableTriggerExecute() {
    if (HasCurrentRow(dmKestrane()->tblTableTriggers))
        dmKestraneEditors()->ModifyTableTrigger(QualifiedTableName());
    UpdateTableTriggerSQL();
}

void TDesignPagesArea::acDeleteTableTriggerExecute() {
    DeleteRows(dbgTableTriggers, QStringLiteral("Delete selected trigger?"),
               QStringLiteral("Delete selected triggers?"), [] {
                   TdmKestrane* dm = dmKestrane();
                   dm->FTableDesignModified = true;
                   dm->FTableTriggersModified = true;
               });
    UpdateTableTriggerSQL();
}

void TDesignPagesArea::acAddViewTriggerExecute() {
    if (ViewEditRefused())
        return;
    dmKestraneEditors()->AddViewTrigger(edViewName->text(), mmoViewDDL->text());
    UpdateViewTriggerSQL();
}

void TDesignPagesArea::acModifyViewTriggerExecute() {
    if (ViewEditRefused())
        return;
    if (HasCurrentRow(dmKestrane()->tblViewTriggers))
        dmKestraneEditors()->ModifyViewTrigger(edViewName->text(), mmoViewDDL->text());
    UpdateViewTriggerSQL();
}

void TDesignPagesArea::acDeleteViewTriggerExecute() {
    if (ViewEditRefused())
        return;
    DeleteRows(dbgViewTriggers, QStringLiteral("Delete selected trigger?"),
               QStringLiteral("Delete selected triggers?"),
               [] { dmKestrane()->FViewDesignModified = true; });
    UpdateViewTriggerSQL();
}

// --- the grids' popups ---

void TDesignPagesArea::ShowGridPopup(const TGridCommands& commands, const QPoint& globalPos) {
    TKestraneDBGrid* grid = Grid(commands.Kind);
    // The commands act on the grid that holds the focus; their states follow it.
    grid->View()->setFocus(Qt::PopupFocusReason);
    FShell.UpdateControls();
    TMainActions& actions = FShell.Actions();
    auto* menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("pmDesignGrid"));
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

// --- keys ---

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
        return true;
    }
    return QObject::eventFilter(watched, event);
}
