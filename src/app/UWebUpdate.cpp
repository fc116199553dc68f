/*
 * Checks for and fetches update files over https only. TVersion and CompareVersions order dotted
 * versions, ParseURL and UpdateFileURL accept only https addresses without user info, and
 * ParseDigest takes 64 lowercase hex digits from a checksum line. TDownload streams one reply into
 * a caller's device or its own buffer, keeps to a byte limit, same-host redirects and a complete
 * body, and reports through Finished. RenameToFreeName moves a file to the first name not yet
 * taken.
 */
#include "app/UWebUpdate.h"

#include "platform/text/TextEncoding.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

// --- versions ---

TVersion TVersion::Parse(const QString& text) {
    TVersion version;
    version.Text = text.trimmed();
    const QStringList parts = version.Text.split(QLatin1Char('.'));
    int* fields[] = {&version.FMajor, &version.FMinor, &version.FRelease, &version.FBuild};
    // Parts past the fourth are ignored and a part that is not a number counts as 0; example:
    // "2.1.x.7.9" gives 2, 1, 0, 7.
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok);
        *fields[i] = ok ? value : 0;
    }
    return version;
}

int CompareVersions(const TVersion& a, const TVersion& b) {
    // Parts compare from major to build and the first that differs decides, so 1.10 is newer than
    // 1.9.
    for (auto part : {&TVersion::FMajor, &TVersion::FMinor, &TVersion::FRelease, &TVersion::FBuild})
        if (a.*part != b.*part)
            return a.*part < b.*part ? -1 : 1;
    return 0;
}

// --- addresses ---

bool ParseURL(const QString& url, QString& host, QString& path) {
    host.clear();
    path.clear();
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // A scheme other than https, an address without a host, or one carrying a user name or
    // password is refused, and both outputs stay empty.
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) ||
        parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    host = parsed.host();
    path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    return true;
}

QUrl UpdateFileURL(const QString& serverBase, const QString& fileName) {
    QString host, path;
    if (!ParseURL(serverBase, host, path))
        return {};
    QUrl url(serverBase.trimmed(), QUrl::StrictMode);
    QString base = url.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + fileName);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QByteArray ParseDigest(const QByteArray& text) {
    // Only the first word of the line counts, as in a line of digest followed by file name, and it
    // is lowercased before the check.
    const QByteArray word = text.simplified().split(' ').value(0).toLower();
    if (word.size() != 64)
        return {};
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    return word;
}

// --- downloads ---

TDownload::TDownload(QNetworkAccessManager& manager, QObject* parent)
    : QObject(parent), FManager(manager) {}

TDownload::~TDownload() {
    // A running reply is detached first so that its abort cannot call Finish on a download being
    // destroyed.
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
}

void TDownload::Start(const QUrl& url, qint64 limit) {
    // The own buffer is reused across starts and emptied each time, so Text gives only the latest
    // download.
    if (!FOwnBuffer)
        FOwnBuffer = new QBuffer(this);
    FOwnBuffer->close();
    FOwnBuffer->setData(QByteArray());
    FOwnBuffer->open(QIODevice::WriteOnly);
    Start(url, *FOwnBuffer, limit);
}

QString TDownload::Text() const {
    return FOwnBuffer ? TTextEncoding::Locale().Decode(FOwnBuffer->data()) : QString();
}

void TDownload::Start(const QUrl& url, QIODevice& stream, qint64 limit) {
    FStream = &stream;
    FUrl = url;
    FLimit = limit;
    FTotalRead = 0;
    FContentLength = -1;
    FAborted = false;
    FSucceeded = false;
    FErrorText.clear();
    QString host, path;
    if (!url.isValid() || !ParseURL(url.toString(), host, path)) {
        FErrorText = QStringLiteral("Not an https address: %1").arg(url.toDisplayString());
        // Answer as a network failure would: later, never inside the caller.
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    // The bytes as the server holds them: a Content-Length then counts what is read.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(DownloadTimeoutMs);
    QSslConfiguration tls = request.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    FReply = FManager.get(request);
    QNetworkReply* reply = FReply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        const QUrl next = reply->url().resolved(target);
        // port(443) gives 443 when no port is written, so an explicit 443 and no port compare
        // equal.
        if (next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            next.host().compare(FUrl.host(), Qt::CaseInsensitive) == 0 &&
            next.port(443) == FUrl.port(443))
            Q_EMIT reply->redirectAllowed();
        else
            Fail(QStringLiteral("Redirect refused: %1").arg(next.toDisplayString()));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A missing Content-Length leaves -1, which skips both the early size check here and the
        // completeness check in Finish.
        FContentLength = length.isValid() ? length.toLongLong() : -1;
        if (FContentLength > FLimit)
            Fail(QStringLiteral("The file is larger than %1 bytes.").arg(FLimit));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] { ReadChunks(); });
    connect(reply, &QNetworkReply::finished, this, [this] { Finish(); });
}

void TDownload::ReadChunks() {
    // Reads go in chunks of 64 KiB; each chunk is checked against the limit before it is written,
    // so the stream never receives more than the limit.
    while (FReply && FReply->bytesAvailable() > 0) {
        const QByteArray chunk = FReply->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        if (FTotalRead + chunk.size() > FLimit) {
            Fail(QStringLiteral("The file is larger than %1 bytes.").arg(FLimit));
            return;
        }
        if (FStream->write(chunk) != chunk.size()) {
            Fail(QStringLiteral("Cannot write the data: %1").arg(FStream->errorString()));
            return;
        }
        FTotalRead += chunk.size();
        Q_EMIT ChunkWritten(chunk);
        Q_EMIT Progress(FContentLength, FTotalRead);
    }
}

void TDownload::Abort() {
    if (!FReply)
        return;
    FAborted = true;
    Fail(QStringLiteral("Aborted"));
}

void TDownload::Fail(const QString& text) {
    // Only the first failure's text is kept; a later one, such as the error the abort itself
    // causes, does not replace it.
    if (FErrorText.isEmpty())
        FErrorText = text;
    if (FReply)
        FReply->abort(); // finished follows at once
}

void TDownload::Finish() {
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    if (reply) {
        reply->disconnect(this);
        if (FErrorText.isEmpty() && reply->error() == QNetworkReply::NoError) {
            // What arrived with the end of the body.
            FReply = reply;
            ReadChunks();
            FReply = nullptr;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The first matching cause wins: a network error, then a status other than 200, then a
        // body that differs from its Content-Length. Example: 900 bytes read of 1000 gives
        // "Incomplete: 900 of 1000 bytes".
        if (FErrorText.isEmpty() && reply->error() != QNetworkReply::NoError)
            FErrorText = reply->errorString();
        else if (FErrorText.isEmpty() && status != 200)
            FErrorText = QStringLiteral("HTTP status %1").arg(status);
        else if (FErrorText.isEmpty() && FContentLength >= 0 && FContentLength != FTotalRead)
            FErrorText =
                QStringLiteral("Incomplete: %1 of %2 bytes").arg(FTotalRead).arg(FContentLength);
        reply->deleteLater();
    }
    // An address refused in Start arrives here with no reply and its error text set, so it too
    // reports false.
    FSucceeded = FErrorText.isEmpty() && !FAborted;
    // The last use of this download: a receiver may delete it.
    Q_EMIT Finished(FSucceeded);
}

namespace {

// The system's proxy for every request of the manager.
class TSystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

bool RenameNoReplace(const QString& from, const QString& to) {
    // With RENAME_NOREPLACE, renameat2 fails with EEXIST instead of overwriting the target.
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    int rc =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        // A file system without the flag: a hard link cannot replace a file either.
        rc = ::link(source.constData(), target.constData());
        // The source name is removed only once the link exists; a failed link leaves its errno for
        // the caller.
        if (rc == 0)
            ::unlink(source.constData());
    }
    return rc == 0;
}

} // namespace

QNetworkAccessManager* CreateUpdateNetworkManager(QObject* parent) {
    auto* manager = new QNetworkAccessManager(parent);
    manager->setProxyFactory(new TSystemProxyFactory);
    return manager;
}

QString RenameToFreeName(const QString& from, const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    // The stem ends at the first dot, so a.tar.gz is tried next as a (1).tar.gz.
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot);
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = dir.filePath(
            n == 0 ? fileName : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (RenameNoReplace(from, candidate))
            return candidate;
        // At most 1000 names are tried; any failure other than an existing target stops at once
        // with an empty string.
        if (errno != EEXIST)
            return {};
    }
    return {};
}
