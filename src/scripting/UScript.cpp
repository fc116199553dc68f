#include "scripting/UScript.h"

#include "platform/db/DataSet.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/MonotonicClock.h"

#include <algorithm>
#include <new>

namespace {
// One script at a time in the process: a second run started from a dialog's modal loop would
// share the connections of the first.
std::atomic<bool> GScriptRunning{false};
} // namespace

TScript::TScript() : FClock(&SystemMonotonicClock()) {}

TScript::~TScript() {
    RestoreConnections();
    ClearCreatedObjects();
}

void TScript::SetClock(const IMonotonicClock* value) {
    FClock = value ? value : &SystemMonotonicClock();
}

bool TScript::InternalRunScript(const QString& Script, QString& ErrorMessage) {
    (void)Script;
    (void)ErrorMessage;
    return false;
}

bool TScript::RunScript(const QString& Script, QString& ErrorMessage) {
    if (GScriptRunning.exchange(true)) {
        ErrorMessage = AlreadyRunningMessage;
        return false;
    }
    // Whatever happens, the connections get their handlers back and what the script
    // created is freed.
    struct TRunEnd {
        TScript* Host;
        ~TRunEnd() {
            Host->RestoreConnections();
            Host->ClearCreatedObjects();
            GScriptRunning.store(false);
        }
    } runEnd{this};

    FLastPoll = FClock->NowNanoseconds();
    bool result = false;
    // Nothing may pass into the caller's event loop, which would end the program.
    try {
        result = InternalRunScript(Script, ErrorMessage);
    } catch (const Exception& E) {
        ErrorMessage = E.message();
    } catch (const std::bad_alloc&) {
        ErrorMessage = QStringLiteral("Out of memory");
    } catch (const std::exception& E) {
        ErrorMessage = QString::fromUtf8(E.what());
    } catch (...) {
        ErrorMessage = QStringLiteral("Unknown error");
    }
    // A stopped run is reported as such even where a lower layer took the interruption for
    // the end of its rows.
    if (StopRequested()) {
        ErrorMessage = StoppedMessage;
        result = false;
    }
    return result;
}

void TScript::AddCreatedObject(QObject* Obj) {
    if (Obj && !IsCreatedObject(Obj))
        FCreatedObjects.emplace_back(Obj);
}

bool TScript::ExtractCreatedObject(QObject* Obj) {
    const auto it = std::find_if(FCreatedObjects.begin(), FCreatedObjects.end(),
                                 [Obj](const auto& owned) { return owned.get() == Obj; });
    if (it == FCreatedObjects.end())
        return false;
    (void)it->release();
    FCreatedObjects.erase(it);
    return true;
}

bool TScript::IsCreatedObject(const QObject* Obj) const {
    return std::any_of(FCreatedObjects.begin(), FCreatedObjects.end(),
                       [Obj](const auto& owned) { return owned.get() == Obj; });
}

void TScript::ClearCreatedObjects() {
    while (!FCreatedObjects.empty()) {
        std::unique_ptr<QObject> newest = std::move(FCreatedObjects.back());
        FCreatedObjects.pop_back();
    }
}

void TScript::Print(const QString& Value) {
    if (FOnPrint)
        FOnPrint(this, Value);
}

void TScript::Print(const QByteArray& Value) {
    Print(QString::fromUtf8(Value));
}

void TScript::Callback(TCallbackItem& Obj) {
    if (!FOnCallback)
        return;
    FOnCallback(this, Obj);
    TQNSQLiteDatabase* database = nullptr;
    TDataSet* dataSet = nullptr;
    if (auto* item = dynamic_cast<TGetDatabaseItem*>(&Obj))
        database = item->Database;
    else if (auto* item = dynamic_cast<TGetCurrentDatabaseItem*>(&Obj))
        database = item->Database;
    else if (auto* item = dynamic_cast<TGetCurrentDataSetItem*>(&Obj))
        dataSet = item->DataSet;
    if (dataSet) {
        FBorrowed.insert(dataSet);
        if (auto* sqlDataSet = dynamic_cast<TQNSQLDataSet*>(dataSet))
            database = dynamic_cast<TQNSQLiteDatabase*>(sqlDataSet->Database());
    }
    if (database) {
        FBorrowed.insert(database);
        WatchConnection(database);
    }
}

void TScript::CheckPoll() {
    // Once asked to stop, the run is on its way out.
    if (StopRequested())
        return;
    const qint64 now = FClock->NowNanoseconds();
    if (now - FLastPoll >= PollIntervalNanoseconds) {
        FLastPoll = now;
        if (FOnPoll)
            FOnPoll(this);
    }
}

void TScript::WatchConnection(TQNSQLiteDatabase* Database) {
    if (!Database)
        return;
    for (const TWatched& watched : FWatched)
        if (watched.Database == Database)
            return;
    FWatched.push_back({Database, Database->OnProgress});
    std::function<void(QObject*, bool&)> previous = Database->OnProgress;
    Database->OnProgress = [this, previous](QObject* Sender, bool& Continue) {
        if (previous)
            previous(Sender, Continue);
        CheckPoll();
        // Ends the running statement with an interruption (the engine's interrupt path).
        if (StopRequested())
            Continue = false;
    };
}

void TScript::RestoreConnections() {
    for (TWatched& watched : FWatched)
        if (watched.Database)
            watched.Database->OnProgress = std::move(watched.Previous);
    FWatched.clear();
}
