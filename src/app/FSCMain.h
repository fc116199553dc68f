#pragma once

// The program's main window: the shell that owns the database tree, the pages' container, the
// status line and the timers, runs start-up (FormCreate, FormShow) and shut-down
// (FormCloseQuery, FormDestroy), defers work through collapsing queued calls and owns one
// object per area of the window. Areas reach the shell only through IMainShell, and one
// another through the typed links of Links(), all wired in AreaWiring.cpp.
//
// Built with CreateForm (workbench/UFormPlacement.h) so that the stored placement is applied
// before FormCreate runs, and freed with DestroyForm.

#include "app/AreaInterfaces.h"
#include "app/MainShell.h"
#include "app/USingleInstance.h"
#include "app/areas/SettingsArea.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"
#include "workbench/USettings.h"

#include <QFont>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class IMonotonicClock;
class IPrompter;
class ISettingsStore;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class TMainFrame;
class TAboutBox;
class TBatchArea;
class TDatabasesArea;
class TDataPageArea;
class TDatabasePagesArea;
class TDesignPagesArea;
class TSchemaToolsArea;
class TQueryBuilderArea;
class ISQLPage;
class TTransactionsArea;
class TEditorArea;
class TResultGridCommands;
class TScriptingArea;
class TOptionsArea;
class TSchemaObjectCommands;
class TDataTransferCommands;
class TClipboardCommands;
class TPrintCommands;
class TMainActions;
class TfrmLog;
class TSynSearch;
class TSelectionArea;
class TUpdateCheckArea;
class TDesignApplyArea;
class TCustomConnection;
class TQNDBTree;
class TQNSQLiteDatabase;
class TQNTypeMappings;

// What the main window is made with.
struct TMainDependencies {
    ISettingsStore& Settings;
    IPrompter& Prompter;
    const IMonotonicClock& Clock;
    TInstParams& InstParams;
    QStringList Arguments; // the command line without the program
    TExecutableIni Ini;
    TAboutBox* Splash = nullptr;
};

class TfrmSCMain : public QMainWindow,
                   public IMainShell,
                   public IHandOverListener,
                   private ISettingsHost,
                   private ISQLLog,
                   private IDatabaseMenu,
                   private IPages,
                   private IPageBuilder {
    Q_OBJECT
public:
    explicit TfrmSCMain(const TMainDependencies& dependencies, QWidget* parent = nullptr);
    ~TfrmSCMain() override;

    // --- life cycle ---
    void FormCreate();
    void FormShow();
    void FormActivate();
    // Whether the window may close; saves the settings when it may.
    bool FormCloseQuery();
    void FormDestroy();

    // The links between the areas (tests connect stand-ins to them).
    TAreaLinks& Links() override { return FLinks; }
    ISettingsStore& Store() override { return FStore; }
    IPrompter& Prompter() override { return FPrompter; }
    // The per-alias SQL cache, the feature switches and the automatic extensions (parallel
    // lists of files and entry points).
    TDBCache& DBCache() override { return *FDBCache; }
    TFeatureList& Features() override { return *FFeatures; }
    QStringList& AutoExtensions() override { return FAutoExtensions; }
    QStringList& AutoEntryPoints() override { return FAutoEntryPoints; }
    TSettingsArea& SettingsArea() { return FSettingsArea; }
    TAppSettings& Settings() override { return FSettingsArea.Values(); }
    TQNDBTree* tvDatabases() const override { return FDatabases; }
    QTabWidget* pcMain() const { return FPages; }
    // The page tabs, the menu bar, the toolbars and the tree's popup menu.
    TMainFrame& Frame() override { return *FFrame; }
    QMainWindow& Window() override { return *this; }
    bool Started() const override { return FStarted; }
    bool Initialized() const override { return FInitialized; }
    bool LogEnabled() const override { return FLogEnabled; }

    // --- deferred work: any number of requests before the first is handled run once ---
    void ForceResize() override;
    void ApplyWindowFonts() override;
    void ReRegisterAutoExtensions() override;
    // Only once the window is shown; the focused tree node is remembered in any case.
    void ForceRefreshAll() override;
    void FixQueryBuilderGridHeight() override;
    void AsyncUpdateControls() override;
    void PostCloseSQLTab() override;
    void PostCloseOtherSQLTabs() override;
    void UpdateControls() override;

    // --- status line: status text, record number, rows affected, transaction ---
    void SplashStatus(const QString& text, int percent) override;
    void SetStatus(const QString& text) override;
    void SetStatusOnNextPaint(const QString& text) override;
    void ShowRecordCount() override;
    void SetRowsAffected(const QString& text) override;
    void SetTransactionStatus(const QString& text) override;
    QLabel* StatusPanel(int index) const { return FStatusPanels.at(std::size_t(index)); }

    // --- layout ---
    void ResizeAll();
    int TextHeight() const { return FTextHeight; }

    // --- the hooks every connection of the window reports to ---
    // Sets AfterConnect, AfterExecute, AfterPrepare and, while logging, OnProfile.
    void ConnectDatabaseHooks(TQNSQLiteDatabase& database) override;
    void DatabaseAfterConnect(TCustomConnection* connection) override;
    void DatabaseAfterExecute(QObject* connection, const QString& sql);
    void DatabaseAfterPrepare(QObject* connection, const QString& sql, int errorCode);
    void DatabaseProfile(QObject* connection, const QString& sql, quint64 nanoseconds);
    // The designers' data module's progress text.
    void DataModuleProgress(QObject* sender, const QString& text);

    // --- command lines ---
    void CheckCommandLineParameters();
    // A list of exactly one argument naming an existing file opens it, or selects it when it
    // is open already; every other list is ignored.
    void ProcessParams(const QStringList& arguments);
    // Restores, raises and activates the window (a later instance handed over).
    void BringToFront();

    // --- batches ---
    // Set while a batch runs: timers, deferred work and the idle work wait, closing is refused.
    void SetCanAbort(bool value) override;
    bool CanAbort() const override { return FCanAbort; }
    // A local pump while a batch runs: repaints; input reaches only the window (null: any
    // widget) and Esc; no QTimer ticks, no closing.
    // stopCommand: the batch's Stop command answers from the toolbar too.
    void ProcessMessages(QWidget* window, bool stopCommand = false) override;

    // The idle work: the action update when the focused control changed, and the command lines
    // of later instances while this window is active and no design is being edited. It runs
    // after the event that may make it due (focus, activation, a hand-over, DesignStateChanged).
    void aeApplicationEventsIdle();
    // A design page started or ended editing (design area).
    void DesignStateChanged();

    // --- the timers ---
    QTimer tmUnlock;
    QTimer tmFocusedChanged;
    QTimer tmRecordCount;
    QTimer tmVersionCheck;
    void tmUnlockTimer();
    void tmFocusedChangedTimer();
    void tmRecordCountTimer();
    void tmVersionCheckTimer();
    // Whether the database may close: a transaction asks Commit, Rollback or Cancel.
    bool CheckActiveTransaction(TQNSQLiteDatabase* database) override;
    bool Painted() const override { return FPainted; }
    // The focused node that the focus timer compares against.
    void RememberFocusedNode() override;

    TDatabasesArea& DatabasesArea() { return *FDatabasesArea; }
    TSelectionArea& SelectionArea() { return *FSelectionArea; }
    TMainActions& Actions() override { return *FActionsArea; }
    TDataPageArea& DataPage() { return *FDataPageArea; }
    // The Database and Extensions pages and the automatic extensions' command.
    TDatabasePagesArea& DatabasePages() { return *FDatabasePages; }
    TDesignPagesArea& DesignPages() { return *FDesignPages; }
    TSchemaToolsArea& SchemaTools() { return *FSchemaTools; }
    // The SQL Builder page and the commands between it and the SQL tabs.
    TQueryBuilderArea& QueryBuilder() { return *FQueryBuilder; }
    TTransactionsArea& Transactions() { return *FTransactions; }
    TResultGridCommands& ResultGrids() { return *FResultGrids; }
    TPrintCommands& Printing() { return *FPrintCommands; }
    // The commands on schema objects and the tools on the current table or data set.
    TSchemaObjectCommands& SchemaObjects() { return *FSchemaObjects; }
    TDataTransferCommands& DataTransfer() { return *FDataTransfer; }
    TClipboardCommands& Clipboard() { return *FClipboard; }
    // The SQL log page.
    // The log page's frame, built now if the page has not shown yet.
    TfrmLog* frmLog();
    // The editors' search and replace, with its options and histories for the whole run.
    TSynSearch& SynSearch();
    TBatchArea& BatchArea() { return *FBatchArea; }
    // The editors' popups, clipboard keys, file drops and the Help menu's links.
    TEditorArea& EditorArea() { return *FEditorArea; }
    // The Scripting page.
    // The scripting area, its page built now if it has not shown yet.
    TScriptingArea& Scripting();
    // The Options command and the option setters.
    TOptionsArea& Options() { return *FOptionsArea; }
    // The update check: the command and the version timer's check.
    TUpdateCheckArea& UpdateCheck() { return *FUpdateCheck; }
    // The design pages' Apply and Cancel commands.
    TDesignApplyArea& DesignApply() { return *FDesignApply; }
    const IMonotonicClock& Clock() const override { return FClock; }

    // Recounts the rows shown in the tree (tmRecordCount); counted for tests.
    int RecordRecounts() const { return FRecordRecounts; }

    // --- state of the window ---
    bool FInitialized = false;
    bool FStarted = false;
    bool FLogEnabled = false;
    QString FApplicationTitle;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    QMenu* createPopupMenu() override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using THandler = void (TfrmSCMain::*)();
    void Post(THandler handler);
    // While a batch runs the handler is kept and posted again when the batch ends.
    bool DeferWhileBusy(THandler handler);
    void WMResize();
    void WMRefreshAll();
    void WMFixQueryBuilderGridHeight();
    void WMUpdateControls();
    void WMCloseSQLTab();
    void WMCloseOtherSQLTabs();
    void ScheduleIdle();
    bool EditingDesign() const;
    void tvDatabasesMouseDown(QMouseEvent* event);
    void FinishShow();
    void ApplyTreeWidth();
    // Places the pages and lays out the menus and bars once the areas are bound.
    void BuildFrame();
    void acAboutExecute();
    int CurrentMonitor() const;

    // ISettingsHost
    TQNDBTree* DatabaseTree() override { return FDatabases; }
    void CollectSettings(TAppSettings& settings) override;
    void ApplyLayout(const TAppSettings& settings) override;
    void ApplyFonts(const TAppSettings& settings) override;
    void ApplyLook(const TAppSettings& settings) override;

    ISettingsStore& FStore;
    IPrompter& FPrompter;
    const IMonotonicClock& FClock;
    TInstParams& FInstParams;
    QStringList FArguments;
    TExecutableIni FIni;
    QPointer<TAboutBox> FSplash;
    TAreaLinks FLinks;
    TSettingsArea FSettingsArea;
    TDatabasesArea* FDatabasesArea = nullptr;
    TSelectionArea* FSelectionArea = nullptr;
    TMainActions* FActionsArea = nullptr;
    // Makes the areas and connects the links between them (AreaWiring.cpp); the links back to
    // their defaults and every area unbound.
    void WireAreas();
    void UnbindAreas();
    // ISQLLog
    void AddToSQLLog(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                     qint64 milliseconds) override;
    void ClearSQLLog() override;
    // IDatabaseMenu
    void PopupDatabaseMenu() override;
    // IHandOverListener: the queue is taken while idle; a hand-over brings the window forward.
    void ArgumentsQueued() override { ScheduleIdle(); }
    void HandedOver() override { BringToFront(); }
    // IPages: the frame's tabs
    void ShowPage(TMainPage page, bool visible) override;
    void ActivatePage(TMainPage page) override;
    std::optional<TMainPage> ActivePage() const override;
    // IPageBuilder: the log page, built when it first shows or takes its first entry
    void BuildPageContent(TMainPage page) override;
    TDataPageArea* FDataPageArea = nullptr;
    TResultGridCommands* FResultGrids = nullptr;
    TPrintCommands* FPrintCommands = nullptr;
    TSchemaObjectCommands* FSchemaObjects = nullptr;
    TDataTransferCommands* FDataTransfer = nullptr;
    TClipboardCommands* FClipboard = nullptr;
    TDatabasePagesArea* FDatabasePages = nullptr;
    TDesignPagesArea* FDesignPages = nullptr;
    TSchemaToolsArea* FSchemaTools = nullptr;
    TQueryBuilderArea* FQueryBuilder = nullptr;
    std::unique_ptr<ISQLPage> FSQLPage;
    TTransactionsArea* FTransactions = nullptr;
    TfrmLog* FLog = nullptr;
    TBatchArea* FBatchArea = nullptr;
    TEditorArea* FEditorArea = nullptr;
    TScriptingArea* FScriptingArea = nullptr;
    TOptionsArea* FOptionsArea = nullptr;
    TUpdateCheckArea* FUpdateCheck = nullptr;
    TDesignApplyArea* FDesignApply = nullptr;

    // Widgets
    QSplitter* FSplitter;
    TQNDBTree* FDatabases;
    QTabWidget* FPages;
    TMainFrame* FFrame = nullptr;
    std::array<QLabel*, 4> FStatusPanels{};

    // Objects made by FormCreate
    QFont FDefaultFont;
    std::unique_ptr<TQNTypeMappings> FTypeMappings;
    std::unique_ptr<TDBCache> FDBCache;
    std::unique_ptr<TFeatureList> FFeatures;
    QStringList FAutoExtensions;
    QStringList FAutoEntryPoints;

    // Deferred work
    bool FNeedResize = false;
    bool FNeedRefreshAll = false;
    bool FNeedFixGridHeight = false;
    bool FNeedUpdateControls = false;
    bool FUpdatingControls = false;
    bool FResizing = false;
    bool FIdlePending = false;
    bool FCanAbort = false;
    std::vector<THandler> FDeferredWhileBusy;
    // What the calls waiting for the batch's end and the first paint are connected to.
    TShellEvents FEvents;
    TShellEvents& Events() override { return FEvents; }
    bool FPainted = false;
    QPointer<QWidget> FLastActiveControl;
    QPersistentModelIndex FOldFocusedNode;
    QPoint FMouseDownPos;
    int FTextHeight = 0;
    // Monotonic nanoseconds of the last data change and of the last recount.
    qint64 FLastModifiedTime = 0;
    qint64 FLastRefreshTime = 0;
    int FRecordRecounts = 0;
    // The tree's width from the settings until the window is first laid out.
    std::optional<int> FPendingTreeWidth;
    QMetaObject::Connection FFocusConnection;
};

// The core's wait cursor while a statement runs: the application's override cursor.
void InstallScreenCursorHook();
void RemoveScreenCursorHook();
