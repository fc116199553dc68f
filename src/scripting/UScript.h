#pragma once

// The base of the script hosts. One host lives for one run: the caller sets its events, calls
// RunScript once and frees it. Everything the script created is freed when RunScript returns;
// what it borrowed from the main window (the outputs of the callback items) stays there.
//
// A run can be stopped: Stop (from any thread) makes the host end the script at its next
// check, and SQL running on any connection the script reaches ends through the connection's
// progress event. OnPoll is called at least every 10 ms while a script runs, so the caller can
// keep its window alive and offer a Stop button. Only one script runs at a time in the process.

#include "scripting/UCallbacks.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class IMonotonicClock;
class TQNSQLiteDatabase;

enum TScriptLanguage { slLua, slPascal };

class TScript;
using TPrintEvent = std::function<void(TScript* Sender, const QString& Value)>;
using TCallbackEvent = std::function<void(TScript* Sender, TCallbackItem& Obj)>;
using TPollEvent = std::function<void(TScript* Sender)>;

class TScript {
public:
    TScript();
    virtual ~TScript();
    TScript(const TScript&) = delete;
    TScript& operator=(const TScript&) = delete;

    void SetOnPrint(TPrintEvent value) { FOnPrint = std::move(value); }
    void SetOnCallback(TCallbackEvent value) { FOnCallback = std::move(value); }
    void SetOnPoll(TPollEvent value) { FOnPoll = std::move(value); }
    // The clock the poll interval is measured on (the system's steady clock by default).
    void SetClock(const IMonotonicClock* value);

    // Runs the script; false with the error in ErrorMessage when it failed, was stopped, or
    // another script is running. Never raises.
    bool RunScript(const QString& Script, QString& ErrorMessage);

    // Asks the running script to end; safe from any thread.
    void Stop() { FStopRequested.store(true); }
    bool StopRequested() const { return FStopRequested.load(); }
    // The flag Stop sets, for an engine that reads it on its own between polls.
    const std::atomic<bool>& StopFlag() const { return FStopRequested; }

    // The host owns Obj until the run ends or the script frees it.
    void AddCreatedObject(QObject* Obj);
    // Removes Obj from the created objects without freeing it; true when it was there.
    bool ExtractCreatedObject(QObject* Obj);
    bool IsCreatedObject(const QObject* Obj) const;
    int CreatedObjectCount() const { return int(FCreatedObjects.size()); }
    // Objects handed out by the main window through the callback items.
    bool IsBorrowed(const QObject* Obj) const { return Obj && FBorrowed.contains(Obj); }

    void Print(const QString& Value);
    // UTF-8 text.
    void Print(const QByteArray& Value);
    // Asks the main window; the outputs it hands out are recorded as borrowed and their
    // connections watched.
    void Callback(TCallbackItem& Obj);

    // Calls OnPoll when its interval has passed.
    // The hosts call this often while a script runs.
    void CheckPoll();
    // SQL on the connection polls and ends on Stop while the run lasts; the connection's own
    // progress handler keeps running and is given back when the run ends.
    void WatchConnection(TQNSQLiteDatabase* Database);

    // The interval after which CheckPoll calls OnPoll (below the promised 10 ms).
    static constexpr qint64 PollIntervalNanoseconds = 5'000'000;
    static inline const QString StoppedMessage = QStringLiteral("Script stopped");
    static inline const QString AlreadyRunningMessage =
        QStringLiteral("A script is already running");

protected:
    virtual bool InternalRunScript(const QString& Script, QString& ErrorMessage);

private:
    struct TWatched {
        QPointer<TQNSQLiteDatabase> Database;
        std::function<void(QObject*, bool&)> Previous;
    };
    void RestoreConnections();
    void ClearCreatedObjects();

    TPrintEvent FOnPrint;
    // Freed newest first.
    std::vector<std::unique_ptr<QObject>> FCreatedObjects;
    TCallbackEvent FOnCallback;
    TPollEvent FOnPoll;
    const IMonotonicClock* FClock;
    qint64 FLastPoll = 0;
    std::atomic<bool> FStopRequested{false};
    QSet<const QObject*> FBorrowed;
    std::vector<TWatched> FWatched;
};
