#include "app/areas/DesignApplyArea.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainShell.h"
#include "app/areas/SchemaObjectCommands.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignApply.h"
#include "designers/UTableRebuild.h"
#include "platform/db/DBCommon.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/GuardedPump.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The Stop button is looked at this often while a statement runs: the window repaints well
// within the tenth of a second a user notices.
constexpr qint64 PumpIntervalMs = 10;

const QString ReadyText = QStringLiteral("Ready!");
const QString StoppedText = ApplyStoppedMessage();

// The small window with the Stop button an apply shows once it takes a while.
class TApplyStopWindow : public QWidget {
public:
    explicit TApplyStopWindow(QWidget* owner)
        : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
          btnStop(new QPushButton(QStringLiteral("Stop"))) {
        setObjectName(QStringLiteral("frmApplyDesign"));
        setWindowTitle(QStringLiteral("Apply"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        btnStop->setObjectName(QStringLiteral("btnStop"));
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Applying the design...")), 1);
        layout->addWidget(btnStop);
    }
    // Shows the window over the middle of its owner (a window manager might not place it).
    void ShowCentred() {
        adjustSize();
        Centre();
        show();
        // The frame is known once the window shows.
        Centre();
    }
    void Centre() {
        QRect placed = frameGeometry();
        placed.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(placed.topLeft());
    }
    QPushButton* btnStop;
};

// The table or view the design was read from, as it exists (empty when none is selected).
TObjectName SelectedObject(TQNSQLiteDatabase& database) {
    const QString text = HasGlobalData() ? GlobalData().CurrentItemName() : QString();
    if (text.isEmpty())
        return {};
    TObjectName name = ResolveSchemaObject(database, TObjectName::FromText(text));
    if (name.IsEmpty())
        name = ResolveSchemaObject(database, TObjectName(text));
    return name;
}

TDesignPageState PageState(IMainShell& shell) {
    return shell.Links().Design->DesignPageState();
}

// The design's grids are off their data while the apply works, and back at the end in every
// case.
struct TDetachedGrids {
    using TAttach = void (IDesignPages::*)(bool attach);
    TDetachedGrids(IDesignPages& design, TAttach attach) : Design(design), Attach(attach) {
        (Design.*Attach)(false);
    }
    ~TDetachedGrids() {
        try {
            (Design.*Attach)(true);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
    IDesignPages& Design;
    TAttach Attach;
};

} // namespace

// One apply's run like a batch: deferred work and timers wait, the hourglass shows, the Stop
// window's button is pumped and stops the statement when pressed. Some statements of a rebuild
// run long without calling the progress event (dropping the old table and its indexes, the
// sort of a new index, the commit): each step of the connection runs on the run's worker
// thread while this thread waits for it, pumping, so the window keeps painting. Only one thread
// uses the connection at a time: the worker while it steps, this thread otherwise.
class TDesignApplyArea::TRun {
public:
    TRun(TDesignApplyArea& area, TQNSQLiteDatabase& database, bool& stopped)
        : FArea(area), FDatabase(database), FStopped(stopped), FBusy(area.FShell),
          FWindow(new TApplyStopWindow(&area.FShell.Window())), FSaved(database.OnProgress),
          FSavedRunner(database.StepRunner), FSavedReadsAway(database.StepReadsAway) {
        FArea.FApplying = true;
        FArea.FStopWindow = FWindow;
        // The progress event stops the running statement and any that follows. The engine's
        // interrupt would outlive the apply: it holds until no statement of the connection is
        // active, and a grid may keep one open.
        connect(FWindow->btnStop, &QPushButton::clicked, FWindow,
                [this] { FStopRequested = true; });
        FDatabase.OnProgress = [this](QObject*, bool& go) { Progress(go); };
        FDatabase.StepRunner = [this](const std::function<int()>& step) { return Away(step); };
        // Reads step here (their progress event pumps), writes and long reads on the worker.
        FDatabase.StepReadsAway = false;
        FElapsed.start();
        FSinceLastPump.start();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TRun() {
        EndWorker();
        if (FStopRequested)
            FStopped = true;
        FDatabase.OnProgress = FSaved;
        FDatabase.StepRunner = FSavedRunner;
        FDatabase.StepReadsAway = FSavedReadsAway;
        QApplication::restoreOverrideCursor();
        delete FWindow;
        FArea.FApplying = false;
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

private:
    void Pump() {
        if (!FWindow->isVisible() && FElapsed.elapsed() >= FArea.FStopWindowDelayMs)
            FWindow->ShowCentred();
        // A repaint asked for by a timer that fires in one turn is delivered in the next: two
        // turns paint what is due now rather than a pump later.
        FArea.FShell.ProcessMessages(FWindow->btnStop);
        FArea.FShell.ProcessMessages(FWindow->btnStop);
        FSinceLastPump.restart();
        if (FStopRequested)
            FStopped = true;
    }
    // Called on the worker while a step runs there: it only answers whether to go on.
    void Progress(bool& go) {
        if (QThread::currentThread() == FArea.thread() &&
            FSinceLastPump.elapsed() >= PumpIntervalMs)
            Pump();
        if (FStopRequested)
            go = false;
    }
    int Away(const std::function<int()>& step) {
        std::unique_lock lock(FStepMutex);
        if (!FWorker.joinable())
            FWorker = std::thread([this] { Work(); });
        FStep = &step;
        FStepDone = false;
        FStepReady.notify_all();
        // Many short steps with this thread's work between them (metadata reads, building the
        // next statement) add up: the window gets its turn whenever one is due, not only
        // while a long step runs. The step is away meanwhile, so the connection refuses any
        // use from a paint.
        if (FSinceLastPump.elapsed() >= PumpIntervalMs) {
            lock.unlock();
            Pump();
            lock.lock();
        }
        while (!FStepReady.wait_for(lock, std::chrono::milliseconds(PumpIntervalMs),
                                    [this] { return FStepDone; })) {
            lock.unlock();
            Pump();
            lock.lock();
        }
        if (FStopRequested)
            FStopped = true;
        return FStepResult;
    }
    // The worker: one thread for the whole apply runs the steps handed to it, in turn.
    void Work() {
        std::unique_lock lock(FStepMutex);
        for (;;) {
            FStepReady.wait(lock, [this] { return FStep || FQuit; });
            if (FQuit)
                return;
            const std::function<int()>* step = std::exchange(FStep, nullptr);
            lock.unlock();
            const int rc = (*step)();
            lock.lock();
            FStepResult = rc;
            FStepDone = true;
            FStepReady.notify_all();
        }
    }
    void EndWorker() {
        {
            const std::lock_guard lock(FStepMutex);
            FQuit = true;
        }
        FStepReady.notify_all();
        if (FWorker.joinable())
            FWorker.join();
    }

    TDesignApplyArea& FArea;
    TQNSQLiteDatabase& FDatabase;
    bool& FStopped;
    // Set by the Stop button, read by the worker.
    std::atomic<bool> FStopRequested = false;
    TBusyScope FBusy;
    TApplyStopWindow* FWindow;
    TProgressEvent FSaved;
    std::function<int(const std::function<int()>&)> FSavedRunner;
    bool FSavedReadsAway;
    QElapsedTimer FElapsed;
    QElapsedTimer FSinceLastPump;
    // The step handed to the worker and its result, under FStepMutex.
    std::mutex FStepMutex;
    std::condition_variable FStepReady;
    const std::function<int()>* FStep = nullptr;
    int FStepResult = 0;
    bool FStepDone = false;
    bool FQuit = false;
    std::thread FWorker;
};

// What the table apply asks of the window: the status line, the lost-rows question and Stop.
class TDesignApplyArea::TApplyHost : public ITableApplyHost {
public:
    TApplyHost(TDesignApplyArea& area, const bool& stopped) : FArea(area), FStopped(stopped) {}
    void Status(const QString& text) override { FArea.Status(text); }
    bool KeepRowCounts(qint64 before, qint64 after) override {
        return FArea.AskKeepRowCounts(before, after);
    }
    bool StopRequested() override { return FStopped; }

private:
    TDesignApplyArea& FArea;
    const bool& FStopped;
};

TDesignApplyArea::TDesignApplyArea(IMainShell& shell)
    : FShell(shell), FTableApply(std::make_unique<TTableDesignApply>()) {}

TDesignApplyArea::~TDesignApplyArea() = default;

void TDesignApplyArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    // The table apply's comparison is made ready once the window shows, as the design tables.
    FShell.RunAfterFirstPaint(this, [this] {
        try {
            FTableApply->Prepare();
        } catch (...) {
            // The first apply tries again.
        }
    });
    TMainActions& actions = FShell.Actions();
    ConnectCommand(actions[acApplyTableDesign], this, [this] { acApplyTableDesignExecute(); });
    ConnectCommand(actions[acCancelTableDesign], this, [this] { acCancelTableDesignExecute(); });
    ConnectCommand(actions[acApplyViewDesign], this, [this] { acApplyViewDesignExecute(); });
    ConnectCommand(actions[acCancelViewDesign], this, [this] { acCancelViewDesignExecute(); });
    ConnectCommand(actions[acApplyVirtualTableDesign], this,
                   [this] { acApplyVirtualTableDesignExecute(); });
    ConnectCommand(actions[acCancelVirtualTableDesign], this,
                   [this] { acCancelVirtualTableDesignExecute(); });
    // The Design menu's Apply and Cancel act on the design the page shows.
    for (TActionId entry : {acDesignApply, acDesignCancel})
        ConnectCommand(actions[entry], this, [this, entry] { FShell.Actions().RunTarget(entry); });
}

void TDesignApplyArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id :
         {acApplyTableDesign, acCancelTableDesign, acApplyViewDesign, acCancelViewDesign,
          acApplyVirtualTableDesign, acCancelVirtualTableDesign, acDesignApply, acDesignCancel})
        disconnect(actions[id], nullptr, this, nullptr);
}

QWidget* TDesignApplyArea::StopWindow() const {
    return FStopWindow;
}

TQNSQLiteDatabase* TDesignApplyArea::CurrentDatabase() const {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    return database && database->Connected() ? database : nullptr;
}

void TDesignApplyArea::Status(const QString& text) {
    FShell.SetStatusOnNextPaint(text);
}

void TDesignApplyArea::ConfirmRowCounts(qint64 before, qint64 after) {
    if (before != after && !AskKeepRowCounts(before, after))
        throw Exception(RolledBackMessage());
}

bool TDesignApplyArea::AskKeepRowCounts(qint64 before, qint64 after) {
    TModalResult answer = mrNo;
    {
        // The question waits inside the open savepoint: only its box answers meanwhile.
        const TPumpGuard guard(nullptr);
        // Rows would be lost: Enter keeps them.
        answer = FShell.Prompter().MessageDlg(LostRowsQuestion(before, after), mtWarning,
                                              mbYes | mbNo, mbNo);
    }
    return answer == mrYes;
}

void TDesignApplyArea::Finish(const QString& alias, const QStringList& itemNames) {
    for (const QString& name : itemNames)
        if (!name.isEmpty())
            ColumnsCache().SetColumns(alias, name, nullptr);
    try {
        FShell.Links().QueryBuilder->RefreshBuilder();
        FShell.Links().Selection->SchemaChanged();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    FShell.AsyncUpdateControls();
}

// --- the table ---

void TDesignApplyArea::acApplyTableDesignExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!dm || !database || !dm->FTableDesignModified || FApplying)
        return;
    const TDesignPageState page = PageState(FShell);
    const TTableDesignFlags flags{dm->FTableDesignModified, dm->FFieldsModified,
                                  dm->FIndexesModified, dm->FTableTriggersModified};
    TBaseTableInfo* const info = HasGlobalData() ? GlobalData().CurrentTableInfo() : nullptr;
    const QString alias = database->AliasName();
    const QString selectedName = HasGlobalData() ? GlobalData().CurrentItemName() : QString();

    std::exception_ptr failure;
    bool released = false;
    bool designCurrent = false;
    bool stopped = false;
    TObjectName target;
    {
        const TDetachedGrids grids(*FShell.Links().Design, &IDesignPages::AttachTableDesignGrids);
        try {
            const TObjectName current =
                page.CreatingTable ? TObjectName() : SelectedObject(*database);
            target = TargetTableName(page.TableName, page.TemporaryTable, current);
            TRun run(*this, *database, stopped);
            TApplyHost host(*this, stopped);
            const TTableDesign design{page.TableName, page.TemporaryTable, page.CreatingTable,
                                      flags};
            const TTableDesignApply::TOutcome outcome =
                FTableApply->Apply(*dm, *database, design, current, info, host);
            released = outcome.Applied;
            designCurrent = outcome.DesignCurrent && !page.CreatingTable;
            if (!outcome.Refusal.isEmpty())
                FShell.Prompter().MessageDlg(outcome.Refusal, mtError, mbOK);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A stop ends in the interruption's error; the status says what happened instead. A stop
    // pressed after the last statement changes nothing.
    stopped = stopped && failure;
    if (stopped)
        failure = nullptr;
    if (released) {
        dm->FTableDesignModified = false;
        dm->FFieldsModified = false;
        dm->FIndexesModified = false;
        dm->FTableTriggersModified = false;
        // The refresh does not pump: its status is painted before it starts.
        FShell.SetStatus(QStringLiteral("Refresh database"));
        // After a rename alone the design tables already show the table as it now is; a
        // refresh that waits for later reads it again.
        IDesignPages& pages = *FShell.Links().Design;
        if (designCurrent)
            pages.KeepTableDesign(alias, TreeItemName(target));
        try {
            FShell.Links().Selection->RefreshCurrentDatabase(alias, TreeItemName(target));
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        pages.KeepTableDesign(QString(), QString());

        // The table exists now, whether or not the refresh showed it: a second Apply must not
        // create it again.
        if (page.CreatingTable)
            FShell.Links().Design->EndCreatingTable();
    }
    Status(stopped ? StoppedText : ReadyText);
    if (failure)
        HandleApplicationException(failure);
    Finish(alias, {selectedName, target.IsEmpty() ? QString() : TreeItemName(target)});
}

void TDesignApplyArea::acCancelTableDesignExecute() {
    FShell.Links().Design->EndCreatingTable();
    FShell.ForceRefreshAll();
}

// --- the view ---

void TDesignApplyArea::acApplyViewDesignExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!dm || !database || !dm->FViewDesignModified || FApplying)
        return;
    const TDesignPageState page = PageState(FShell);
    const QString alias = database->AliasName();
    std::exception_ptr failure;
    bool stopped = false;
    TObjectName target;
    {
        const TDetachedGrids grids(*FShell.Links().Design, &IDesignPages::AttachViewDesignGrids);
        try {
            const TObjectName current =
                page.CreatingView ? TObjectName() : SelectedObject(*database);
            target = TargetTableName(page.ViewName, page.TemporaryView, current);
            TRun run(*this, *database, stopped);
            TApplySavepoint savepoint(*database);
            try {
                dm->CreateView(page.ViewName, page.ViewSQL, page.CreatingView, page.TemporaryView);
                savepoint.Release();
                dm->FViewDesignModified = false;
            } catch (...) {
                savepoint.Undo();
                throw;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    EndObjectApply(failure, stopped, alias, target,
                   page.CreatingView ? &IDesignPages::EndCreatingView : nullptr);
}

void TDesignApplyArea::EndObjectApply(std::exception_ptr failure, bool stopped,
                                      const QString& alias, const TObjectName& target,
                                      TEndCreating endCreating) {
    if (failure) {
        try {
            FShell.Links().Selection->RefreshDatabaseInfo();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        Status(stopped ? StoppedText : ReadyText);
        if (!stopped)
            HandleApplicationException(failure);
        FShell.AsyncUpdateControls();
        return;
    }
    try {
        FShell.Links().Selection->RefreshCurrentDatabase(alias, TreeItemName(target));
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    if (endCreating)
        (*FShell.Links().Design.*endCreating)();
    Status(ReadyText);
    FShell.AsyncUpdateControls();
}

void TDesignApplyArea::acCancelViewDesignExecute() {
    FShell.Links().Design->EndCreatingView();
    FShell.ForceRefreshAll();
}

// --- the virtual table ---

void TDesignApplyArea::acApplyVirtualTableDesignExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!dm || !database || !dm->FVirtualTableDesignModified || FApplying)
        return;
    const TDesignPageState page = PageState(FShell);
    const QString alias = database->AliasName();
    const QString arguments = VirtualTableArguments(page.Arguments);
    std::exception_ptr failure;
    bool stopped = false;
    TObjectName target;
    try {
        const TObjectName current =
            page.CreatingVirtualTable ? TObjectName() : SelectedObject(*database);
        target = TargetTableName(page.VirtualTableName, false, current);
        TRun run(*this, *database, stopped);
        TApplySavepoint savepoint(*database);
        try {
            if (page.CreatingVirtualTable) {
                Status(QStringLiteral("Creating virtual table"));
                dm->CreateVirtualTable(page.VirtualTableName, page.Module, arguments);
            } else {
                Status(QStringLiteral("Recreating virtual table"));
                if (current.IsEmpty())
                    throw ERebuildRefused(QStringLiteral("No virtual table is selected."));
                const QString refusal = RebuildRefusal(*database, current);
                if (!refusal.isEmpty())
                    throw ERebuildRefused(refusal);
                const qint64 before = CountRows(*database, current);
                dm->RecreateVirtualTable(page.VirtualTableName, page.Module, arguments);
                const TObjectName rebuilt = ResolveSchemaObject(*database, target);
                ConfirmRowCounts(before, rebuilt.IsEmpty() ? 0 : CountRows(*database, rebuilt));
            }
            savepoint.Release();
            dm->FVirtualTableDesignModified = false;
        } catch (...) {
            savepoint.Undo();
            throw;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    EndObjectApply(failure, stopped, alias, target,
                   page.CreatingVirtualTable ? &IDesignPages::EndCreatingVirtualTable : nullptr);
}

void TDesignApplyArea::acCancelVirtualTableDesignExecute() {
    FShell.Links().Design->EndCreatingVirtualTable();
    FShell.ForceRefreshAll();
}
