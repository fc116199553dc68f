/*
 * Runs the SQL page: a tab widget of SQL editor frames, the commands bound to them, and the host
 * side of the batch runner. The frames are built only when the page first shows, or when a frame
 * is first asked for. Until then, the tab texts, heights and active page are kept in FPendingTabs
 * and FPendingPage, and the fact and settings methods read or write those instead. Bind connects
 * the main actions and records each connection in FConnections, which Unbind disconnects. Each run
 * sets FRunFrame and FRunOrigin around its FRunner call, so ShowStatementFailure can turn the
 * runner's statement positions into a selection or caret in that editor.
 */
#include "app/areas/BatchArea.h"
#include "app/areas/BatchAreaRules.h"

#include "app/MainCommand.h"
#include "app/MainFrame.h"

#include "app/AreaInterfaces.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainShell.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/SettingsArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "platform/widgets/DBControls.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/Prompter.h"
#include "workbench/UCodeComplete.h"
#include "workbench/UDBCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/USettings.h"
#include "workbench/UTools.h"
#include "workbench/widgets/CodeCompletionPopup.h"
#include "workbench/widgets/CodeTemplates.h"
#include "workbench/widgets/EditorBulkEdit.h"
#include "workbench/widgets/FFindDialog.h"
#include "workbench/widgets/GridOrder.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/USynSearch.h"
#include "workbench/widgets/UToolsGui.h"
#include "workbench/widgets/UXGuide.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <limits>

// The window is the area's QObject parent, so the area goes when the window does; the runner gets
// this area as its host.
TBatchArea::TBatchArea(IMainShell& shell)
    : QObject(&shell.Window()), FShell(shell), FTabs(new QTabWidget),
      FRunner(*this, shell.Prompter(), shell.Clock()) {
    // Made at once, not lazily: CollectFacts reads its search text on every update.
    FSynSearch = std::make_unique<TSynSearch>(shell.Prompter(), &shell.Window());
    FTabs->setObjectName(QStringLiteral("pcSQL"));
    shell.Frame().RegisterPage(pgSQL, FTabs);
    // The editors are the costly part of the page: they are made when it first shows.
    FTabs->installEventFilter(this);
    // FTabs has no tabs yet, so the editor loop in ApplySettings makes no frame here.
    InitCodeCompletion();
}

TBatchArea::~TBatchArea() = default;

void TBatchArea::Bind() {
    TMainActions& actions = FShell.Actions();
    const auto connectAction = [&](TActionId id, void (TBatchArea::*handler)()) {
        // Every connection goes into FConnections so Unbind can drop exactly the ones Bind made.
        FConnections << ConnectCommand(actions[id], this, [this, handler] { (this->*handler)(); });
    };
    connectAction(acExecuteSQL, &TBatchArea::acExecuteSQLExecute);
    connectAction(acExecuteCurrentLineSQL, &TBatchArea::acExecuteCurrentLineSQLExecute);
    connectAction(acExecuteCurrentStatementSQL, &TBatchArea::acExecuteCurrentStatementSQLExecute);
    connectAction(acStopQuery, &TBatchArea::acStopQueryExecute);
    connectAction(acNewSQLTab, &TBatchArea::acNewSQLTabExecute);
    // The command may come from the tab's own popup: the tab goes once the event is over.
    FConnections << ConnectCommand(actions[acCloseSQLTab], this,
                                   [this] { FShell.PostCloseSQLTab(); });
    FConnections << ConnectCommand(actions[acCloseOtherSQLTabs], this,
                                   [this] { FShell.PostCloseOtherSQLTabs(); });
    ConnectEditorCommands();
    connectAction(acLoadSQL, &TBatchArea::acLoadSQLExecute);
    connectAction(acSaveSQL, &TBatchArea::acSaveSQLExecute);
    // The history is read each time the menu opens.
    if (!FHistoryMenu) {
        FHistoryMenu = new QMenu(&FShell.Window());
        FHistoryMenu->setObjectName(QStringLiteral("pmiSQLHistory"));
        connect(FHistoryMenu, &QMenu::aboutToShow, this,
                [this] { FillSQLHistoryMenu(FHistoryMenu, MaxHistoryMenuEntries); });
    }
    actions[acSQLHistory]->setMenu(FHistoryMenu);
    MarkHandled(actions[acSQLHistory]); // its entries load the statements
    BindMainHistoryMenu();
}

void TBatchArea::CollectFacts(TUiState& state) {
    // Only the start of the text is read: the update runs after every key.
    constexpr int HeadBytes = 16384;
    // Before the tabs are built, the facts come from the pending text, since asking for a frame
    // would build every editor.
    if (FTabsBuilt) {
        const TfrmSQL* frame = GetSQLFrame();
        state.SqlTextEmpty = frame->mmoSQL->length() == 0;
        state.SqlTextBlank = frame->SQLTextBlank();
        state.SqlIsSelect =
            !state.SqlTextBlank && FStatementKind.IsSelect(frame->LeadingSQL(HeadBytes));
    } else {
        const QString text = ActiveSQLText();
        state.SqlTextEmpty = text.isEmpty();
        state.SqlTextBlank = QStringView(text).trimmed().isEmpty();
        // left counts characters, so the pending path looks at the first 16384 characters of the
        // text.
        state.SqlIsSelect =
            !state.SqlTextBlank && FStatementKind.IsSelect(QStringView(text).left(HeadBytes));
    }
    state.SqlTabs = SQLTabCount();
    // Any focused Scintilla editor counts, not only the SQL tabs' ones; without one, Focus keeps
    // whatever the caller put there.
    if (auto* editor = qobject_cast<QsciScintilla*>(QApplication::focusWidget())) {
        state.Focus = fkSQLEditor;
        state.FocusedEditorReadOnly = editor->isReadOnly();
    }
    state.SearchTextExists = !FSynSearch->gsSearchText.isEmpty();
    if (HasGlobalData())
        if (const TDBItem* item = FShell.DBCache().GetItem(GlobalData().CurrentAlias()))
            state.HasSqlHistory = !item->SQLHistory().isEmpty();
    state.FindDialogTextExists = FRichTextFind && FRichTextFind->TextExists();
}

TGridKind TBatchArea::GridKindOf(QWidget* widget) const {
    // Before the tabs are built the count is 0, so SQLFrame is never called and nothing is built;
    // the other loops over FTabs->count() rely on the same thing.
    for (int i = 0; i < FTabs->count(); ++i)
        if (widget == SQLFrame(i)->dbgSQL)
            return gkSQLTab;
    return gkNone;
}

void TBatchArea::BindMainHistoryMenu() {
    TMainActions& actions = FShell.Actions();
    if (!FMainHistoryMenu) {
        FMainHistoryMenu = new QMenu(QStringLiteral("SQL &History"), &FShell.Window());
        FMainHistoryMenu->setObjectName(QStringLiteral("mmiSQLHistory"));
        connect(FMainHistoryMenu, &QMenu::aboutToShow, this,
                [this] { FillSQLHistoryMenu(FMainHistoryMenu, std::numeric_limits<int>::max()); });
    }
    // The main menu's entry is the history command's: enabled and shown as it is.
    QAction* history = actions[acSQLHistory];
    const auto mirror = [this, history] {
        FMainHistoryMenu->menuAction()->setEnabled(history->isEnabled());
        FMainHistoryMenu->menuAction()->setVisible(history->isVisible());
    };
    FConnections << connect(history, &QAction::changed, this, mirror);
    // Run once now so the entry matches the command before its first change.
    mirror();
}

void TBatchArea::Unbind() {
    // Only the recorded connections go; the frames' own signal connections stay.
    for (const QMetaObject::Connection& connection : std::as_const(FConnections))
        disconnect(connection);
    FConnections.clear();
}

QTabWidget* TBatchArea::pcSQL() const {
    EnsureSQLTabs();
    return FTabs;
}

TfrmSQL* TBatchArea::SQLFrame(int index) const {
    EnsureSQLTabs();
    // Every page is added by AddSQLTab, so each is a TfrmSQL; an index out of range gives a null
    // widget.
    return static_cast<TfrmSQL*>(FTabs->widget(index));
}

TfrmSQL* TBatchArea::GetSQLFrame() const {
    EnsureSQLTabs();
    return static_cast<TfrmSQL*>(FTabs->currentWidget());
}

int TBatchArea::SQLTabCount() const {
    // The built page always has at least one tab, so the count before building is never below 1;
    // for example, no pending tabs gives 1 and three give 3.
    return FTabsBuilt ? FTabs->count() : std::max(1, int(FPendingTabs.size()));
}

QString TBatchArea::ActiveSQLText() const {
    if (FTabsBuilt)
        return GetSQLFrame()->SQLText();
    const int last = int(FPendingTabs.size()) - 1;
    // Without a stored page the last tab is active: with two pending tabs that is index 1. An
    // empty list or an out-of-range page gives an empty text.
    const int active = FPendingPage.value_or(last);
    return active >= 0 && active <= last ? FPendingTabs[active].Text : QString();
}

bool TBatchArea::eventFilter(QObject* watched, QEvent* event) {
    // Only the first Show counts, since BuildSQLTabs removes this filter; the event still goes on
    // to the base handler.
    if (watched == FTabs && event->type() == QEvent::Show)
        BuildSQLTabs();
    return QObject::eventFilter(watched, event);
}

void TBatchArea::EnsureSQLTabs() const {
    // Asking for a frame makes them all; the area itself is not const, only this view of it.
    if (!FTabsBuilt)
        const_cast<TBatchArea*>(this)->BuildSQLTabs();
}

void TBatchArea::BuildSQLTabs() {
    if (FTabsBuilt)
        return;
    // Set before anything else, because ApplySQLTabSettings below calls SQLFrame, whose
    // EnsureSQLTabs would otherwise start the build again.
    FTabsBuilt = true;
    FTabs->removeEventFilter(this);
    TAppSettings stored;
    // exchange leaves FPendingTabs empty, so the pending copy can't be applied twice.
    stored.SQLTabs = std::exchange(FPendingTabs, {});
    stored.SQLPage = FPendingPage;
    // One tab is made first; ApplySQLTabSettings then adds frames up to the stored count. For
    // example, three stored tabs give this one plus two more, and the stored page is then
    // selected.
    AddSQLTab();
    ApplySQLTabSettings(stored);
}

TfrmSQL* TBatchArea::NewSQLTab() {
    // Building first keeps the stored tabs ahead of the new one, which becomes the last tab.
    EnsureSQLTabs();
    return AddSQLTab();
}

TfrmSQL* TBatchArea::AddSQLTab() {
    auto* frame = new TfrmSQL(FTabs);
    ApplyEditorSettings(frame);
    ReleaseEditorKeys(frame->mmoSQL);
    // The completion popup is made on the first editor; AddEditor needs it.
    EnsureCompletion();
    FCompletionProposal->AddEditor(frame->mmoSQL);
    FAutoComplete->AddEditor(frame->mmoSQL);
    connect(frame->btnStopQuery, &QPushButton::clicked, this,
            [this] { FRunner.CheckAbortQuery(); });
    connect(frame->mmoSQL, &QsciScintilla::textChanged, this,
            [this] { FShell.AsyncUpdateControls(); });
    // A file dropped on the editor loads into the active tab, as the load command does.
    FShell.Links().Editors->AddSQLEditor(frame->mmoSQL, *this);
    SetUpResultControls(frame);
    FTabs->addTab(frame, QString());
    // The new tab becomes the current one, and the tab bar shows only when there are at least two
    // tabs.
    FTabs->setCurrentWidget(frame);
    FTabs->tabBar()->setVisible(FTabs->count() > 1);
    RenumberSQLTabs();
    FShell.AsyncUpdateControls();
    return frame;
}

void TBatchArea::SetUpResultControls(TfrmSQL* frame) {
    // Execute runs the execute command and is enabled as it is.
    QAction* execute = FShell.Actions()[acExecuteSQL];
    // The button triggers the shared command, so a click does exactly what the menu entry or key
    // does.
    connect(frame->btnExecuteSQL, &QPushButton::clicked, execute, &QAction::trigger);
    const auto mirror = [button = frame->btnExecuteSQL, execute] {
        button->setEnabled(execute->isEnabled());
    };
    connect(execute, &QAction::changed, frame->btnExecuteSQL, mirror);
    mirror();
    // The navigator pages by the grid's rows and deletes through the grids' delete command.
    frame->dbnSQL->OnButtonClick = [this, frame](TDBNavigator::TNavigatorButton button,
                                                 bool& handled) {
        // The page size is refreshed on every click, because the grid's visible rows change with
        // resizing.
        frame->dbnSQL->SetPageSize(frame->dbgSQL->VisibleRowCount());
        if (button == TDBNavigator::nbDelete) {
            FShell.Links().ResultGrids->DeleteGridSelection(frame->dbgSQL, true);
            // handled stops the navigator's own delete; the result grids' delete handles the
            // selection instead.
            handled = true;
        }
    };
    TKestraneDBGrid* grid = frame->dbgSQL;
    grid->SetPrompter(&FShell.Prompter());
    grid->OnSortChanged = [](TKestraneDBGrid* sorted) { SortGrid(sorted); };
    const TAppSettings& settings = FShell.Settings();
    grid->SetShowImages(settings.ShowImages);
    grid->SetAlternateRowColor(settings.AlternateBackColor);
    grid->SetEvenRowColor(ColorFromSetting(TColor(settings.EvenColor)));
    grid->SetOddRowColor(ColorFromSetting(TColor(settings.OddColor)));
    // Before BindResultAreas the grid is not registered here; BindResultAreas registers every
    // existing grid at once, and later tabs register themselves.
    if (FResultGridsReady)
        FShell.Links().ResultGrids->RegisterResultGrid(grid);
    // The tab's results: memo fields and the record position as on the Data page, the
    // record-number column by the data module.
    TQNQuery& query = frame->qrySQL;
    query.AfterOpen = [this](TDataSet* dataSet) {
        FShell.Links().DataPage->ResultAfterOpen(dataSet);
    };
    query.AfterScroll = [this](TDataSet* dataSet) {
        // Passes over the rows with the controls off come back where they started.
        if (!dataSet->ControlsDisabled())
            FShell.ShowRecordCount();
    };
    query.OnCalcFields = [](TDataSet* dataSet) {
        if (TdmKestrane* module = dmKestrane())
            module->DoCalcFields(dataSet);
    };
    // The frame is the link's parent, so it goes with the tab.
    frame->TextLink = new TResultsAsTextLink(&frame->dsSQL, frame->mmoSQLResults, FShell, frame);
    ShowResultsAsText(frame);
    frame->setFont(FShell.Window().font());
    frame->ResizeAll();
}

void TBatchArea::ShowResultsAsText(TfrmSQL* frame) {
    const bool asText = FShell.Settings().ResultsAsText;
    frame->nbkSQLResults->setCurrentWidget(asText ? static_cast<QWidget*>(frame->mmoSQLResults)
                                                  : frame->dbgSQL);
    if (asText)
        frame->TextLink->Rebuild();
}

void TBatchArea::BindResultAreas() {
    // Set first, so tabs added from now on register their grids in SetUpResultControls.
    FResultGridsReady = true;
    for (int i = 0; i < FTabs->count(); ++i)
        FShell.Links().ResultGrids->RegisterResultGrid(SQLFrame(i)->dbgSQL);
}

void TBatchArea::ShowSQLResultsAsText() {
    // Before the result areas are bound this does nothing; the setting is applied to each tab when
    // it is set up.
    if (!FResultGridsReady)
        return;
    for (int i = 0; i < FTabs->count(); ++i)
        ShowResultsAsText(SQLFrame(i));
}

TKestraneDBGrid* TBatchArea::SQLTabGrid() {
    // GetSQLFrame builds the tabs; it is null only when there is no tab.
    TfrmSQL* tab = GetSQLFrame();
    return tab ? tab->dbgSQL : nullptr;
}

TDataSet* TBatchArea::SQLTabDataSet() {
    TKestraneDBGrid* grid = SQLTabGrid();
    return grid ? grid->DataSet() : nullptr;
}

QString TBatchArea::ActiveTabText() {
    TfrmSQL* tab = GetSQLFrame();
    return tab ? tab->mmoSQL->text() : QString();
}

void TBatchArea::DatabaseProgress(QObject* sender, bool& go) {
    FRunner.DatabaseProgress(sender, go);
}

void TBatchArea::ApplyFonts() {
    // Fonts are part of the editor settings, so a font change reapplies all of them.
    ApplySettings();
}

void TBatchArea::SetSkin(const QString& skin) {
    Q_UNUSED(skin)
    // The editors take the colours of the skin applied before them.
    for (int i = 0; i < FTabs->count(); ++i)
        ApplyEditorColors(SQLFrame(i)->mmoSQL);
}

void TBatchArea::ResizeArea(int textHeight) {
    Q_UNUSED(textHeight)
    // The tabs' buttons follow the dialog metrics with the other areas.
    for (int i = 0; i < FTabs->count(); ++i)
        SQLFrame(i)->ResizeAll();
}

namespace {

const QString SQLFileFilter = QStringLiteral("SQL files (*.sql);;All files (*)");

// Load and save share these options, differing only in the caption.
TFileDialogOptions SQLFileOptions(const QString& caption, const QString& directory,
                                  const QString& fileName) {
    TFileDialogOptions options;
    options.Caption = caption;
    options.Directory = directory;
    options.FileName = fileName;
    options.Filter = SQLFileFilter;
    options.DefaultSuffix = QStringLiteral("sql");
    return options;
}

} // namespace

void TBatchArea::acLoadSQLExecute() {
    TAppSettings& settings = FShell.Settings();
    const QString fileName = FShell.Prompter().OpenFileName(SQLFileOptions(
        QStringLiteral("Load SQL script"), settings.LastDirectories[0], settings.LastFiles[0]));
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    LoadSQLFile(fileName);
}

void TBatchArea::LoadSQLFile(const QString& fileName) {
    SetBusyCursor(true);
    try {
        LoadEditorFile(GetSQLFrame()->mmoSQL, fileName);
    } catch (...) {
        // The override cursor is a stack: it is restored on failure before the error goes on, or
        // it would stay busy.
        SetBusyCursor(false);
        throw;
    }
    SetBusyCursor(false);
    TAppSettings& settings = FShell.Settings();
    // The last folder and file are remembered only after a successful load.
    settings.LastDirectories[0] = QFileInfo(fileName).absolutePath();
    settings.LastFiles[0] = QFileInfo(fileName).fileName();
    FShell.AsyncUpdateControls();
}

void TBatchArea::acSaveSQLExecute() {
    TAppSettings& settings = FShell.Settings();
    const QString fileName = FShell.Prompter().SaveFileName(SQLFileOptions(
        QStringLiteral("Save SQL script"), settings.LastDirectories[0], settings.LastFiles[0]));
    if (fileName.isEmpty())
        return;
    const QString text = GetSQLFrame()->SQLText();
    // The locale's character set when it holds the text as it is, else UTF-8 with its mark.
    const TTextEncoding locale = TTextEncoding::Locale();
    QByteArray bytes;
    // The round trip catches characters the locale can't hold. If encoding fails or the decoded
    // text differs, the file is written as UTF-8.
    const bool fitsLocale = locale.Encode(text, bytes) && locale.Decode(bytes) == text;
    const TTextEncoding encoding = fitsLocale ? locale : TTextEncoding::Utf8();
    SaveStringToFile(text, fileName, &encoding);
    settings.LastDirectories[0] = QFileInfo(fileName).absolutePath();
    settings.LastFiles[0] = QFileInfo(fileName).fileName();
}

void TBatchArea::FillSQLHistoryMenu(QMenu* menu, int maxEntries) {
    // Cleared each time: entries from the last opening would otherwise pile up.
    menu->clear();
    if (!HasGlobalData())
        return;
    const TDBItem* item = FShell.DBCache().NewItem(GlobalData().CurrentAlias());
    const QStringList history = item->SQLHistory();
    for (int i = 0; i < history.size() && i < maxEntries; ++i) {
        const QString text = history[i];
        // Each entry keeps its own copy of the statement, so later changes to the history don't
        // change it.
        connect(menu->addAction(SQLToCaption(text)), &QAction::triggered, this,
                [this, text] { SetSQLFromHistory(text); });
    }
}

void TBatchArea::SetSQLFromHistory(const QString& text) {
    TfrmSQL* frame = GetSQLFrame();
    // One edit: a single undo brings the former text back.
    frame->mmoSQL->beginUndoAction();
    frame->mmoSQL->selectAll();
    frame->mmoSQL->replaceSelectedText(text);
    frame->mmoSQL->endUndoAction();
    // The tab's result query is closed once its text is replaced.
    frame->qrySQL.Close();
}

void TBatchArea::InitCodeCompletion() {
    // Only the template expander is made at start-up; completion waits for the first editor.
    FAutoComplete = new TCodeTemplateExpander(this);
    ApplySettings();
}

// The completion's worker thread and popup wait for an editor: start-up makes neither.
void TBatchArea::EnsureCompletion() {
    if (FCompletion)
        return;
    // The area is the parent of the completion service, so it lives as long as the area does.
    FCompletion = new TCodeCompletion(this);
    FCompletionProposal = new TCodeCompletionPopup(FCompletion, &FShell.Window());
    FCompletionProposal->setObjectName(QStringLiteral("CompletionProposal"));
    // Names come from the model of the database selected now.
    FCompletionProposal->SetMetadataSource([]() -> TQNSQLiteMetadata* {
        if (!HasGlobalData())
            return nullptr;
        return dynamic_cast<TQNSQLiteMetadata*>(GlobalData().GetCurrentMetadata());
    });
    // Settings applied before the popup existed are applied now, so none are lost.
    ApplyCompletionSettings();
}

TCodeCompletion& TBatchArea::CompletionService() {
    EnsureCompletion();
    return *FCompletion;
}

TCodeCompletionPopup& TBatchArea::CompletionProposal() {
    EnsureCompletion();
    return *FCompletionProposal;
}

void TBatchArea::ApplyCompletionSettings() {
    const TAppSettings& settings = FShell.Settings();
    FCompletionProposal->SetEnabled(settings.CodeCompletion);
    FCompletionProposal->SetAutoInvoke(settings.AutoInvoke);
    // When the stored delay gives no value, the popup keeps the delay it had.
    if (const std::optional<int> pause =
            CodeCompletionDelayMilliseconds(settings.CodeCompletionDelay))
        FCompletionProposal->SetDelay(*pause);
}

void TBatchArea::ApplySettings() {
    const TAppSettings& settings = FShell.Settings();
    // Before the first editor there is no popup; EnsureCompletion applies these settings when it
    // makes one.
    if (FCompletionProposal)
        ApplyCompletionSettings();
    // Without template completion the expander has nothing to expand; no stored list means
    // the built-in one.
    const QString templates =
        settings.CodeTemplates.isEmpty() ? DefaultCodeTemplates() : settings.CodeTemplates;
    FAutoComplete->SetTemplates(settings.CodeTemplateCompletion ? templates : QString());
    for (int i = 0; i < FTabs->count(); ++i)
        ApplyEditorSettings(SQLFrame(i));
}

void TBatchArea::ApplyEditorSettings(TfrmSQL* frame) {
    const TAppSettings& settings = FShell.Settings();
    frame->mmoSQL->setWrapMode(settings.EditorWordWrap ? QsciScintilla::WrapWord
                                                       : QsciScintilla::WrapNone);
    frame->mmoSQL->setTabWidth(settings.EditorTabWidth);
    frame->SetEditorFont(FixedFont());
    // The results as text line up in columns: the editor font, as the editors.
    frame->mmoSQLResults->setFont(FixedFont());
    ApplyEditorColors(frame->mmoSQL);
}

void TBatchArea::CloseSQLTab(TfrmSQL* frame) {
    const int index = FTabs->indexOf(frame);
    // The last tab is never closed, and a frame not in the tabs is ignored. The tab bar and
    // numbers are left to the callers.
    if (FTabs->count() <= 1 || index < 0)
        return;
    FTabs->removeTab(index);
    // removeTab only takes the page off the tab widget; the frame is deleted here.
    delete frame;
}

void TBatchArea::CloseCurrentSQLTab() {
    CloseSQLTab(GetSQLFrame());
    // Closing one of two tabs leaves one, so the tab bar hides.
    FTabs->tabBar()->setVisible(FTabs->count() > 1);
    RenumberSQLTabs();
    FShell.AsyncUpdateControls();
}

void TBatchArea::CloseOtherSQLTabs() {
    if (FTabs->count() < 2)
        return;
    TfrmSQL* keep = GetSQLFrame();
    // From the last index down, so removing a tab doesn't shift the tabs not yet checked. For
    // example, with four tabs and index 1 kept: 3, 2 and 0 close, and the kept tab ends at index
    // 0.
    for (int i = FTabs->count() - 1; i >= 0; --i)
        if (SQLFrame(i) != keep)
            CloseSQLTab(SQLFrame(i));
    // Only the kept tab is left, so the bar hides.
    FTabs->tabBar()->setVisible(false);
    RenumberSQLTabs();
    FShell.AsyncUpdateControls();
}

void TBatchArea::RenumberSQLTabs() {
    for (int i = 0; i < FTabs->count(); ++i)
        FTabs->setTabText(i, QStringLiteral("SQL ") + QString::number(i + 1));
}

void TBatchArea::ApplySQLTabSettings(const TAppSettings& settings) {
    // The pending list only grows, and empty stored texts or heights keep what is there. For
    // example, pending texts A and B with stored "", C and "" give A, C and "".
    if (!FTabsBuilt) {
        // Kept as the frames would keep them: as many as stored, texts and heights replaced
        // only by stored ones.
        while (FPendingTabs.size() < settings.SQLTabs.size())
            FPendingTabs.append(TSQLTabSettings());
        for (int n = 0; n < settings.SQLTabs.size(); ++n) {
            const TSQLTabSettings& tab = settings.SQLTabs[n];
            if (!tab.Text.isEmpty())
                FPendingTabs[n].Text = tab.Text;
            if (tab.PanelHeight)
                FPendingTabs[n].PanelHeight = tab.PanelHeight;
        }
        // A stored page is kept only when it is below the pending count.
        if (settings.SQLPage && *settings.SQLPage < FPendingTabs.size())
            FPendingPage = *settings.SQLPage;
        return;
    }
    // Frames are added but never removed when fewer tabs are stored.
    while (FTabs->count() < settings.SQLTabs.size())
        AddSQLTab();
    for (int n = 0; n < settings.SQLTabs.size(); ++n) {
        const TSQLTabSettings& tab = settings.SQLTabs[n];
        TfrmSQL* frame = SQLFrame(n);
        if (!tab.Text.isEmpty())
            frame->mmoSQL->setText(tab.Text);
        if (tab.PanelHeight)
            frame->SetEditorHeight(*tab.PanelHeight);
    }
    // The page must be below the tab count, counted after any tabs were added above.
    if (settings.SQLPage && *settings.SQLPage < SQLTabCount())
        FTabs->setCurrentIndex(*settings.SQLPage);
}

void TBatchArea::CollectSQLTabSettings(TAppSettings& settings) const {
    if (!FTabsBuilt) {
        settings.SQLTabs = FPendingTabs;
        // The pending settings are written back unchanged. Without a pending page the last tab is
        // stored as active, which is -1 when none are pending.
        settings.SQLPage = FPendingPage.value_or(int(FPendingTabs.size()) - 1);
        return;
    }
    settings.SQLTabs.clear();
    // Each built tab is saved with its editor height and text, in tab order.
    for (int n = 0; n < SQLTabCount(); ++n)
        settings.SQLTabs.append(
            TSQLTabSettings{SQLFrame(n)->EditorHeight(), SQLFrame(n)->SQLText()});
    settings.SQLPage = FTabs->currentIndex();
}

QWidget* TBatchArea::GetCurrentMemo() const {
    QWidget* focus = QApplication::focusWidget();
    // Any focused editor of these three kinds counts, anywhere in the window; any other focus
    // gives null.
    if (qobject_cast<QsciScintilla*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QTextEdit*>(focus))
        return focus;
    return nullptr;
}

QsciScintilla* TBatchArea::CurrentSynMemo() const {
    return qobject_cast<QsciScintilla*>(GetCurrentMemo());
}

void TBatchArea::ConnectEditorCommands() {
    TMainActions& actions = FShell.Actions();
    const auto on = [&](TActionId id, auto handler) {
        FConnections << ConnectCommand(actions[id], this, handler);
    };
    on(acEditSelectAll, [this] {
        QWidget* memo = GetCurrentMemo();
        // Select All works on whichever of the three editor kinds has the focus, checked in this
        // order.
        if (auto* editor = qobject_cast<QsciScintilla*>(memo))
            editor->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(memo))
            plain->selectAll();
        else if (auto* rich = qobject_cast<QTextEdit*>(memo))
            rich->selectAll();
    });
    // Ctrl+/ and the menu entry do the same.
    for (TActionId id : {acEditComment, acCommentLines})
        on(id, [this] {
            // Commenting changes text, so read-only editors are skipped.
            if (QsciScintilla* editor = CurrentSynMemo(); editor && !editor->isReadOnly())
                ToggleLineComments(editor, CommentPrefix(editor));
        });
    // Clear always works on the active SQL tab, wherever the focus is.
    on(acClearSQL, [this] { ClearEditor(GetSQLFrame()->mmoSQL); });
    on(acIncreaseFontSize, [this] { ChangeFontSize(+1); });
    on(acDecreaseFontSize, [this] { ChangeFontSize(-1); });
    on(acFind, [this] {
        // A Scintilla editor gets the search dialog; otherwise a focused rich text box gets its
        // own find. Controls are updated at once only when one of them ran.
        if (QsciScintilla* editor = CurrentSynMemo()) {
            FSynSearch->ShowSearchReplaceDialog(editor, false);
            FShell.UpdateControls();
        } else if (FindInRichTextBox(false)) {
            FShell.UpdateControls();
        }
    });
    on(acFindNext, [this] {
        if (QsciScintilla* editor = CurrentSynMemo()) {
            FSynSearch->DoSearchReplaceText(editor, false, false);
            FShell.UpdateControls();
        } else if (FindInRichTextBox(true)) {
            FShell.UpdateControls();
        }
    });
    on(acFindPrev, [this] {
        if (QsciScintilla* editor = CurrentSynMemo())
            FSynSearch->DoSearchReplaceText(editor, false, true);
    });
    on(acReplace, [this] {
        if (QsciScintilla* editor = CurrentSynMemo(); editor && !editor->isReadOnly())
            FSynSearch->ShowSearchReplaceDialog(editor, true);
    });
}

TRichTextFind& TBatchArea::RichTextFind() {
    // Made on first use; closing it updates the controls because the find facts change.
    if (!FRichTextFind) {
        FRichTextFind = std::make_unique<TRichTextFind>(FShell.Prompter(), &FShell.Window());
        FRichTextFind->OnClose = [this] { FShell.AsyncUpdateControls(); };
    }
    return *FRichTextFind;
}

bool TBatchArea::FindInRichTextBox(bool findNext) {
    auto* box = qobject_cast<QTextEdit*>(GetCurrentMemo());
    // False lets the caller skip the control update when no rich text box has the focus.
    if (box == nullptr)
        return false;
    if (findNext)
        RichTextFind().FindNext(box);
    else
        RichTextFind().Find(box);
    return true;
}

void TBatchArea::ChangeFontSize(int delta) {
    QFont windowFont = FShell.Window().font();
    windowFont.setPointSize(StepFontSize(windowFont.pointSize(), delta));
    FShell.Window().setFont(windowFont);
    // FixedFont is a shared reference, so the new size also holds for tabs made later.
    QFont& fixed = FixedFont();
    fixed.setPointSize(StepFontSize(fixed.pointSize(), delta));
    for (int i = 0; i < FTabs->count(); ++i)
        SQLFrame(i)->SetEditorFont(fixed);
}

void TBatchArea::acExecuteSQLExecute() {
    TfrmSQL* frame = GetSQLFrame();
    const QString selected = frame->SelectedSQL();
    if (selected.isEmpty()) {
        // FRunFrame is set only for the call. A failure reported during it is placed in this
        // editor, and any other goes to the plain error display. The whole text starts at offset
        // 0.
        FRunFrame = frame;
        FRunOrigin = 0;
        FRunner.ExecuteSQL(frame->SQLBytes());
        FRunFrame = nullptr;
    } else {
        ExecuteEditorSQL(selected,
                         frame->mmoSQL->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    }
}

void TBatchArea::acExecuteCurrentLineSQLExecute() {
    TfrmSQL* frame = GetSQLFrame();
    const QString line = frame->CurrentLineSQL();
    int caretLine = 0, index = 0;
    frame->mmoSQL->getCursorPosition(&caretLine, &index);
    if (!line.trimmed().isEmpty())
        ExecuteEditorSQL(
            line, frame->mmoSQL->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, caretLine));
}

void TBatchArea::acExecuteCurrentStatementSQLExecute() {
    TfrmSQL* frame = GetSQLFrame();
    const QString statement = frame->CurrentStatementSQL();
    if (statement.trimmed().isEmpty())
        return;
    // The statement around the caret, found where it stands in the text.
    const QString text = frame->SQLText();
    const int caret = frame->CaretOffset();
    // The last occurrence that starts at or before the caret is taken, so a repeated statement is
    // found at the caret and not at its first copy. For example, with "select 1;" at 0 and 10 and
    // the caret at 12, at is 10.
    qsizetype at = text.lastIndexOf(statement, std::max<qsizetype>(0, caret));
    // When that occurrence ends before the caret, the search goes forward from one statement
    // length before the caret.
    if (at < 0 || at + statement.size() < caret)
        at = text.indexOf(statement, std::max<qsizetype>(0, caret - statement.size()));
    // A statement not found in the text runs with FRunFrame unset, so a failure is not placed in
    // the editor.
    if (at < 0) {
        ExecuteSQL(statement);
        return;
    }
    // The origin is a count of UTF-8 bytes, the unit of the editor positions used for selections
    // and lines. For example, an "é" before the statement counts 2.
    ExecuteEditorSQL(statement, QStringView(text).first(at).toUtf8().size());
}

void TBatchArea::ExecuteEditorSQL(const QString& text, qsizetype origin) {
    // Always the active tab: the position was taken from it.
    FRunFrame = GetSQLFrame();
    FRunOrigin = origin;
    FRunner.ExecuteSQL(text);
    FRunFrame = nullptr;
}

// --- IBatchHost ---

TQNSQLiteDatabase* TBatchArea::CurrentDatabase() {
    // Null without global data, and when the current database is not SQLite's or is not connected.
    if (!HasGlobalData())
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    return database && database->Connected() ? database : nullptr;
}

TQNQuery* TBatchArea::ResultQuery() {
    // The results always go to the active tab's query.
    return &GetSQLFrame()->qrySQL;
}

void TBatchArea::SetStaticFields(TDataSet* dataSet) {
    if (TdmKestrane* module = dmKestrane())
        module->SetStaticFields(dataSet);
}

void TBatchArea::SetStatus(const QString& text) {
    FShell.SetStatus(text);
}

void TBatchArea::SetRowsAffected(const QString& text) {
    FShell.SetRowsAffected(text);
}

void TBatchArea::SetEditableLabel(const QString& text) {
    GetSQLFrame()->lblEditable->setText(text);
}

void TBatchArea::SetQueryControlsEnabled(bool enabled) {
    GetSQLFrame()->dbgSQL->setEnabled(enabled);
}

void TBatchArea::SetBusyCursor(bool busy) {
    // Each busy call pushes an override cursor that a later non-busy call must pop.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TBatchArea::SetCanAbort(bool canAbort) {
    // The batch owns the connection from its start to its end: completion reads none of it.
    EnsureCompletion();
    // Completion is made if needed, so the running batch can be set on it before the first editor
    // exists.
    FCompletion->SetBatchRunning(canAbort);
    GetSQLFrame()->btnStopQuery->setEnabled(canAbort);
    FShell.SetCanAbort(canAbort);
    // Stop must be usable from the first progress event on.
    if (canAbort)
        FShell.UpdateControls();
}

void TBatchArea::PumpStopButton() {
    FShell.ProcessMessages(GetSQLFrame()->btnStopQuery, true);
}

void TBatchArea::RefreshCurrentDatabase() {
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
}

void TBatchArea::DoAutoRefreshData() {
    FShell.Links().DataPage->DoAutoRefreshData();
}

void TBatchArea::AsyncUpdateControls() {
    FShell.AsyncUpdateControls();
}

void TBatchArea::AddSQLHistory(TQNSQLiteDatabase*, const QString& text) {
    // The batch runs on the current database, so the current alias is its alias.
    if (HasGlobalData())
        FShell.DBCache().AddSQL(GlobalData().CurrentAlias(), text);
}

void TBatchArea::ShowException(std::exception_ptr error) {
    HandleApplicationException(error);
}

void TBatchArea::ShowStatementFailure(std::exception_ptr error, const TStatementFailure& where) {
    // Without a running editor frame the error is shown as it is.
    QsciScintilla* editor = FRunFrame ? FRunFrame->mmoSQL : nullptr;
    if (editor == nullptr) {
        ShowException(error);
        return;
    }
    const QByteArray bytes = EditorBytes(editor);
    const auto inText = [&bytes](qsizetype position) {
        // Statement positions are clamped into the editor's bytes, so a wrong offset can't read
        // past the text.
        return std::clamp<qsizetype>(position, 0, bytes.size());
    };
    const auto blank = [&bytes](qsizetype i) {
        const char c = bytes.at(i);
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    // The statement without the blanks around it.
    qsizetype start = inText(FRunOrigin + where.Start);
    qsizetype end = inText(FRunOrigin + where.Start + where.Length);
    while (start < end && blank(start))
        ++start;
    while (end > start && blank(end - 1))
        --end;
    const bool placed = where.ErrorAt >= 0;
    // Without an error position the note points at the statement's first non-blank byte.
    const qsizetype at = placed ? inText(FRunOrigin + where.ErrorAt) : start;
    const auto position = static_cast<unsigned long>(at);
    const long line = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
    const long lineStart = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                 static_cast<unsigned long>(line));
    // The column counts characters, not bytes, from the line start, plus 1. For example, 4 bytes
    // into a line starting "é a" count 3 characters, so column 4; the line number also gets 1
    // added, as Scintilla counts lines from 0.
    const long column =
        editor->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS,
                              static_cast<unsigned long>(lineStart), static_cast<long>(at)) +
        1;
    if (placed) {
        // An error position gets the caret; otherwise the trimmed statement is selected and
        // scrolled into view.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
    } else {
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start),
                              static_cast<long>(end));
        editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    }
    const QString note =
        placed
            ? QStringLiteral(" (at line %1, column %2)").arg(line + 1).arg(column)
            : QStringLiteral(" (in the statement at line %1, column %2)").arg(line + 1).arg(column);
    try {
        // Only the library's Exception type gets the note; any other error is shown without it.
        std::rethrow_exception(error);
    } catch (Exception& e) {
        // After the engine's message, before the statement's text.
        QString message = e.message();
        const qsizetype statement = message.indexOf(QLatin1String("\r\n\r\nSQL Statement:"));
        // Without a "SQL Statement:" section the note goes at the end.
        message.insert(statement < 0 ? message.size() : statement, note);
        e.setMessage(message);
    } catch (...) {
    }
    ShowException(error);
}
