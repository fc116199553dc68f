#pragma once

// What an area of the main window may ask of the shell. Areas hold this and nothing else of
// the window: other areas they reach through the typed links of Links() (AreaInterfaces.h,
// wired in AreaWiring.cpp) or GlobalData, so an area can be built, changed and tested without
// the rest of the window's classes.

#include <QMainWindow>
#include <QObject>
#include <QString>

class IMonotonicClock;
class IPrompter;
class TCustomConnection;
class TDBCache;
class TFeatureList;
class TMainActions;
class TMainFrame;
class TQNDBTree;
class TQNSQLiteDatabase;
struct TAppSettings;
struct TAreaLinks;

// What the shell announces to the calls that wait for it (IMainShell::RunWhenNotBusy,
// RunAfterFirstPaint).
class TShellEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The running batch has ended.
    void BatchEnded();
    // The window's first paint has ended.
    void FirstPainted();
};

class IMainShell {
public:
    virtual ~IMainShell() = default;

    // --- status line ---
    // The text is painted at once, for work that blocks the window after it.
    virtual void SetStatus(const QString& text) = 0;
    // The text is painted with the window's next paint: for work that pumps the window while
    // it runs, and for the last status of a command.
    virtual void SetStatusOnNextPaint(const QString& text) = 0;
    virtual void SetRowsAffected(const QString& text) = 0;
    virtual void ShowRecordCount() = 0;

    // --- a running batch: the busy flag, the guarded pump, work deferred until the end ---
    virtual bool CanAbort() const = 0;
    virtual void SetCanAbort(bool value) = 0;
    virtual void ProcessMessages(QWidget* window, bool stopCommand = false) = 0;
    // Runs the call now, or once the running batch has ended (the engine's callback must not
    // run SQL-backed work): queued after the end, it waits again if another batch has begun
    // by then. A call whose context is gone never runs.
    template <class Call>
    void RunWhenNotBusy(QObject* context, Call call) {
        if (!CanAbort()) {
            call();
            return;
        }
        QObject::connect(
            &Events(), &TShellEvents::BatchEnded, context,
            [this, context, call = std::move(call)]() mutable {
                RunWhenNotBusy(context, std::move(call));
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }

    // --- start-up work that waits for the window: kept to run right after its first paint, in
    // the order asked; false (nothing kept) once it has painted. A call whose context is gone
    // never runs ---
    template <class Call>
    bool RunAfterFirstPaint(QObject* context, Call call) {
        if (Painted())
            return false;
        QObject::connect(&Events(), &TShellEvents::FirstPainted, context, std::move(call),
                         Qt::SingleShotConnection);
        return true;
    }

    // --- the frame (pages, menus, bars), the action table and the prompter ---
    virtual TMainFrame& Frame() = 0;
    virtual TMainActions& Actions() = 0;
    virtual IPrompter& Prompter() = 0;

    // --- the settings values, kept by the settings area; the SQL cache and feature switches
    // they load ---
    virtual TAppSettings& Settings() = 0;
    virtual TDBCache& DBCache() = 0;
    virtual TFeatureList& Features() = 0;

    // --- collapsing update requests ---
    virtual void AsyncUpdateControls() = 0;
    virtual void UpdateControls() = 0;
    virtual void ForceRefreshAll() = 0;
    // The query builder's grids take the window font's row height once the event has run.
    virtual void FixQueryBuilderGridHeight() = 0;
    // The SQL tabs' close commands run once the event that asked has been handled.
    virtual void PostCloseSQLTab() = 0;
    virtual void PostCloseOtherSQLTabs() = 0;
    // The focused tree node the focus timer compares against is the current one.
    virtual void RememberFocusedNode() = 0;
    // The window lays its areas out again once the event has run.
    virtual void ForceResize() = 0;

    // --- the options reach the window: its fonts from the settings, the automatic extensions
    // registered again ---
    virtual void ApplyWindowFonts() = 0;
    virtual void ReRegisterAutoExtensions() = 0;

    // --- connections report to the shell ---
    virtual void ConnectDatabaseHooks(TQNSQLiteDatabase& database) = 0;
    virtual void DatabaseAfterConnect(TCustomConnection* connection) = 0;
    // Whether the database may close: a transaction asks Commit, Rollback or Cancel.
    virtual bool CheckActiveTransaction(TQNSQLiteDatabase* database) = 0;

    // --- the links between areas ---
    virtual TAreaLinks& Links() = 0;

    // --- the window: dialogs' parent and font, the database tree, whether it was shown ---
    virtual QMainWindow& Window() = 0;
    virtual TQNDBTree* tvDatabases() const = 0;
    virtual bool Started() const = 0;
    // The window has painted once.
    virtual bool Painted() const = 0;
    // FormCreate has run; SQL statements are logged (the ini file's switch).
    virtual bool Initialized() const = 0;
    virtual bool LogEnabled() const = 0;
    // The status line's transaction panel.
    virtual void SetTransactionStatus(const QString& text) = 0;

    // The clock the batches time themselves by (tests step it).
    virtual const IMonotonicClock& Clock() const = 0;

protected:
    // The announcements the waiting calls are connected to.
    virtual TShellEvents& Events() = 0;
};

// Batch-like work of a command (a print, a wizard): deferred refreshes and timers wait until it
// has ended, so nothing reopens or reads what the work is using. Nested scopes keep the outer
// one's state.
class TBusyScope {
public:
    explicit TBusyScope(IMainShell& shell) : FShell(shell), FWasBusy(shell.CanAbort()) {
        FShell.SetCanAbort(true);
    }
    ~TBusyScope() {
        if (!FWasBusy)
            FShell.SetCanAbort(false);
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    IMainShell& FShell;
    bool FWasBusy;
};
