/*
 * Keeps one instance per user. The first start takes the lock file and listens on the local
 * socket. A later start encodes its command line, sends it and waits for the one-byte answer,
 * trying BecomeFirst again on each attempt so that a keeper that ends meanwhile is replaced. The
 * receiving side buffers each connection's bytes in a socket property until DecodeArguments
 * reports a whole message, then queues it in TInstParams and tells the listener. Both sides check
 * that the peer runs as the same user.
 */
#include "app/USingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The buffer of a connection while its message arrives.
const char* const ReceivedProperty = "_tavrel_handover_bytes";

} // namespace

// --- the queue ---

IHandOverListener& IHandOverListener::Nobody() {
    // Its overrides are the base's empty calls; the function-local static lives as long as the
    // program, so pointers to it stay valid.
    struct TNobody final : IHandOverListener {};
    static TNobody nobody;
    return nobody;
}

void TInstParams::Push(const QStringList& arguments) {
    FItems.push_back(arguments);
    // The listener is told after the list is queued, so it can take it at once.
    FListener->ArgumentsQueued();
}

QStringList TInstParams::TakeFirst() {
    if (FItems.empty())
        return {};
    QStringList first = std::move(FItems.front());
    FItems.pop_front();
    return first;
}

// --- the message ---

namespace handover {

QByteArray EncodeArguments(const QStringList& arguments) {
    // Example: twelve arguments send a count of 10, and an argument of 400 units sends its first
    // 300; the count written always matches the arguments that follow.
    const int count = std::min<int>(int(arguments.size()), MaxArguments);
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(count, bytes.data());
    for (int i = 0; i < count; ++i) {
        const QString argument = arguments[i].left(MaxArgumentLength);
        char length[2];
        qToLittleEndian<quint16>(quint16(argument.size()), length);
        bytes.append(length, 2);
        for (const QChar c : argument) {
            char unit[2];
            qToLittleEndian<quint16>(c.unicode(), unit);
            bytes.append(unit, 2);
        }
    }
    return bytes;
}

TDecodeResult DecodeArguments(const QByteArray& bytes, QStringList& arguments) {
    arguments.clear();
    // The size limit is checked first, so a buffer that grew past any possible message is rejected
    // even when its start would decode.
    if (bytes.size() > MaxMessageSize)
        return TDecodeResult::Malformed;
    if (bytes.size() < 4)
        return TDecodeResult::Incomplete;
    const qint32 count = qFromLittleEndian<qint32>(bytes.constData());
    if (count < 0 || count > MaxArguments)
        return TDecodeResult::Malformed;
    qsizetype pos = 4;
    QStringList result;
    for (qint32 i = 0; i < count; ++i) {
        // Running out of bytes before a length or its units means more may still arrive, so this
        // is Incomplete rather than Malformed.
        if (bytes.size() < pos + 2)
            return TDecodeResult::Incomplete;
        const quint16 length = qFromLittleEndian<quint16>(bytes.constData() + pos);
        pos += 2;
        if (length > MaxArgumentLength)
            return TDecodeResult::Malformed;
        if (bytes.size() < pos + 2 * qsizetype(length))
            return TDecodeResult::Incomplete;
        QString argument(length, Qt::Uninitialized);
        for (int u = 0; u < length; ++u)
            argument[u] = QChar(qFromLittleEndian<quint16>(bytes.constData() + pos + 2 * u));
        pos += 2 * qsizetype(length);
        result << argument;
    }
    // Bytes left after the last argument make the whole buffer Malformed, so one connection
    // carries exactly one message.
    if (pos != bytes.size())
        return TDecodeResult::Malformed;
    arguments = result;
    return TDecodeResult::Complete;
}

QStringList AbsoluteArguments(const QStringList& arguments) {
    QStringList result;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        // Only existing files are rewritten; options, folders and missing paths pass as given, and
        // the canonical path has symbolic links resolved.
        const QString canonical = info.isFile() ? info.canonicalFilePath() : QString();
        result << (canonical.isEmpty() ? argument : canonical);
    }
    return result;
}

} // namespace handover

// --- the peer ---

bool PeerIsSameUser(qintptr socketDescriptor) {
    // SO_PEERCRED gives the credentials of the process at the other end; a failed call or a short
    // answer counts as another user.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    return credentials.uid == geteuid();
}

// --- the keeper ---

TSingleInstance::TSingleInstance(TInstParams& params, QString folder, QString name)
    : FParams(params) {
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    FSocketName = QDir(folder).filePath(name);
    FLock = std::make_unique<QLockFile>(FSocketName + QStringLiteral(".lock"));
    // The lock lives as long as the process: a lock older than any start is not stale.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() {
    if (FServer)
        FServer->close();
    FLock->unlock();
}

bool TSingleInstance::Start(const QStringList& arguments, int timeoutMs) {
    // The first instance returns false here, as does a process that holds the lock but could not
    // listen.
    if (BecomeFirst())
        return false;
    return HandOver(handover::AbsoluteArguments(arguments), timeoutMs);
}

bool TSingleInstance::BecomeFirst() {
    // A lock left by a process that is gone is taken over (QLockFile checks the process).
    if (!FLock->tryLock(0))
        return false;
    QLocalServer::removeServer(FSocketName); // the socket of an instance that died
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FSocketName)) {
        delete FServer;
        FServer = nullptr;
        return true; // the lock is ours: this instance goes on alone
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::NewConnection);
    return true;
}

bool TSingleInstance::HandOver(const QStringList& arguments, int timeoutMs) {
    const QByteArray message = handover::EncodeArguments(arguments);
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The first instance may have ended meanwhile: then this one takes over.
        if (BecomeFirst())
            return false;
        QLocalSocket socket;
        socket.connectToServer(FSocketName);
        // Passing at least 1 keeps a spent or unlimited deadline from handing the wait 0 or a
        // negative value, which Qt reads as waiting without limit.
        if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // The first instance holds the lock but does not listen yet.
            QThread::msleep(50);
            continue;
        }
        // A peer of another user ends the hand-over with false, so this process goes on alone.
        if (!PeerIsSameUser(socket.socketDescriptor()))
            return false;
        socket.write(message);
        while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
            socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
        while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
               !deadline.hasExpired())
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        char answer = 0;
        // Only the acknowledge byte counts as delivered; a closed connection, a timeout or any
        // other byte leaves this process running.
        return socket.bytesAvailable() >= 1 && socket.getChar(&answer) &&
               answer == handover::Acknowledge;
    }
    return false;
}

void TSingleInstance::NewConnection() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A message that does not complete in time is dropped.
        QTimer::singleShot(handover::DefaultTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadClient(socket); });
        // Bytes that came with the connection may raise no further readyRead, so they are read
        // now.
        if (socket->bytesAvailable() > 0)
            ReadClient(socket);
    }
}

void TSingleInstance::ReadClient(QLocalSocket* socket) {
    // The property keeps the partial message between readyRead calls, so one connection's bytes
    // never mix with another's.
    QByteArray bytes = socket->property(ReceivedProperty).toByteArray();
    // Never more than one byte past the limit is kept.
    bytes += socket->read(handover::MaxMessageSize + 1 - bytes.size());
    // Example: with 6000 bytes kept, the read asks for at most 29 more, so the buffer stops one
    // byte past the limit and then decodes as Malformed.
    socket->setProperty(ReceivedProperty, bytes);
    QStringList arguments;
    switch (handover::DecodeArguments(bytes, arguments)) {
    case handover::TDecodeResult::Incomplete:
        return;
    case handover::TDecodeResult::Malformed:
        socket->abort();
        return;
    case handover::TDecodeResult::Complete:
        break;
    }
    // The buffer is cleared and readyRead disconnected before queuing, so bytes the peer sends
    // after its message are not read.
    socket->setProperty(ReceivedProperty, QByteArray());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    FParams.Push(arguments);
    socket->putChar(handover::Acknowledge);
    socket->flush();
    socket->disconnectFromServer();
    FListener->HandedOver();
}
