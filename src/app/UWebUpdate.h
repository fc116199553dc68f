#pragma once

// The update check's pieces that need no window: version numbers, the update server's
// addresses and the downloads over https.
//
// A download is asynchronous: it answers on the thread that started it once the body is
// complete, failed or aborted. Only https is spoken; the server's certificate and host name
// are verified, a redirect is followed only to https on the same host and port, and a body is
// complete when the status is 200 and, where the server sent a Content-Length, the bytes read
// match it (chunked answers and HTTP/2 without the header are fine).

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QBuffer;
class QIODevice;
class QNetworkAccessManager;
#include <QNetworkReply>

// A version number of four parts. Parsing takes the text up to each "." as one part; a missing
// or non-numeric part is 0, so "3.5" is 3.5.0.0.
struct TVersion {
    QString Text;
    int FMajor = 0;
    int FMinor = 0;
    int FRelease = 0;
    int FBuild = 0;

    static TVersion Parse(const QString& text);
};

// Negative, zero or positive: the first non-zero difference a - b of major, minor, release and
// build.
int CompareVersions(const TVersion& a, const TVersion& b);

// The files on the update server, below its base address.
inline constexpr const char* VersionFileName = "version.txt";
inline constexpr const char* SetupFileName = "KestraneSetup.tar.gz";
inline constexpr const char* SetupDigestFileName = "KestraneSetup.tar.gz.sha256";

// The most a download may bring: the version and digest files are a line each.
inline constexpr qint64 SmallFileLimit = 1024;
inline constexpr qint64 SetupFileLimit = qint64(1) << 30;
// A download that receives nothing for this long fails.
inline constexpr int DownloadTimeoutMs = 30000;

// The host and path of an https address; false (host and path empty) for any other address.
bool ParseURL(const QString& url, QString& host, QString& path);
// The address of a file below the server's base address; invalid when the base is not https.
QUrl UpdateFileURL(const QString& serverBase, const QString& fileName);

// The first word of a digest file ("digest  name" or the digest alone), lower-cased, when it is
// a SHA-256 digest (64 hexadecimal digits); empty otherwise.
QByteArray ParseDigest(const QByteArray& text);

// One download into a stream. The stream is written chunk by chunk as the data arrives.
class TDownload : public QObject {
    Q_OBJECT
public:
    TDownload(QNetworkAccessManager& manager, QObject* parent = nullptr);
    ~TDownload() override;

    // Starts the download; Finished follows once, also for an address refused at once.
    void Start(const QUrl& url, QIODevice& stream, qint64 limit);
    // Starts the download into a buffer of its own, read by Text once finished.
    void Start(const QUrl& url, qint64 limit);
    // What a download into its own buffer brought, in the locale's character set.
    QString Text() const;
    // Requests the end: the download fails as aborted.
    void Abort();

    bool Running() const { return FReply != nullptr; }
    bool Succeeded() const { return FSucceeded; }
    bool Aborted() const { return FAborted; }
    qint64 TotalRead() const { return FTotalRead; }
    // The Content-Length the server sent, -1 without one.
    qint64 ContentLength() const { return FContentLength; }
    // Why it failed (for the log and the tests; the user sees the caller's message).
    const QString& ErrorText() const { return FErrorText; }

Q_SIGNALS:
    // After every chunk written: the content length (-1 when unknown) and the bytes so far.
    void Progress(qint64 contentLength, qint64 total);
    // Every chunk, as written to the stream.
    void ChunkWritten(const QByteArray& chunk);
    // The end of the started download; a receiver may delete the download (later).
    void Finished(bool succeeded);

private:
    void ReadChunks();
    void Fail(const QString& text);
    void Finish();

    QNetworkAccessManager& FManager;
    QPointer<QNetworkReply> FReply;
    QIODevice* FStream = nullptr;
    QBuffer* FOwnBuffer = nullptr;
    QUrl FUrl;
    qint64 FLimit = 0;
    qint64 FTotalRead = 0;
    qint64 FContentLength = -1;
    bool FAborted = false;
    bool FSucceeded = false;
    QString FErrorText;
};

// The download functions the update check uses. Each returns the running download (owned by
// parent), through which it can be aborted; done runs once, when it has finished.
// done(bool succeeded)
template <class Done>
TDownload* DownloadFileToStream(QNetworkAccessManager& manager, const QUrl& url, QIODevice& stream,
                                qint64 limit, Done done, QObject* parent) {
    auto* download = new TDownload(manager, parent);
    QObject::connect(download, &TDownload::Finished, download, std::move(done));
    download->Start(url, stream, limit);
    return download;
}
// The body as text in the locale's character set; text is set only on success. The download
// goes once done has run. done(bool succeeded, const QString& text)
template <class Done>
TDownload* DownloadFileToString(QNetworkAccessManager& manager, const QUrl& url, qint64 limit,
                                Done done, QObject* parent) {
    auto* download = new TDownload(manager, parent);
    QObject::connect(download, &TDownload::Finished, download,
                     [download, done = std::move(done)](bool succeeded) {
                         const QString text = succeeded ? download->Text() : QString();
                         download->deleteLater();
                         done(succeeded, text);
                     });
    download->Start(url, limit);
    return download;
}
// The body as text, or an empty text on failure. done(const QString& text)
template <class Done>
TDownload* DownloadAsString(QNetworkAccessManager& manager, const QUrl& url, Done done,
                            QObject* parent) {
    return DownloadFileToString(
        manager, url, SmallFileLimit,
        [done = std::move(done)](bool succeeded, const QString& text) {
            done(succeeded ? text : QString());
        },
        parent);
}

// A network manager that uses the system's proxy settings.
QNetworkAccessManager* CreateUpdateNetworkManager(QObject* parent);

// Renames a finished file to the name in the folder, "name (1).ext", "name (2).ext"... when
// that is taken; never replaces a file. The name given, or empty when it could not be renamed.
QString RenameToFreeName(const QString& from, const QString& folder, const QString& fileName);
