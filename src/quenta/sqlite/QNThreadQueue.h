#pragma once

// Background work for the user-interface thread: tasks run on worker threads and come back
// to the thread that created their worker, where their completion event fires and they are
// freed.
//
// Ownership: a task handed to a worker (or to a pool) belongs to it from then on. A task
// that never completes (dropped by a pool without workers, or still queued when its worker
// is destroyed) is freed without its completion event.

#include "quenta/sqlite/QNDeque.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TThreadQueue;
struct TDataTuning;

class TThreadTask {
public:
    using TNotifyEvent = std::function<void(TThreadTask* Sender)>;

    explicit TThreadTask(TNotifyEvent OnTerminate = {}) : FOnTerminate(std::move(OnTerminate)) {}
    virtual ~TThreadTask() = default;
    TThreadTask(const TThreadTask&) = delete;
    TThreadTask& operator=(const TThreadTask&) = delete;

    // Runs on the worker thread.
    virtual void Execute() {}
    // The completion, on the user-interface thread; an exception it raises is swallowed so the
    // other finished tasks are still delivered.
    void DoOnTerminate();

    // The worker the task was given to.
    TThreadQueue* Queue() const { return FQueue; }

private:
    TNotifyEvent FOnTerminate;
    TThreadQueue* FQueue = nullptr;
    // The quote pair and tuning values in force when the task was queued: it runs with them to
    // the end, whatever the window sets meanwhile.
    const QString* FQuotes = nullptr;
    const TDataTuning* FTuning = nullptr;

    friend class TThreadQueue;
};

// A locked list of tasks shared by a worker and the user-interface thread. Tasks left in it
// when it is destroyed are freed.
class TTaskList {
public:
    TTaskList();
    ~TTaskList();
    TTaskList(const TTaskList&) = delete;
    TTaskList& operator=(const TTaskList&) = delete;

    // A high-priority task goes to the front, any other to the back.
    void Add(std::unique_ptr<TThreadTask> Task, bool HighPriority);
    // The front task, or none when empty.
    std::unique_ptr<TThreadTask> Get();
    int GetCount() const;
    bool IsEmpty() const;

private:
    TObjectDeque<TThreadTask> FList;
    mutable std::mutex FCriticalSection;
};

// One worker thread with its queue of new tasks and its list of finished ones. Create it on
// the user-interface thread (its completions are delivered there) and destroy it there.
class TThreadQueue {
public:
    TThreadQueue();
    // Terminates the thread, waits for it and frees every task still held.
    virtual ~TThreadQueue();
    TThreadQueue(const TThreadQueue&) = delete;
    TThreadQueue& operator=(const TThreadQueue&) = delete;

    // Starts the thread (once; the first task starts it too). Kept out of the constructor so
    // the thread never sees a half-built derived object.
    void Start();
    // Starts the thread if need be: a worker that is never given a task never runs one.
    virtual void AddTask(std::unique_ptr<TThreadTask> Task, bool HighPriority);
    // Asks the thread to end: it finishes the task it runs (long waits inside a task end early,
    // see WaitForTerminate) and takes no other one.
    virtual void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Sleeps up to Milliseconds, waking at once when the worker is terminated; answers whether
    // it is. Tasks wait through this so that closing never waits for them.
    bool WaitForTerminate(int Milliseconds);
    // Tasks queued and finished but not yet delivered.
    int GetActiveTasks() const;

protected:
    // On the worker thread, before the first task and after the last.
    virtual void Initialize() {}
    virtual void Finalize() {}
    // Terminates and joins the thread. A derived destructor calls it first, so that Finalize
    // still runs on a complete object.
    void TerminateAndWait();

private:
    void Execute();
    void PostFinished();
    void DeliverFinished();

    TTaskList FNewTasks;
    TTaskList FFinishedTasks;
    // The wake-up event: manual reset, reset by the worker before it drains the new tasks.
    std::mutex FEventLock;
    std::condition_variable FEventSignal;
    bool FWakeUp = false;
    std::atomic<bool> FTerminated{false};
    // Lives on the creating thread; finished tasks are announced to it by queued calls, which
    // are discarded with it.
    std::unique_ptr<QObject> FNotify;
    std::thread FThread;
};

// Workers that take tasks in turn.
class TThreadPool {
public:
    TThreadPool() = default;
    // Terminates every worker first, then destroys them one by one.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // The pool owns the worker; its thread starts with its first task (a connection's pool is
    // made at every open, and most are never asked anything).
    void AddQueue(std::unique_ptr<TThreadQueue> Queue);
    // To the next worker in turn; without workers the task is freed and never completes.
    void AddTask(std::unique_ptr<TThreadTask> Task, bool HighPriority);
    int GetThreadCount() const { return int(FThreads.size()); }
    int GetActiveTasks() const;
    TThreadQueue* Threads(int Index) const { return FThreads.at(Index).get(); }

private:
    std::vector<std::unique_ptr<TThreadQueue>> FThreads;
    int FCurrent = 0;
};
