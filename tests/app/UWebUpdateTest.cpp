// Version numbers, the update server's addresses and digests, and downloads from a local https
// server: what counts as a complete body, which redirects are followed, which certificates
// are refused, and that an abort ends a download as failed.

#include <gtest/gtest.h>

#include "LocalHttpsServer.h"
#include "app/UWebUpdate.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

using namespace httpstest;

namespace {

TEST(Versions, CompareByMajorMinorReleaseAndBuild) {
    const struct {
        const char* A;
        const char* B;
        int Sign;
    } cases[] = {
        {"3.5.0.100", "3.5.1.0", -1},
        {"3.5.0.100", "3.5", 1}, // 3.5 is 3.5.0.0
        {"3.5.0.0", "3.5", 0},
        {"3.6.0.0", " 3.6.0.0\r\n", 0}, // blanks and the line break go before parsing
        {"4.0", "3.99.99.99", 1},
        {"3.x.1", "3.0.1", 0}, // a part that is no number is 0
        {"3.0.0", "3.0.0.1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
        const int result = CompareVersions(TVersion::Parse(QLatin1String(c.A)),
                                           TVersion::Parse(QLatin1String(c.B)));
        EXPECT_EQ((result > 0) - (result < 0), c.Sign);
    }
    EXPECT_EQ(TVersion::Parse(QStringLiteral(" 3.6.0.0\r\n")).Text, QStringLiteral("3.6.0.0"));
}

TEST(UpdateAddresses, OnlyHttpsBasesGiveFileAddresses) {
    const struct {
        const char* Base;
        const char* Expected; // empty: refused
    } cases[] = {
        {"https://updates.example.org", "https://updates.example.org/version.txt"},
        {"https://updates.example.org/tavrel/", "https://updates.example.org/tavrel/version.txt"},
        {"https://updates.example.org/tavrel", "https://updates.example.org/tavrel/version.txt"},
        {"HTTPS://updates.example.org:8443", "https://updates.example.org:8443/version.txt"},
        {"http://updates.example.org", ""},
        {"ftp://updates.example.org", ""},
        {"updates.example.org", ""},
        {"https://", ""},
        {"https://user:secret@updates.example.org", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Base);
        const QUrl url = UpdateFileURL(QLatin1String(c.Base), QStringLiteral("version.txt"));
        EXPECT_EQ(url.isValid() ? url.toString() : QString(), QLatin1String(c.Expected));
        QString host, path;
        EXPECT_EQ(ParseURL(QLatin1String(c.Base), host, path), *c.Expected != 0);
    }
}

TEST(UpdateDigests, TheFirstWordWhenItIsASha256Digest) {
    const QByteArray digest(64, 'a');
    const struct {
        QByteArray Text;
        QByteArray Expected;
    } cases[] = {
        {digest.toUpper() + "  KestraneSetup.tar.gz\n", digest},
        {digest + "\n", digest},
        {"  " + digest + " *KestraneSetup.tar.gz", digest},
        {QByteArray(63, 'a') + "  KestraneSetup.tar.gz", {}},
        {QByteArray(63, 'a') + "g", {}},
        {QByteArray(32, 'a') + "  md5 digest", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(ParseDigest(c.Text), c.Expected);
    }
}

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listening());
        server.Trust();
    }
    // Runs the download to its end; whether it succeeded.
    bool Fetch(const QString& url, QByteArray& body, qint64 limit = SmallFileLimit) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        std::optional<bool> result;
        TDownload* download = DownloadFileToStream(
            manager, QUrl(url), buffer, limit, [&result](bool ok) { result = ok; }, nullptr);
        EXPECT_TRUE(testsupport::waitFor([&result] { return result.has_value(); }));
        delete download;
        body = buffer.data();
        return result.value_or(false);
    }

    TLocalHttpsServer server;
    QNetworkAccessManager manager;
};

TEST_F(Downloads, CompleteBodiesSucceedAndIncompleteOnesFail) {
    const QByteArray version = " 3.6.0.0\r\n";
    const QByteArray large(2000, 'x');
    const struct {
        const char* Name;
        TAnswer Answer;
        bool Succeeds;
    } cases[] = {
        {"with a length", {200, version, TBodyMode::Length}, true},
        {"chunked", {200, version, TBodyMode::Chunked}, true},
        {"without a length", {200, version, TBodyMode::NoLength}, true},
        {"empty", {200, "", TBodyMode::Length}, true},
        {"shorter than its length", {200, version, TBodyMode::Truncated}, false},
        {"not found", {404, version, TBodyMode::Length}, false},
        {"server error", {500, version, TBodyMode::Length}, false},
        {"no content", {204, "", TBodyMode::Length}, false},
        {"over the limit, with a length", {200, large, TBodyMode::Length}, false},
        {"over the limit, chunked", {200, large, TBodyMode::Chunked}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.Set("/file", c.Answer);
        QByteArray body;
        EXPECT_EQ(Fetch(server.Base(QStringLiteral("/file")), body), c.Succeeds);
        if (c.Succeeds)
            EXPECT_EQ(body, c.Answer.Body);
    }
}

TEST_F(Downloads, AskTheServerItselfAsABrowser) {
    server.Set("/version.txt", {200, "3.6"});
    QByteArray body;
    ASSERT_TRUE(Fetch(server.Base(QStringLiteral("/version.txt")), body));
    ASSERT_EQ(server.Requests().size(), 1);
    const auto& headers = server.Requests().first().Headers;
    EXPECT_EQ(headers.value("user-agent"), "Mozilla/5.0");
    EXPECT_EQ(headers.value("cache-control"), "no-cache");
}

TEST_F(Downloads, RedirectsOnlyToHttpsOnTheSameHost) {
    const QByteArray port =
        QByteArray::number(server.Base().section(':', 2).section('/', 0, 0).toInt());
    server.Set("/target", {200, "3.6"});
    const struct {
        const char* Name;
        QByteArray Location;
        bool Succeeds;
    } cases[] = {
        {"same host, relative", "/target", true},
        {"same host, absolute", "https://127.0.0.1:" + port + "/target", true},
        {"plain http", "http://127.0.0.1:" + port + "/target", false},
        {"another host", "https://localhost:" + port + "/target", false},
        {"another port", "https://127.0.0.1:1/target", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        server.Set("/moved", {302, "", TBodyMode::Length, c.Location});
        const qsizetype before = server.Requests().size();
        QByteArray body;
        EXPECT_EQ(Fetch(server.Base(QStringLiteral("/moved")), body), c.Succeeds);
        // A refused redirect is never asked for.
        EXPECT_EQ(server.Requests().size() - before, c.Succeeds ? 2 : 1);
        EXPECT_EQ(body, c.Succeeds ? QByteArray("3.6") : QByteArray());
    }
}

TEST_F(Downloads, PlainHttpAndUntrustedCertificatesAreRefused) {
    server.Set("/version.txt", {200, "3.6"});
    QByteArray body;
    QString http = server.Base(QStringLiteral("/version.txt"));
    http.replace(QStringLiteral("https:"), QStringLiteral("http:"));
    EXPECT_FALSE(Fetch(http, body));
    EXPECT_TRUE(server.Requests().isEmpty());

    TLocalHttpsServer untrusted;
    untrusted.Set("/version.txt", {200, "3.6"});
    EXPECT_FALSE(Fetch(untrusted.Base(QStringLiteral("/version.txt")), body));
    EXPECT_TRUE(untrusted.Requests().isEmpty());

    std::optional<QString> text;
    DownloadAsString(
        manager, QUrl(untrusted.Base(QStringLiteral("/version.txt"))),
        [&text](const QString& value) { text = value; }, &manager);
    ASSERT_TRUE(testsupport::waitFor([&text] { return text.has_value(); }));
    EXPECT_TRUE(text->isEmpty());
}

TEST_F(Downloads, AnAbortEndsTheDownloadAsFailed) {
    server.Set("/setup", {200, QByteArray(200000, 's'), TBodyMode::Stall});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::optional<bool> result;
    TDownload download(manager);
    QObject::connect(&download, &TDownload::Finished, [&result](bool ok) { result = ok; });
    download.Start(QUrl(server.Base(QStringLiteral("/setup"))), buffer, SetupFileLimit);
    ASSERT_TRUE(testsupport::waitFor([&] { return download.TotalRead() > 0; }));
    EXPECT_EQ(download.ContentLength(), 200000);
    download.Abort();
    ASSERT_TRUE(testsupport::waitFor([&result] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(download.Aborted());
    EXPECT_FALSE(download.Running());
}

TEST(UpdateFiles, ARenameNeverReplacesAFile) {
    testsupport::TempDir dir;
    auto write = [](const QString& name, const QByteArray& data) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write(dir.file(QStringLiteral("KestraneSetup.tar.gz")), "old");
    write(dir.file(QStringLiteral("part1")), "new 1");
    write(dir.file(QStringLiteral("part2")), "new 2");
    EXPECT_EQ(RenameToFreeName(dir.file(QStringLiteral("part1")), dir.path(),
                               QStringLiteral("KestraneSetup.tar.gz")),
              dir.file(QStringLiteral("KestraneSetup (1).tar.gz")));
    EXPECT_EQ(RenameToFreeName(dir.file(QStringLiteral("part2")), dir.path(),
                               QStringLiteral("KestraneSetup.tar.gz")),
              dir.file(QStringLiteral("KestraneSetup (2).tar.gz")));
    auto read = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(read(dir.file(QStringLiteral("KestraneSetup.tar.gz"))), "old");
    EXPECT_EQ(read(dir.file(QStringLiteral("KestraneSetup (1).tar.gz"))), "new 1");
    EXPECT_EQ(read(dir.file(QStringLiteral("KestraneSetup (2).tar.gz"))), "new 2");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

} // namespace
