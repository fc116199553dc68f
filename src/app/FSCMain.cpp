/*
 * The main window is a splitter that holds the database tree and the page tabs, with four status
 * panels and four timers below it. The constructor wires the areas and builds the frame.
 * FormCreate then loads the machine-dependent values and the settings and starts three timers; the
 * first non-spontaneous show runs FormShow, which refreshes and later starts the version check.
 * Work asked for by signals and database hooks is posted as queued member calls. Each of those
 * calls stores itself while a batch runs (FCanAbort), and SetCanAbort posts the stored calls
 * again, in order, when the batch ends. Pending flags collapse a burst of requests into one pass.
 * The database hooks log statements to the Log page, record when data last changed for the record
 * recount, and mark the properties page as stale.
 */
#include "app/FSCMain.h"

#include "app/BatchRules.h"
#include "app/FAbout.h"
#include "app/FLog.h"
#include "app/FSQL.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/USingleInstance.h"
#include "app/areas/BatchArea.h"
#include "app/areas/ClipboardCommands.h"
#include "app/areas/DataPageArea.h"
#include "app/areas/DataTransferCommands.h"
#include "app/areas/DatabasePagesArea.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/DesignApplyArea.h"
#include "app/areas/DesignPagesArea.h"
#include "app/areas/EditorArea.h"
#include "app/areas/OptionsArea.h"
#include "app/areas/PrintCommands.h"
#include "app/areas/QueryBuilderArea.h"
#include "app/areas/ResultGridCommands.h"
#include "app/areas/SchemaObjectCommands.h"
#include "app/areas/SchemaToolsArea.h"
#include "app/areas/ScriptingArea.h"
#include "app/areas/SelectionArea.h"
#include "app/areas/TransactionsArea.h"
#include "app/areas/UpdateCheckArea.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/widgets/StyleIcons.h"
#include "quenta/core/QNBufferedData.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/MonotonicClock.h"
#include "workbench/Prompter.h"
#include "workbench/SettingsStore.h"
#include "workbench/UFileVer.h"
#include "workbench/UGlobalData.h"
#include "workbench/UStack.h"
#include "workbench/UTools.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/USynSearch.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// FClock returns nanoseconds, so a second is 10^9 of its units.
constexpr qint64 NanosecondsPerSecond = 1000000000;
// TDateTime counts days, so one second is 1/86400 of a day, about 0.0000116.
constexpr TDateTime OneSecond = 1.0 / 86400.0;

// Current local time as a TDateTime. It is compared with database lock times and with the last
// update check.
TDateTime NowDateTime() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// Statements after which the database-properties page is read again.
const TSQLTokenTypes& PropertyChangingKinds() {
    static const TSQLTokenTypes kinds{stAlterTable,    stAnalyze,     stAttach,
                                      stCommit,        stCreateIndex, stCreateTable,
                                      stCreateTrigger, stCreateView,  stCreateVirtualTable,
                                      stDelete,        stDetach,      stDropIndex,
                                      stDropTable,     stDropTrigger, stDropView,
                                      stInsert,        stReindex,     stRelease,
                                      stRollback,      stUpdate,      stVacuum};
    return kinds;
}

} // namespace

// --- the core's wait cursor ---

void InstallScreenCursorHook() {
    // An hourglass is reported only when the application's override cursor is a wait cursor; any
    // other override shape, or no override at all, counts as the default cursor.
    ScreenCursorHook.GetCursor = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor ? crHourGlass : crDefault;
    };
    ScreenCursorHook.SetCursor = [](TCursor cursor) {
        const QCursor* current = QGuiApplication::overrideCursor();
        const bool waiting = current && current->shape() == Qt::WaitCursor;
        // At most one wait override is pushed by this hook. Asking for an hourglass while one is
        // shown does nothing, and any other cursor pops it once, so repeated calls never stack
        // overrides.
        if (cursor == crHourGlass && !waiting)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else if (cursor != crHourGlass && waiting)
            QGuiApplication::restoreOverrideCursor();
    };
}

void RemoveScreenCursorHook() {
    // A default-constructed hook replaces both lambdas, so the core no longer reaches this
    // window's cursor code.
    ScreenCursorHook = TScreenCursorHook();
}

// --- construction ---

TfrmSCMain::TfrmSCMain(const TMainDependencies& dependencies, QWidget* parent)
    : QMainWindow(parent), FStore(dependencies.Settings), FPrompter(dependencies.Prompter),
      FClock(dependencies.Clock), FInstParams(dependencies.InstParams),
      FArguments(dependencies.Arguments), FIni(dependencies.Ini), FSplash(dependencies.Splash),
      FSettingsArea(*this), FSplitter(new QSplitter(Qt::Horizontal, this)),
      FDatabases(new TQNDBTree(FSplitter)), FPages(new QTabWidget(FSplitter)) {
    setObjectName(QStringLiteral("frmSCMain"));
    // The window's font before its children exist: each is made with it instead of being
    // told of it one by one afterwards.
    QFont windowFont = font();
    GetSystemFont(windowFont);
    setFont(windowFont);
    resize(1024, 720);
    FDatabases->setObjectName(QStringLiteral("tvDatabases"));
    FPages->setObjectName(QStringLiteral("pcMain"));
    FSplitter->addWidget(FDatabases);
    FSplitter->addWidget(FPages);
    FSplitter->setStretchFactor(1, 1);
    // 250 + 774 is the initial width of 1024. The stretch factor gives later width changes to the
    // pages rather than to the tree.
    FSplitter->setSizes({250, 774});
    setCentralWidget(FSplitter);
    // Panel 0 shows the status text, 1 the record position, 2 the rows affected and 3 the
    // transaction, as the status-line methods below use them.
    for (std::size_t i = 0; i < FStatusPanels.size(); ++i) {
        FStatusPanels[i] = new QLabel(this);
        FStatusPanels[i]->setObjectName(QStringLiteral("sbStatusPanel%1").arg(i));
        // Four panels of equal width, whatever the window's width.
        FStatusPanels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(FStatusPanels[i], 1);
    }
    statusBar()->setObjectName(QStringLiteral("sbStatus"));
    // Lets tvDatabasesMouseDown see every press on the tree's viewport.
    FDatabases->viewport()->installEventFilter(this);
    FFrame = new TMainFrame(*this, *FPages, FLinks.ActionStates);

    // Intervals in milliseconds. The first three timers start in FormCreate. The version check
    // starts after FinishShow at one second and then runs every 300000 ms (five minutes).
    tmUnlock.setInterval(200);
    tmFocusedChanged.setInterval(200);
    tmRecordCount.setInterval(100);
    tmVersionCheck.setInterval(1000);
    connect(&tmUnlock, &QTimer::timeout, this, &TfrmSCMain::tmUnlockTimer);
    connect(&tmFocusedChanged, &QTimer::timeout, this, &TfrmSCMain::tmFocusedChangedTimer);
    connect(&tmRecordCount, &QTimer::timeout, this, &TfrmSCMain::tmRecordCountTimer);
    connect(&tmVersionCheck, &QTimer::timeout, this, &TfrmSCMain::tmVersionCheckTimer);

    // The areas and the links between them (AreaWiring.cpp), before FormCreate runs.
    WireAreas();
    BuildFrame();

    // Hand-overs from other instances arrive through FInstParams; the destructor detaches with
    // Nobody before the areas are unbound.
    FInstParams.Listen(*this);
    // Any focus change in the application asks for one idle pass. The connection is kept so the
    // destructor can cut it.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { ScheduleIdle(); });
}

TfrmSCMain::~TfrmSCMain() {
    // The focus moves while the widgets go, after this part of the window is gone.
    disconnect(FFocusConnection);
    FInstParams.Listen(IHandOverListener::Nobody());
    UnbindAreas();
    // The global pointer is cleared only when it still points at this window.
    if (MainForm == this)
        MainForm = nullptr;
}

void TfrmSCMain::FormCreate() {
    // A single reading sets both the refresh time and the modified time, so tmRecordCountTimer
    // recounts nothing until a statement moves the modified time ahead.
    const qint64 now = FClock.NowNanoseconds();
    // The plain settings start at their defaults (TAppSettings); only the values that depend
    // on this machine are set here.
    TAppSettings& settings = FSettingsArea.Values();
    // 1. look, tree, times, folders
    FLinks.SetSkin(settings.Skin);
    FDatabases->SetShowRecordCounts(false);
    FLastRefreshTime = now;
    FLastModifiedTime = now;
    settings.LastDatabaseDirectory = UserDataPath();
    FDatabases->SetShowShadowTables(false);
    // 2.-5. the properties frame, editors, completion and the first SQL tab belong to their
    // areas; their defaults are the settings' defaults.
    // 6. the ini file beside the executable
    FLogEnabled = FIni.Log;
    // The buffer size never drops below 128: an ini value of 0 or 64 gives 128, and 500 stays 500.
    SetDataBufferSize(std::max(128, FIni.DataBufferSize));
    EnableLogStack(FLogEnabled);
    // 7. the window font: the system's general font, set when the window was made
    // 8. feature switches
    FFeatures = std::make_unique<TFeatureList>();
    FFeatures->SetDefaultFeatures();
    // 9.
    FSelectionArea->DatabasePropertiesChanged();
    // 10.-11. the automatic extensions (the lists are members); the data module is its area's
    FAutoExtensions.clear();
    FAutoEntryPoints.clear();
    // 12.
    FSelectionArea->MarkSchemaStale();
    // 13. tree images
    const QStyle* style = this->style();
    // Twelve slots: 5 to 9 stay empty icons, because no image index below uses them, while error
    // and unavailable share slot 2.
    QList<QIcon> images(12);
    images[0] = LazyStandardIcon(QStyle::SP_DriveHDIcon, style);
    // The closed database's picture as the style makes it (the theme's small picture), looked up
    // by its current name: the style would first ask for an old name no current theme has, and
    // that miss reads the base theme's long index.
    images[1] = LazyIcon([owner = QPointer<const QStyle>(style)] {
        const QIcon themed = QIcon::fromTheme(QStringLiteral("media-floppy"));
        // Without a themed icon the style's floppy icon is used. If the window's style is gone
        // (the QPointer is null), the application style stands in for it.
        if (themed.isNull()) {
            const QStyle* from = owner ? owner.data() : QApplication::style();
            return from ? from->standardIcon(QStyle::SP_DriveFDIcon) : QIcon();
        }
        QIcon icon;
        // Only the 16x16 pixmap at scale 1 is kept, so no other size of the themed icon is ever
        // loaded.
        icon.addPixmap(themed.pixmap(QSize(16, 16), 1.0));
        return icon;
    });
    images[2] = LazyStandardIcon(QStyle::SP_MessageBoxWarning, style);
    images[3] = LazyStandardIcon(QStyle::SP_FileIcon, style);
    images[4] = LazyStandardIcon(QStyle::SP_FileDialogContentsView, style);
    images[10] = LazyStandardIcon(QStyle::SP_FileLinkIcon, style);
    images[11] = LazyStandardIcon(QStyle::SP_FileDialogDetailedView, style);
    FDatabases->SetImages(images);
    FDatabases->ImageIndexDbConnected = 0;
    FDatabases->ImageIndexDbDisconnected = 1;
    FDatabases->ImageIndexDbError = 2;
    FDatabases->ImageIndexDbUnavailable = 2;
    FDatabases->ImageIndexTable = 3;
    FDatabases->ImageIndexView = 4;
    FDatabases->ImageIndexVirtualTable = 10;
    FDatabases->ImageIndexShadowTable = 11;
    // 14. the current selection is the open-databases area's
    // 15. status panels
    for (QLabel* panel : FStatusPanels)
        panel->clear();
    // 16.-17.
    SplashStatus(QStringLiteral("Initializing..."), 1);
    // 18. title
    const TFileItem& item = GetFileItem(QCoreApplication::applicationFilePath());
    // When the executable's version record lacks a product or version, the compiled-in values are
    // used instead.
    const QString product =
        item.ProductName().isEmpty() ? QString::fromLatin1(ProductName) : item.ProductName();
    const QString version =
        item.FileVersion().isEmpty() ? QStringLiteral(TAVREL_VERSION) : item.FileVersion();
    FApplicationTitle = product + QLatin1Char(' ') + version;
    QGuiApplication::setApplicationDisplayName(FApplicationTitle);
    setWindowTitle(FApplicationTitle);
    // 19. owned objects, the default fonts: the window's and the system's fixed one
    FBatchArea->Runner().ClearParamCache();
    FDBCache = std::make_unique<TDBCache>();
    FDefaultFont = this->font();
    settings.DefaultFont.Font = FDefaultFont;
    FSettingsArea.SetDefaultFixedFont();
    // 21. the common data folder (the process's folder stays as it is)
    FDatabasesArea->SetCommonDataPath(GetCommonDataPath());
    QDir().mkpath(FDatabasesArea->CommonDataPath());
    // 22. settings and command line
    SplashStatus(QStringLiteral("Loading settings..."), 10);
    FNeedRefreshAll = false;
    FSettingsArea.LoadSettings();
    // The default key is read sealed with the settings (while keys are remembered).
    FDatabasesArea->DefaultEncryptionKey() = settings.DefaultKey;
    // The Scripting page takes its editor text and language, read after the layout.
    FScriptingArea->ApplySettings(settings);
    // Pictures in the grids and the Data page's record counting, as loaded.
    FOptionsArea->ApplyLoadedSettings();
    // The window's copy of the type mappings is taken once, as loaded.
    FTypeMappings = std::make_unique<TQNTypeMappings>(DefaultTypeMappings());
    if (TdmKestraneEditors* editors = dmKestraneEditors()) {
        editors->FWordWrap = settings.EditorWordWrap;
        editors->FTabWidth = settings.EditorTabWidth;
    }
    if (TdmKestrane* dm = dmKestrane()) {
        // The designers' data module works from the loaded settings.
        dm->FShowRecordNumbers = settings.ShowRecordNumbers;
        // The lambda captures this, so FormDestroy clears it before the window goes.
        dm->FOnProgress = [this](QObject* sender, const QString& text) {
            DataModuleProgress(sender, text);
        };
        // Only the designers use its tables: they are made once the window shows.
        RunAfterFirstPaint(this, [dm] { dm->Initialize(); });
    }
    // The command line is read only once the settings and the data paths are in place;
    // ProcessParams accepts only a single argument.
    CheckCommandLineParameters();
    // 23.
    InstallScreenCursorHook();
    // Must come before AsyncUpdateControls and ResizeAll: UpdateControls and resizeEvent do
    // nothing while it is false.
    FInitialized = true;
    AsyncUpdateControls();
    MainForm = this;
    ResizeAll();
    SplashStatus(QStringLiteral("Starting application..."), 90);
    // The timers start only now, because their handlers read areas and settings that FormCreate
    // has just set up.
    tmUnlock.start();
    tmFocusedChanged.start();
    tmRecordCount.start();
}

void TfrmSCMain::FormShow() {
    FLinks.SetSkin(FSettingsArea.Values().Skin);
    // Set before ForceRefreshAll, which only remembers the node and returns while FStarted is
    // false.
    FStarted = true;
    ForceRefreshAll();
    FLinks.ApplyFonts();
    SplashStatus(QStringLiteral("Ready!"), 100);
    // "Ready!" stays readable for a moment; the window is never blocked meanwhile.
    QTimer::singleShot(300, this, &TfrmSCMain::FinishShow);
}

void TfrmSCMain::FinishShow() {
    if (FSplash)
        FSplash->hide();
    // The first check comes one second after the show; tmVersionCheckTimer then stretches the
    // interval to five minutes.
    tmVersionCheck.setInterval(1000);
    tmVersionCheck.start();
}

void TfrmSCMain::FormActivate() {
    // Activation registers the tree as a drop target again.
    FDatabases->setAcceptDrops(false);
    FDatabases->setAcceptDrops(true);
}

bool TfrmSCMain::FormCloseQuery() {
    // A close is refused when the user keeps unapplied design changes or when any open database's
    // transaction check declines; checking stops at the first refusal, and settings are saved only
    // when the close goes ahead.
    if (EditingDesign() && FPrompter.MessageDlg(QStringLiteral("Exit without applying changes?"),
                                                mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    for (TQNSQLiteDatabase* database : FLinks.Databases->OpenDatabases())
        if (!CheckActiveTransaction(database))
            return false;
    FSettingsArea.SaveSettings();
    return true;
}

void TfrmSCMain::FormDestroy() {
    // Timers stop first, so no tick reaches areas that are being unbound below.
    tmUnlock.stop();
    tmFocusedChanged.stop();
    tmRecordCount.stop();
    tmVersionCheck.stop();
    RemoveScreenCursorHook();
    if (TdmKestrane* dm = dmKestrane())
        dm->FOnProgress = nullptr;
    UnbindAreas();
    FTypeMappings.reset();
    FDBCache.reset();
    FBatchArea->Runner().ClearParamCache();
    FAutoExtensions.clear();
    FAutoEntryPoints.clear();
    FFeatures.reset();
    if (MainForm == this)
        MainForm = nullptr;
}

bool TfrmSCMain::CheckActiveTransaction(TQNSQLiteDatabase* database) {
    return FLinks.Transactions->CheckActiveTransaction(database);
}

void TfrmSCMain::PopupDatabaseMenu() {
    FFrame->DatabasePopup()->popup(QCursor::pos());
}

void TfrmSCMain::BuildPageContent(TMainPage page) {
    // Only the Log page gets content here; it is built on first use through EnsurePageBuilt, see
    // frmLog.
    if (page != pgLog)
        return;
    QWidget* logPage = FFrame->PageWidget(pgLog);
    FLog = new TfrmLog(logPage);
    logPage->layout()->addWidget(FLog);
}

void TfrmSCMain::ShowPage(TMainPage page, bool visible) {
    FFrame->ShowPage(page, visible);
}

void TfrmSCMain::ActivatePage(TMainPage page) {
    FFrame->ActivatePage(page);
}

std::optional<TMainPage> TfrmSCMain::ActivePage() const {
    return FFrame->ActivePage();
}

void TfrmSCMain::AddToSQLLog(QObject* connection, const QString& sql, quint64 threadId,
                             qint64 errorCode, qint64 milliseconds) {
    // Going through frmLog builds the Log page on the first logged statement.
    frmLog()->Add(connection, sql, threadId, errorCode, milliseconds);
}

void TfrmSCMain::ClearSQLLog() {
    // Unlike AddToSQLLog, clearing never builds the page: it does nothing while logging is off or
    // no log exists.
    if (FLogEnabled && FLog)
        FLog->btnClearClick();
}

void TfrmSCMain::ApplyWindowFonts() {
    ApplyFonts(FSettingsArea.Values());
}

void TfrmSCMain::ReRegisterAutoExtensions() {
    FSettingsArea.ApplyAutoExtensions();
}

TScriptingArea& TfrmSCMain::Scripting() {
    // The Scripting page is made on demand before its area is handed out.
    FScriptingArea->EnsurePage();
    return *FScriptingArea;
}

TfrmLog* TfrmSCMain::frmLog() {
    FFrame->EnsurePageBuilt(pgLog);
    return FLog;
}

bool TfrmSCMain::EditingDesign() const {
    return FLinks.Design->EditingDesign();
}

// --- events ---

void TfrmSCMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Queued, so the splitter has its own size from the show before the stored tree width is
    // applied.
    if (FPendingTreeWidth)
        QMetaObject::invokeMethod(this, &TfrmSCMain::ApplyTreeWidth, Qt::QueuedConnection);
    // Spontaneous shows, such as the window system restoring the window, do not run FormShow
    // again; only shows requested by code do.
    if (!event->spontaneous())
        FormShow();
}

void TfrmSCMain::BuildFrame() {
    TMainActions& actions = *FActionsArea;
    for (int bar = 0; bar < tbToolbarCount; ++bar)
        actions.SetToolbar(TMainToolbar(bar), FFrame->Toolbar(TMainToolbar(bar)));
    // The View menu's switches of the grids and the bars.
    TResultGridCommands& grids = *FResultGrids;
    FFrame->Place(grids.acShowToolbar, mnView);
    FFrame->Place(grids.acShowFilterRows, mnView);
    FFrame->Place(grids.acResultsAsText, mnView);
    FFrame->Place(grids.acShowCellHints, mnView, NoToolbar, false, true);
    FFrame->Place(grids.acCellAutoHeight, mnView);
    FFrame->Place(FFrame->acOpenInDataPage, mnDatabase, NoToolbar, true);
    ConnectCommand(FFrame->acOpenInDataPage, this, [this] {
        FFrame->ActivatePage(pgData);
        ForceRefreshAll();
    });
    ConnectCommand(FFrame->acExit, this, [this] { close(); });
    ConnectCommand(FFrame->acAbout, this, [this] { acAboutExecute(); });
    ConnectCommand(FFrame->acUseLargeIcons, this, [this](bool on) {
        FSettingsArea.Values().UseLargeIcons = on;
        FFrame->SetLargeIcons(on);
    });
    // Just before the popup shows, Open in Data Page is enabled only when no batch runs, the Data
    // page is visible and the current item is a table, view, virtual table or shadow table.
    connect(FFrame->DatabasePopup(), &QMenu::aboutToShow, this, [this] {
        UpdateControls();
        const TItemType item = HasGlobalData() ? GlobalData().CurrentItemType() : itNone;
        FFrame->acOpenInDataPage->setEnabled(
            !FCanAbort && FFrame->PageVisible(pgData) &&
            (item == itTable || item == itView || item == itVirtualTable || item == itShadowTable));
    });
    // The frame is built only after every action has been placed and connected above.
    FFrame->Build(actions);
    FFrame->ApplyBarLayout(FSettingsArea.Values().Toolbars);
}

void TfrmSCMain::acAboutExecute() {
    // The box deletes itself when closed, so repeated About commands leave no boxes behind.
    auto* about = new TAboutBox(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->ShowAbout();
}

QMenu* TfrmSCMain::createPopupMenu() {
    // The bars' own menu: the same switches as the View menu's.
    auto* menu = new QMenu(this);
    for (QAction* toggle : FFrame->BarsMenu()->actions())
        menu->addAction(toggle);
    return menu;
}

void TfrmSCMain::closeEvent(QCloseEvent* event) {
    // While a batch runs, the window refuses to close without asking anything.
    if (FCanAbort || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmSCMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
        ScheduleIdle();
    }
}

void TfrmSCMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!FInitialized)
        return;
    // After the window is initialized, each resize repaints the tree's viewport.
    FDatabases->viewport()->update();
}

bool TfrmSCMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FDatabases->viewport() && event->type() == QEvent::MouseButtonPress)
        tvDatabasesMouseDown(static_cast<QMouseEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void TfrmSCMain::tvDatabasesMouseDown(QMouseEvent* event) {
    // A right press selects an unselected node under the cursor, refreshes and shows the database
    // menu; it then returns, so no filter removal or refresh follows.
    const QModelIndex node = FDatabases->indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        if (node.isValid() && !FDatabases->selectionModel()->isSelected(node)) {
            FDatabases->setCurrentIndex(node);
            FLinks.Selection->RefreshAll();
        }
        FLinks.DatabaseMenu->PopupDatabaseMenu();
        return;
    }
    // Any other press removes the data filter when it hits no node, or a node other than the
    // current one, and then forces a refresh.
    if ((!node.isValid() || node != FDatabases->currentIndex()))
        FLinks.DataPage->RemoveDataFilter();
    ForceRefreshAll();
    if (event->button() == Qt::LeftButton)
        FMouseDownPos = event->position().toPoint();
}

// --- deferred work ---

void TfrmSCMain::Post(THandler handler) {
    // Queued, so the handler runs after the current event has been handled and not inside the
    // caller.
    QMetaObject::invokeMethod(
        this, [this, handler] { (this->*handler)(); }, Qt::QueuedConnection);
}

bool TfrmSCMain::DeferWhileBusy(THandler handler) {
    // While a batch runs, the handler is stored and true tells the caller to return. A handler
    // posted twice is stored twice, and the need-flags make the second run do nothing.
    if (!FCanAbort)
        return false;
    FDeferredWhileBusy.push_back(handler);
    return true;
}

void TfrmSCMain::ForceResize() {
    // The flag makes extra posts harmless: after three ForceResize calls, the first WMResize
    // resizes and clears the flag, and the other two skip.
    FNeedResize = true;
    Post(&TfrmSCMain::WMResize);
}

void TfrmSCMain::ForceRefreshAll() {
    // The node is remembered even before start, so tmFocusedChangedTimer does not treat it as a
    // change.
    FOldFocusedNode = FDatabases->currentIndex();
    if (!FStarted)
        return;
    FNeedRefreshAll = true;
    Post(&TfrmSCMain::WMRefreshAll);
}

void TfrmSCMain::FixQueryBuilderGridHeight() {
    // At most one fix is queued at a time; WMFixQueryBuilderGridHeight clears the flag.
    if (FNeedFixGridHeight)
        return;
    FNeedFixGridHeight = true;
    Post(&TfrmSCMain::WMFixQueryBuilderGridHeight);
}

void TfrmSCMain::AsyncUpdateControls() {
    FNeedUpdateControls = true;
    Post(&TfrmSCMain::WMUpdateControls);
}

void TfrmSCMain::PostCloseSQLTab() {
    Post(&TfrmSCMain::WMCloseSQLTab);
}

void TfrmSCMain::PostCloseOtherSQLTabs() {
    Post(&TfrmSCMain::WMCloseOtherSQLTabs);
}

void TfrmSCMain::WMResize() {
    if (DeferWhileBusy(&TfrmSCMain::WMResize))
        return;
    if (FNeedResize)
        ResizeAll();
    FNeedResize = false;
}

void TfrmSCMain::WMRefreshAll() {
    if (DeferWhileBusy(&TfrmSCMain::WMRefreshAll) || !FNeedRefreshAll)
        return;
    FNeedRefreshAll = false;
    FLinks.Selection->RefreshAll();
}

void TfrmSCMain::WMFixQueryBuilderGridHeight() {
    if (DeferWhileBusy(&TfrmSCMain::WMFixQueryBuilderGridHeight))
        return;
    FNeedFixGridHeight = false;
    // The grid height is the text height plus one, e.g. 17 for a text height of 16.
    FLinks.QueryBuilder->FixQueryBuilderGridHeight(FTextHeight + 1);
}

void TfrmSCMain::WMUpdateControls() {
    if (DeferWhileBusy(&TfrmSCMain::WMUpdateControls) || !FNeedUpdateControls)
        return;
    FNeedUpdateControls = false;
    UpdateControls();
}

void TfrmSCMain::WMCloseSQLTab() {
    if (DeferWhileBusy(&TfrmSCMain::WMCloseSQLTab))
        return;
    FLinks.SQLTabs->CloseSQLTab();
}

void TfrmSCMain::WMCloseOtherSQLTabs() {
    if (DeferWhileBusy(&TfrmSCMain::WMCloseOtherSQLTabs))
        return;
    FLinks.SQLTabs->CloseOtherSQLTabs();
}

void TfrmSCMain::UpdateControls() {
    // A reentrance guard. The TReset destructor clears the flag even when InternalUpdateControls
    // throws.
    if (FUpdatingControls || !FInitialized)
        return;
    FUpdatingControls = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FUpdatingControls};
    FLinks.ActionStates->InternalUpdateControls();
}

// --- batches ---

void TfrmSCMain::SetCanAbort(bool value) {
    // Setting the flag to true only stores it; clearing it posts the stored calls.
    FCanAbort = value;
    if (value)
        return;
    // What waited for the batch runs now, in the order it was asked for.
    std::vector<THandler> deferred;
    // The list is emptied before the posts, so a handler that defers itself again goes into a
    // fresh list.
    deferred.swap(FDeferredWhileBusy);
    for (THandler handler : deferred)
        Post(handler);
    // The calls that waited are queued, each to wait again if another batch has begun before
    // it runs.
    Q_EMIT FEvents.BatchEnded();
    ScheduleIdle();
}

void TfrmSCMain::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    if (FPainted)
        return;
    // FirstPainted is emitted once per window, after the first paint.
    FPainted = true;
    // Queued: the paint ends first.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT FEvents.FirstPainted(); }, Qt::QueuedConnection);
}

TSynSearch& TfrmSCMain::SynSearch() {
    return FBatchArea->SynSearch();
}

void TfrmSCMain::RememberFocusedNode() {
    FOldFocusedNode = FDatabases->currentIndex();
}

void TfrmSCMain::ProcessMessages(QWidget* window, bool stopCommand) {
    // The toolbar's Stop answers as the page's does.
    QWidget* stop = stopCommand
                        ? FFrame->Toolbar(tbSQL)->widgetForAction(FActionsArea->Action(acStopQuery))
                        : nullptr;
    // Events are pumped while the guard lives. The Stop button's widget on the SQL toolbar, or
    // null, is handed to it.
    const TPumpGuard guard(window, stop);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// --- idle work ---

void TfrmSCMain::ScheduleIdle() {
    if (FIdlePending)
        return;
    // At most one idle pass is queued. The flag is cleared before the pass runs, so requests made
    // during the pass queue another one.
    FIdlePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FIdlePending = false;
            aeApplicationEventsIdle();
        },
        Qt::QueuedConnection);
}

void TfrmSCMain::DesignStateChanged() {
    ScheduleIdle();
}

void TfrmSCMain::aeApplicationEventsIdle() {
    // Idle work waits while a batch runs and until FormCreate has finished.
    if (FCanAbort || !FInitialized)
        return;
    QWidget* active = focusWidget();
    // Controls are updated only when the focus widget has changed since the last pass.
    if (active != FLastActiveControl) {
        UpdateControls();
        FLastActiveControl = active;
    }
    // Hand-overs are processed only while this window is active and no design is being edited,
    // each list in the order it arrived.
    if (!isActiveWindow() || EditingDesign())
        return;
    while (!FInstParams.IsEmpty())
        ProcessParams(FInstParams.TakeFirst());
}

// --- command lines ---

void TfrmSCMain::CheckCommandLineParameters() {
    ProcessParams(FArguments);
}

void TfrmSCMain::ProcessParams(const QStringList& arguments) {
    // Exactly one argument is taken as a file name; none, or several, are ignored.
    if (arguments.size() != 1)
        return;
    const QString& argument = arguments.first();
    const QFileInfo info(argument);
    try {
        // For a path that is not a file, the message is chosen in this order: undecodable bytes in
        // a missing path, then a folder, then a missing file.
        if (!info.isFile()) {
            const QString shown = QDir::toNativeSeparators(argument);
            // Bytes that are no UTF-8 text arrive as replacement characters: no such name can
            // be opened again.
            if (!info.exists() && argument.contains(QChar::ReplacementCharacter))
                throw Exception(QStringLiteral("The path %1 holds bytes that are not UTF-8 text: "
                                               "it cannot be opened.")
                                    .arg(shown));
            if (info.isDir())
                throw Exception(QStringLiteral("%1 is a folder, not a database file.").arg(shown));
            throw Exception(QStringLiteral("The file %1 does not exist.").arg(shown));
        }
        // The same file by another spelling (relative, a link) is the same database.
        const QString fileName = info.canonicalFilePath();
        // An already open file is only selected in the tree; otherwise it is opened with three
        // empty strings.
        TQNSQLiteDatabase* open = FLinks.Databases->FindDatabaseByFileName(fileName);
        if (open)
            FDatabases->SelectDatabase(open->AliasName());
        else
            FLinks.Databases->OpenDatabase(fileName, QString(), QString(), QString());
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TfrmSCMain::BringToFront() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

// --- status line ---

void TfrmSCMain::SplashStatus(const QString& text, int percent) {
    if (FSplash)
        FSplash->SplashStatus(text, percent);
}

void TfrmSCMain::SetStatus(const QString& text) {
    FStatusPanels[0]->setText(text);
    // The repaint is immediate, so the text shows even while long work blocks the event loop.
    FStatusPanels[0]->repaint();
}

void TfrmSCMain::SetStatusOnNextPaint(const QString& text) {
    // The label asks for its own paint when its text changes.
    FStatusPanels[0]->setText(text);
}

void TfrmSCMain::ShowRecordCount() {
    TQNDataSet* dataSet = FLinks.DataPage->RecordCountDataSet();
    const TAppSettings& settings = FSettingsArea.Values();
    // The record panel is blank with no active dataset, with results shown as text, or with a
    // filter that is active but not a server filter.
    if (!dataSet || !dataSet->Active() || settings.ResultsAsText ||
        (dataSet->FilterActive() && !dataSet->ServerFilter())) {
        FStatusPanels[1]->clear();
        return;
    }
    const int recNo = dataSet->RecNo();
    // A known count reads like "Record 5 of 120".
    if (dataSet->ValidRecordCount()) {
        FStatusPanels[1]->setText(
            QStringLiteral("Record %1 of %2").arg(recNo).arg(dataSet->RecordCount()));
        return;
    }
    // Before the end is read an SQL dataset's record count is a guess for the scroll bar; the
    // rows fetched so far are what is known.
    auto* rows = dynamic_cast<TQNSQLDataSet*>(dataSet);
    // With 200 rows fetched and record 5 current, the text is "Record 5 of at least 200"; a
    // dataset of another kind falls back to its RecordCount.
    const int fetched = rows ? std::max(rows->LastRecNo(), recNo) : dataSet->RecordCount();
    FStatusPanels[1]->setText(QStringLiteral("Record %1 of at least %2").arg(recNo).arg(fetched));
}

void TfrmSCMain::SetRowsAffected(const QString& text) {
    FStatusPanels[2]->setText(text);
}

void TfrmSCMain::SetTransactionStatus(const QString& text) {
    // Empty text clears the panel instead of showing a bare "Transaction: ".
    FStatusPanels[3]->setText(text.isEmpty() ? QString() : QStringLiteral("Transaction: ") + text);
}

// --- layout ---

void TfrmSCMain::ResizeAll() {
    if (FResizing)
        return;
    FResizing = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FResizing};
    // "Wg" spans the font's ascenders and descenders, and its height sizes all the areas.
    FTextHeight = QFontMetrics(FDefaultFont).boundingRect(QStringLiteral("Wg")).height();
    FLinks.ResizeAreas(FTextHeight);
    FixQueryBuilderGridHeight();
}

int TfrmSCMain::CurrentMonitor() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype index = screens.indexOf(screen());
    // A screen missing from the list (index -1) counts as monitor 0.
    return index < 0 ? 0 : int(index);
}

// --- the hooks ---

void TfrmSCMain::ConnectDatabaseHooks(TQNSQLiteDatabase& database) {
    database.AfterConnect = [this](TCustomConnection* connection) {
        DatabaseAfterConnect(connection);
    };
    database.AfterExecute = [this](QObject* sender, const QString& sql) {
        DatabaseAfterExecute(sender, sql);
    };
    database.AfterPrepare = [this](QObject* sender, const QString& sql, int errorCode) {
        DatabaseAfterPrepare(sender, sql, errorCode);
    };
    // The profile hook is attached only when logging is on at this call; turning logging on later
    // adds none to databases already hooked.
    if (FLogEnabled)
        database.OnProfile = [this](QObject* sender, const QString& sql, quint64 time) {
            DatabaseProfile(sender, sql, time);
        };
}

void TfrmSCMain::DatabaseAfterConnect(TCustomConnection* connection) {
    // Metadata errors are reported, and the database info refresh, the control update and the
    // repaint still run after them.
    try {
        if (auto* database = dynamic_cast<TQNDatabase*>(connection); database)
            FLinks.Databases->RefreshMetadata(database->AliasName());
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    FLinks.Selection->RefreshDatabaseInfo();
    AsyncUpdateControls();
    FDatabases->viewport()->update();
}

void TfrmSCMain::DatabaseAfterExecute(QObject* connection, const QString& sql) {
    Q_UNUSED(connection)
    const TSQLTokenType kind = GetSQLCommand(sql);
    // Only DELETE, INSERT and UPDATE move the modified time that drives tmRecordCountTimer.
    if (kind == stDelete || kind == stInsert || kind == stUpdate)
        FLastModifiedTime = FClock.NowNanoseconds();
}

void TfrmSCMain::DatabaseAfterPrepare(QObject* connection, const QString& sql, int errorCode) {
    // A failed prepare is logged with time -1, so its Total Time stays empty.
    if (FLogEnabled && errorCode != 0)
        FLinks.SQLLog->AddToSQLLog(connection, sql, CurrentThreadId(), errorCode, -1);
    // While a properties reload is already pending, no statement needs parsing.
    if (FLinks.Selection->DatabasePropertiesPending())
        return;
    const TSQLTokenType kind = GetSQLCommand(sql);
    if (PropertyChangingKinds().Contains(kind) ||
        (kind == stPragma && sql.contains(QLatin1Char('='))))
        FLinks.Selection->DatabasePropertiesChanged();
}

void TfrmSCMain::DatabaseProfile(QObject* connection, const QString& sql, quint64 nanoseconds) {
    // Nanoseconds become whole milliseconds, cut down: 2,500,000 ns gives 2 ms. An error code of
    // -1 leaves the Error Code column empty.
    if (FLogEnabled)
        FLinks.SQLLog->AddToSQLLog(connection, sql, CurrentThreadId(), -1,
                                   qint64(nanoseconds / 1000000u));
}

void TfrmSCMain::DataModuleProgress(QObject* sender, const QString& text) {
    Q_UNUSED(sender)
    // The data module's steps run inside a design apply, whose pump paints the window.
    SetStatusOnNextPaint(text);
}

// --- the timers ---

void TfrmSCMain::tmUnlockTimer() {
    if (FCanAbort)
        return;
    TQNSQLiteDatabase* database = FLinks.Databases->CurrentDatabase();
    if (!database || !database->Connected())
        return;
    const TDateTime fetched = database->GetLastLockTime();
    // A lock time of 0 or below means no lock. Handles are reset once the last lock is more than
    // one second old.
    if (fetched > 0 && NowDateTime() - fetched > OneSecond)
        database->ResetHandles();
}

void TfrmSCMain::tmFocusedChangedTimer() {
    if (FCanAbort)
        return;
    // Nothing happens while the current node is still the remembered one or a design is creating
    // an object; ForceRefreshAll then remembers the new node.
    if (QPersistentModelIndex(FDatabases->currentIndex()) == FOldFocusedNode ||
        (FLinks.Design->CreatingObject()))
        return;
    FLinks.DataPage->RemoveDataFilter();
    ForceRefreshAll();
}

void TfrmSCMain::tmRecordCountTimer() {
    if (FCanAbort)
        return;
    const qint64 now = FClock.NowNanoseconds();
    // A recount needs a change since the last one and a third of a second (333,333,333 ns) of
    // quiet after it. With a change at 10.0 s: at 10.2 s no recount happens, at 10.4 s one does,
    // and the refresh time moves to 10.4.
    if (FLastRefreshTime < FLastModifiedTime &&
        now - FLastModifiedTime > NanosecondsPerSecond / 3) {
        ++FRecordRecounts;
        FDatabases->UpdateRecordCounts();
        FLastRefreshTime = now;
    }
}

void TfrmSCMain::tmVersionCheckTimer() {
    tmVersionCheck.stop();
    try {
        const TAppSettings& settings = FSettingsArea.Values();
        // The day counts are TDateTime days: with the last check on day D and 7 days set, a check
        // starts once now is past D + 7.
        if (settings.CheckUpdatesOption == 1 &&
            NowDateTime() > settings.LastUpdateCheck + settings.CheckUpdatesDays)
            FLinks.VersionCheck->StartVersionCheck();
    } catch (...) {
        // a failed check is tried again at the next interval
    }
    // The longer interval holds whether or not a check started or threw.
    tmVersionCheck.setInterval(300000);
    tmVersionCheck.start();
}

// --- settings host ---

void TfrmSCMain::CollectSettings(TAppSettings& settings) {
    settings.SelectedPage = int(FFrame->ActivePage());
    FFrame->CollectBarLayout(settings.Toolbars);
    FBatchArea->CollectSQLTabSettings(settings);
    FScriptingArea->CollectSettings(settings);
    settings.ShowRecordCounts = FDatabases->ShowRecordCounts();
    // While the splitter is hidden with a width still waiting, the waiting width is saved, because
    // the splitter's own sizes are not yet real.
    settings.DBTreeWidth = FSplitter->isVisible() || !FPendingTreeWidth
                               ? FSplitter->sizes().value(0)
                               : *FPendingTreeWidth;
    settings.Monitor = CurrentMonitor();
    settings.DefaultFont.Font = FDefaultFont;
    settings.EditorFont.Font = FixedFont();
    const QModelIndex current = FDatabases->currentIndex();
    settings.CurrentAlias = FDatabases->GetNodeAlias(current);
    const TTreeNodeType type = FDatabases->GetNodeType(current);
    // Database nodes and unknown nodes save an empty object name.
    settings.CurrentObject =
        type == ntDatabase || type == ntUnknown ? QString() : FDatabases->GetItemName(current);
}

void TfrmSCMain::ApplyLayout(const TAppSettings& settings) {
    FBatchArea->ApplySQLTabSettings(settings);
    // Absent optional values leave the current page and tree width as they are.
    if (settings.SelectedPage)
        FFrame->ActivatePage(TMainPage(*settings.SelectedPage));
    if (!settings.DBTreeWidth)
        return;
    // The splitter takes exact sizes only once it has its own: until then they wait.
    FPendingTreeWidth = *settings.DBTreeWidth;
    if (FSplitter->isVisible())
        ApplyTreeWidth();
}

void TfrmSCMain::ApplyTreeWidth() {
    if (!FPendingTreeWidth)
        return;
    const int tree = *FPendingTreeWidth;
    FPendingTreeWidth.reset();
    // The pages get the rest, at least 1 pixel: width 1000 and tree 250 give {250, 750}, while
    // tree 1200 gives {1200, 1}.
    FSplitter->setSizes({tree, std::max(1, FSplitter->width() - tree)});
}

void TfrmSCMain::ApplyFonts(const TAppSettings& settings) {
    FDefaultFont = settings.DefaultFont.Font;
    // The application font reaches what the window's font does not: the menus and popup menus
    // (windows of their own), dialogs and the hints. Editors keep the fonts they were given.
    QApplication::setFont(FDefaultFont);
    QToolTip::setFont(FDefaultFont);
    setFont(FDefaultFont);
    // FixedFont() returns a reference, and the editor font is stored through it before the areas
    // apply the fonts.
    FixedFont() = settings.EditorFont.Font;
    FLinks.ApplyFonts();
}

void TfrmSCMain::ApplyLook(const TAppSettings& settings) {
    FLinks.SetSkin(settings.Skin);
    FFrame->ApplyBarLayout(settings.Toolbars);
    FFrame->SetLargeIcons(settings.UseLargeIcons);
}
