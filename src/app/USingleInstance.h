#pragma once

// One instance only: a later start hands its command line to the instance already running and
// ends before it makes any window.
//
// The running instance holds a lock file and listens on a local socket, both in the user's
// runtime folder and named after the executable; the socket is the user's alone and every peer
// must be a process of the same user. A hand-over is one message: the argument count (0 to
// 10, 32-bit little-endian), then each argument as its length in UTF-16 units (at most 300,
// 16-bit) and the units; 6028 bytes at most. Anything else is dropped unanswered. The running
// instance queues the list, answers with one byte and brings itself to the front.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Who is told of hand-overs: a command line was queued (the main window takes the queue while
// it is idle), a hand-over was answered (the main window comes to the front).
class IHandOverListener {
public:
    virtual void ArgumentsQueued() {}
    virtual void HandedOver() {}
    // The listener that is told nothing (until a window listens, and after it has gone).
    static IHandOverListener& Nobody();

protected:
    ~IHandOverListener() = default;
};

// The command lines handed over by later instances, oldest first; the main window takes them
// while it is idle.
class TInstParams {
public:
    bool IsEmpty() const { return FItems.empty(); }
    int Count() const { return int(FItems.size()); }
    void Push(const QStringList& arguments);
    QStringList TakeFirst();

    // Told after each Push.
    void Listen(IHandOverListener& listener) { FListener = &listener; }

private:
    std::deque<QStringList> FItems;
    IHandOverListener* FListener = &IHandOverListener::Nobody();
};

namespace handover {

inline constexpr int MaxArguments = 10;
inline constexpr int MaxArgumentLength = 300; // UTF-16 units
inline constexpr int MaxMessageSize = 6028;   // bytes
inline constexpr int DefaultTimeoutMs = 10000;
inline constexpr char Acknowledge = 1;

// The message of a command line: arguments beyond ten are dropped, longer ones cut to 300
// units.
QByteArray EncodeArguments(const QStringList& arguments);

enum class TDecodeResult { Incomplete, Complete, Malformed };
// Reads one message from the bytes received so far. Malformed: a count outside 0..10, a
// length above 300, bytes after the message or more than 6028 bytes.
TDecodeResult DecodeArguments(const QByteArray& bytes, QStringList& arguments);

// Arguments that name an existing file, relative to this process's folder, become absolute
// canonical paths: the running instance works in another folder.
QStringList AbsoluteArguments(const QStringList& arguments);

} // namespace handover

// The single-instance keeper.
class TSingleInstance : public QObject {
public:
    // The lock and the socket are <folder>/<name>.lock and <folder>/<name>; by default the
    // user's runtime folder and the executable's file name.
    TSingleInstance(TInstParams& params, QString folder = QString(), QString name = QString());
    ~TSingleInstance() override;

    // The start of an instance. True: the arguments went to the running instance and this
    // process should end now. False: this process goes on; it is the keeper when IsFirst().
    // A running instance that does not answer within the timeout leaves this one on its own.
    bool Start(const QStringList& arguments, int timeoutMs = handover::DefaultTimeoutMs);
    bool IsFirst() const { return FServer != nullptr; }
    QString SocketName() const { return FSocketName; }

    // Told after a hand-over was queued and answered.
    void Listen(IHandOverListener& listener) { FListener = &listener; }

private:
    bool BecomeFirst();
    bool HandOver(const QStringList& arguments, int timeoutMs);
    void NewConnection();
    void ReadClient(QLocalSocket* socket);

    TInstParams& FParams;
    QString FSocketName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    IHandOverListener* FListener = &IHandOverListener::Nobody();
};

// Whether the peer of a connected local socket runs as this process's user.
bool PeerIsSameUser(qintptr socketDescriptor);
