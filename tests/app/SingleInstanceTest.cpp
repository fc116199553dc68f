#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QtEndian>

#include "app/USingleInstance.h"
#include "support/TestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using handover::TDecodeResult;

QByteArray Int32(qint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Argument(const QString& text, int length = -1) {
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(quint16(length < 0 ? text.size() : length), bytes.data());
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

TEST(HandOverMessage, ArgumentsRoundTripWithinTheLimits) {
    const QStringList arguments = {QStringLiteral("/tmp/a b.db"), QStringLiteral("Grüße"),
                                   QString()};
    QStringList back;
    EXPECT_EQ(handover::DecodeArguments(handover::EncodeArguments(arguments), back),
              TDecodeResult::Complete);
    EXPECT_EQ(back, arguments);

    // Eleven arguments: the eleventh is dropped; 301 units are cut to 300.
    QStringList many;
    for (int i = 0; i < 11; ++i)
        many << QString::number(i);
    many[0] = QString(301, QLatin1Char('x'));
    const QByteArray message = handover::EncodeArguments(many);
    EXPECT_LE(message.size(), handover::MaxMessageSize);
    ASSERT_EQ(handover::DecodeArguments(message, back), TDecodeResult::Complete);
    EXPECT_EQ(back.size(), 10);
    EXPECT_EQ(back[0].size(), 300);
    EXPECT_EQ(back[9], QStringLiteral("9"));
    // The largest message fits.
    EXPECT_LE(handover::EncodeArguments(QStringList(10, QString(400, QLatin1Char('y')))).size(),
              handover::MaxMessageSize);
}

TEST(HandOverMessage, MalformedAndIncompleteMessages) {
    struct Case {
        const char* name;
        QByteArray bytes;
        TDecodeResult result;
    };
    const QByteArray one = Int32(1) + Argument(QStringLiteral("abc"));
    const QList<Case> cases = {
        {"empty", QByteArray(), TDecodeResult::Incomplete},
        {"half a count", Int32(1).left(2), TDecodeResult::Incomplete},
        {"count 11", Int32(11), TDecodeResult::Malformed},
        {"negative count", Int32(-1), TDecodeResult::Malformed},
        {"301 units", Int32(1) + Argument(QString(301, QLatin1Char('a'))),
         TDecodeResult::Malformed},
        {"truncated argument", one.left(one.size() - 1), TDecodeResult::Incomplete},
        {"missing argument", Int32(2) + Argument(QStringLiteral("abc")), TDecodeResult::Incomplete},
        {"bytes after the message", one + "x", TDecodeResult::Malformed},
        {"1 MB", Int32(1) + QByteArray(1 << 20, 'z'), TDecodeResult::Malformed},
        {"zero arguments", Int32(0), TDecodeResult::Complete},
        {"one argument", one, TDecodeResult::Complete},
    };
    for (const Case& c : cases) {
        QStringList arguments{QStringLiteral("stale")};
        EXPECT_EQ(handover::DecodeArguments(c.bytes, arguments), c.result) << c.name;
        if (c.result != TDecodeResult::Complete) {
            EXPECT_TRUE(arguments.isEmpty()) << c.name;
        }
    }
}

class SingleInstance : public ::testing::Test {
protected:
    // Sends raw bytes and waits for the keeper's answer or for the connection to end.
    QByteArray Send(const QByteArray& bytes, bool closeAfterWriting = false) {
        QLocalSocket socket;
        socket.connectToServer(keeper.SocketName());
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.flush();
        if (closeAfterWriting) {
            socket.disconnectFromServer();
            return QByteArray();
        }
        QByteArray answer;
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                answer += socket.readAll();
                return socket.state() != QLocalSocket::ConnectedState || !answer.isEmpty();
            },
            15000));
        return answer;
    }
    QByteArray Valid(const QString& argument) { return handover::EncodeArguments({argument}); }

    testsupport::TempDir runtime;
    TInstParams params;
    TSingleInstance keeper{params, runtime.path(), QStringLiteral("tavrel")};
};

TEST_F(SingleInstance, TheFirstStartKeepsAndAcknowledgesAfterQueueing) {
    struct THandOvers final : IHandOverListener {
        void HandedOver() override { ++Count; }
        int Count = 0;
    } handOvers;
    keeper.Listen(handOvers);
    ASSERT_FALSE(keeper.Start({}));
    ASSERT_TRUE(keeper.IsFirst());
    EXPECT_EQ(Send(Valid(QStringLiteral("/x/a.db"))), QByteArray(1, handover::Acknowledge));
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.TakeFirst(), QStringList{QStringLiteral("/x/a.db")});
    EXPECT_EQ(handOvers.Count, 1);
    // The socket is the user's alone.
    EXPECT_EQ(QFileInfo(keeper.SocketName()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                   QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST_F(SingleInstance, MalformedHandOversAreDroppedUnanswered) {
    ASSERT_FALSE(keeper.Start({}));
    const QList<std::pair<const char*, QByteArray>> malformed = {
        {"count 11", Int32(11) + Argument(QStringLiteral("a"))},
        {"301 units", Int32(1) + Argument(QString(301, QLatin1Char('a')))},
        {"1 MB", Int32(1) + Argument(QStringLiteral("a")) + QByteArray(1 << 20, 'z')},
    };
    for (const auto& [name, bytes] : malformed) {
        EXPECT_EQ(Send(bytes), QByteArray()) << name;
        // A good message afterwards is the only one queued.
        EXPECT_EQ(Send(Valid(QString::fromLatin1(name))), QByteArray(1, handover::Acknowledge));
        ASSERT_EQ(params.Count(), 1) << name;
        EXPECT_EQ(params.TakeFirst(), QStringList{QString::fromLatin1(name)});
    }
    // Truncated: the writer goes away in the middle of an argument.
    const QByteArray whole = Valid(QStringLiteral("/never/complete.db"));
    Send(whole.left(whole.size() - 3), true);
    EXPECT_EQ(Send(Valid(QStringLiteral("after"))), QByteArray(1, handover::Acknowledge));
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.TakeFirst(), QStringList{QStringLiteral("after")});
}

TEST_F(SingleInstance, ALaterStartWithoutAnAnswerRunsAlone) {
    // Someone holds the lock and accepts connections but never answers.
    QLockFile holder(QDir(runtime.path()).filePath(QStringLiteral("tavrel.lock")));
    ASSERT_TRUE(holder.tryLock(0));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(keeper.SocketName()));
    EXPECT_FALSE(keeper.Start({QStringLiteral("x")}, 600));
    EXPECT_FALSE(keeper.IsFirst());
    EXPECT_TRUE(params.IsEmpty());
}

TEST_F(SingleInstance, ADeadInstancesLockAndSocketAreTakenOver) {
    // The lock of a process that has ended.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QFile lock(QDir(runtime.path()).filePath(QStringLiteral("tavrel.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(
        QStringLiteral("%1\ntest_app\n%2\n").arg(pid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    // Its socket file, left behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(keeper.SocketName());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(keeper.SocketName()));

    ASSERT_FALSE(keeper.Start({}));
    EXPECT_TRUE(keeper.IsFirst());
    EXPECT_EQ(Send(Valid(QStringLiteral("y"))), QByteArray(1, handover::Acknowledge));
}

TEST(AbsoluteArguments, ExistingFilesBecomeCanonicalPaths) {
    testsupport::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("sub")));
    QFile(dir.file(QStringLiteral("a.db"))).open(QIODevice::WriteOnly);
    QFile::link(dir.file(QStringLiteral("a.db")), dir.file(QStringLiteral("link.db")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.file(QStringLiteral("sub")));
    const QStringList result =
        handover::AbsoluteArguments({QStringLiteral("../a.db"), QStringLiteral("../link.db"),
                                     QStringLiteral("missing.db"), QStringLiteral("..")});
    QDir::setCurrent(previous);
    const QString canonical = QFileInfo(dir.file(QStringLiteral("a.db"))).canonicalFilePath();
    EXPECT_EQ(result, QStringList({canonical, canonical, QStringLiteral("missing.db"),
                                   QStringLiteral("..")}));
}

// The program itself as the later instance: it hands a relative path over, resolved in its
// own folder, and ends without making a window.
TEST(SingleInstanceProcesses, ASecondProgramHandsItsFileOverAndEnds) {
    testsupport::TempDir runtime, config, data, home, work;
    QDir().mkpath(config.file(QStringLiteral("Kestrane/Tavrel")));
    QFile ini(config.file(QStringLiteral("Kestrane/Tavrel/3.x.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nSingleInstance=1\n");
    ini.close();
    testsupport::createDatabase(work.file(QStringLiteral("here.db")),
                                QStringLiteral("create table t(a);"));

    TInstParams params;
    TSingleInstance keeper(params, runtime.path(), QStringLiteral("tavrel"));
    ASSERT_FALSE(keeper.Start({}));
    ASSERT_TRUE(keeper.IsFirst());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(work.path());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(TAVREL_EXECUTABLE), {QStringLiteral("here.db")});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_TRUE(
        testsupport::waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.TakeFirst(),
              QStringList{QFileInfo(work.file(QStringLiteral("here.db"))).canonicalFilePath()});
    // It made no settings of its own: it ended before any window existed.
    EXPECT_EQ(QFileInfo(ini.fileName()).size(), qint64(strlen("[Settings]\nSingleInstance=1\n")));
}

} // namespace
