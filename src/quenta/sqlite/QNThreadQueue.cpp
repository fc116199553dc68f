#include "quenta/sqlite/QNThreadQueue.h"

#include "quenta/core/QNTuning.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>

// --- TThreadTask -------------------------------------------------------------------------

void TThreadTask::DoOnTerminate() {
    if (!FOnTerminate)
        return;
    try {
        FOnTerminate(this);
    } catch (...) {
        // A failing completion must not keep the other finished tasks from being delivered.
    }
}

// --- TTaskList ---------------------------------------------------------------------------

TTaskList::TTaskList() : FList(false) {}

TTaskList::~TTaskList() {
    std::lock_guard lock(FCriticalSection);
    TThreadTask* task = nullptr;
    while (FList.PopFront(task))
        delete task;
}

void TTaskList::Add(std::unique_ptr<TThreadTask> Task, bool HighPriority) {
    std::lock_guard lock(FCriticalSection);
    if (HighPriority)
        FList.PushFront(Task.get());
    else
        FList.PushBack(Task.get());
    Task.release();
}

std::unique_ptr<TThreadTask> TTaskList::Get() {
    std::lock_guard lock(FCriticalSection);
    TThreadTask* task = nullptr;
    FList.ExtractFront(task);
    return std::unique_ptr<TThreadTask>(task);
}

int TTaskList::GetCount() const {
    std::lock_guard lock(FCriticalSection);
    return FList.Count();
}

bool TTaskList::IsEmpty() const {
    std::lock_guard lock(FCriticalSection);
    return FList.IsEmpty();
}

// --- TThreadQueue ------------------------------------------------------------------------

TThreadQueue::TThreadQueue() : FNotify(std::make_unique<QObject>()) {}

TThreadQueue::~TThreadQueue() {
    TerminateAndWait();
    // Queued announcements to FNotify die with it; the task lists free what they hold.
    FNotify.reset();
}

void TThreadQueue::Start() {
    if (!FThread.joinable() && !Terminated())
        FThread = std::thread([this] { Execute(); });
}

void TThreadQueue::AddTask(std::unique_ptr<TThreadTask> Task, bool HighPriority) {
    Start();
    Task->FQueue = this;
    Task->FQuotes = &Quotes();
    Task->FTuning = &DataTuning();
    FNewTasks.Add(std::move(Task), HighPriority);
    {
        std::lock_guard lock(FEventLock);
        FWakeUp = true;
    }
    FEventSignal.notify_all();
}

void TThreadQueue::Terminate() {
    {
        std::lock_guard lock(FEventLock);
        FTerminated = true;
        FWakeUp = true;
    }
    FEventSignal.notify_all();
}

bool TThreadQueue::WaitForTerminate(int Milliseconds) {
    std::unique_lock lock(FEventLock);
    return FEventSignal.wait_for(lock, std::chrono::milliseconds(Milliseconds),
                                 [this] { return FTerminated.load(); });
}

int TThreadQueue::GetActiveTasks() const {
    return FNewTasks.GetCount() + FFinishedTasks.GetCount();
}

void TThreadQueue::TerminateAndWait() {
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

void TThreadQueue::Execute() {
    Initialize();
    while (!Terminated()) {
        {
            std::unique_lock lock(FEventLock);
            FEventSignal.wait(lock, [this] { return FWakeUp; });
            FWakeUp = false;
        }
        while (!Terminated()) {
            std::unique_ptr<TThreadTask> task = FNewTasks.Get();
            if (!task)
                break;
            try {
                const TQuotesPin quotes(*task->FQuotes);
                const TDataTuningPin tuning(*task->FTuning);
                task->Execute();
            } catch (...) {
                // A failing task ends without a result; the worker goes on with the others.
            }
            FFinishedTasks.Add(std::move(task), false);
            PostFinished();
        }
    }
    Finalize();
}

void TThreadQueue::PostFinished() {
    // FNotify outlives the thread (the destructor joins first), so it is valid here.
    QMetaObject::invokeMethod(
        FNotify.get(), [this] { DeliverFinished(); }, Qt::QueuedConnection);
}

void TThreadQueue::DeliverFinished() {
    // A completion may close the connection and so destroy this worker: stop then.
    QPointer<QObject> alive(FNotify.get());
    while (alive) {
        std::unique_ptr<TThreadTask> task = FFinishedTasks.Get();
        if (!task)
            break;
        task->DoOnTerminate();
    }
}

// --- TThreadPool -------------------------------------------------------------------------

TThreadPool::~TThreadPool() {
    // All workers stop together; each destructor then only waits for its own.
    for (auto& queue : FThreads)
        queue->Terminate();
    FThreads.clear();
}

void TThreadPool::AddQueue(std::unique_ptr<TThreadQueue> Queue) {
    FThreads.push_back(std::move(Queue));
}

void TThreadPool::AddTask(std::unique_ptr<TThreadTask> Task, bool HighPriority) {
    if (FThreads.empty())
        return; // freed here: no worker will ever run it
    if (FCurrent >= int(FThreads.size()))
        FCurrent = 0;
    FThreads[FCurrent]->AddTask(std::move(Task), HighPriority);
    FCurrent = (FCurrent + 1) % int(FThreads.size());
}

int TThreadPool::GetActiveTasks() const {
    int count = 0;
    for (const auto& queue : FThreads)
        count += queue->GetActiveTasks();
    return count;
}
