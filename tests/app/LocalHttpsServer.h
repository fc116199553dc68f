/*
 * Serves the download tests over TLS on a port the system chooses. The constructor creates a fresh
 * key and certificate and starts listening. Each accepted socket buffers its input until the blank
 * line that ends the request head, and Answer then records the path and headers and writes the
 * answer set for that path. Set the answers before the client sends its requests, and call Trust
 * before the client connects; the destructor puts back the default configuration that Trust
 * replaced.
 */
#pragma once

// An https server on 127.0.0.1 for the download tests: a self-signed certificate made when the
// server starts, answers chosen per path (status, body, chunked or without a length, a
// redirect, a body that stalls half way), and the request headers it received. Trust() adds
// its certificate to the process's default TLS configuration; a server not trusted is one
// whose certificate the client must refuse.

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace httpstest {

enum class TBodyMode {
    Length,    // Content-Length and the whole body
    Chunked,   // Transfer-Encoding: chunked
    NoLength,  // no length; the end of the connection ends the body
    Truncated, // a Content-Length larger than the body sent, then the connection ends
    Stall,     // the length, half the body, then nothing more
};

struct TAnswer {
    int Status = 200;
    QByteArray Body;
    TBodyMode Mode = TBodyMode::Length;
    QByteArray Location; // for a redirect
};

// A key and a self-signed certificate for 127.0.0.1, in PEM.
inline std::pair<QByteArray, QByteArray> MakeSelfSigned() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    // The version field counts from zero, so 2 makes an X.509 v3 certificate, which the extensions
    // below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert),
                     long(QDateTime::currentMSecsSinceEpoch() % 1000000));
    // The certificate is valid from an hour before now until a day after, so small clock
    // differences do not reject it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // A name of its own: trusted certificates are found by their subject.
    static int serial = 0;
    // The process id and a per-process counter make every subject different, for example "Local
    // test server 4321-2" for the second server in process 4321.
    const QByteArray organization = "Local test server " +
                                    QByteArray::number(QCoreApplication::applicationPid()) + "-" +
                                    QByteArray::number(++serial);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(organization.constData()), -1,
                               -1, 0);
    // Making the issuer the same as the subject is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    // The lambda writes into a memory BIO and copies the bytes out before freeing it, because the
    // data pointer points into the BIO's own buffer.
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray out(data, int(size));
        BIO_free(bio);
        return out;
    };
    const QByteArray keyPem = pem([key](BIO* bio) {
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    const QByteArray certPem = pem([cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    // Both objects are freed only after the PEM copies are made.
    X509_free(cert);
    EVP_PKEY_free(key);
    return {keyPem, certPem};
}

class TLocalHttpsServer : public QObject {
public:
    TLocalHttpsServer() {
        const auto [keyPem, certPem] = MakeSelfSigned();
        FCertificate = QSslCertificate(certPem, QSsl::Pem);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(FCertificate);
        tls.setPrivateKey(QSslKey(keyPem, QSsl::Ec, QSsl::Pem));
        // The server never asks the client for a certificate.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(tls);
        QObject::connect(&FServer, &QTcpServer::pendingConnectionAvailable, this,
                         [this] { Accept(); });
        // Port 0 lets the system pick a free port, which Base reads back. If listening fails,
        // Listening() returns false.
        FServer.listen(QHostAddress::LocalHost, 0);
    }
    ~TLocalHttpsServer() override {
        // The saved configuration is put back only if Trust was called, so later tests see the
        // default they started with.
        if (FTrusted)
            QSslConfiguration::setDefaultConfiguration(FBeforeTrust);
        // Sockets that have already disconnected were deleted with deleteLater, and their QPointer
        // is null at this point.
        for (const QPointer<QSslSocket>& socket : FSockets)
            if (socket)
                socket->abort();
    }

    bool Listening() const { return FServer.isListening(); }
    QString Base(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path);
    }
    // Clients of this process trust the certificate from now on.
    void Trust() {
        FTrusted = true;
        // Only clients that take the default configuration after this call trust the certificate.
        FBeforeTrust = QSslConfiguration::defaultConfiguration();
        QSslConfiguration tls = FBeforeTrust;
        tls.addCaCertificate(FCertificate);
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    // Paths are matched exactly against the request target, query string included. A second call
    // for the same path replaces the first answer.
    void Set(const QByteArray& path, TAnswer answer) { FAnswers[path] = std::move(answer); }
    // The requests received: path and headers (lower-cased names).
    struct TRequest {
        QByteArray Path;
        QHash<QByteArray, QByteArray> Headers;
    };
    const QList<TRequest>& Requests() const { return FRequests; }

private:
    void Accept() {
        while (QTcpSocket* pending = FServer.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(pending);
            FSockets << socket;
            // The buffer is shared with the lambda so that a request head split over several reads
            // adds up in one place.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                // The "answered" property makes sure each connection gets only one answer, even if
                // more bytes arrive later.
                if (end >= 0 && !socket->property("answered").toBool()) {
                    socket->setProperty("answered", true);
                    Answer(socket, buffer->left(end));
                }
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that arrived before the connection was made would not raise readyRead again,
            // so the signal is emitted by hand.
            if (socket->bytesAvailable())
                Q_EMIT socket->readyRead();
        }
    }

    void Answer(QSslSocket* socket, const QByteArray& head) {
        // Splitting on '\n' leaves a '\r' at the end of each line, which trimmed() removes from
        // header names and values.
        const QList<QByteArray> lines = head.split('\n');
        TRequest request;
        // For the request line "GET /file HTTP/1.1", the second word gives "/file".
        request.Path = lines.value(0).split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or that begin with one, are skipped. When a header name
            // repeats, the last value wins.
            if (colon > 0)
                request.Headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        FRequests << request;
        // A path with no answer set gets a 404 with the body "not found", sent in Length mode.
        const TAnswer answer = FAnswers.value(request.Path, TAnswer{404, "not found"});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.Status) + " Answer\r\n";
        out += "Connection: close\r\n";
        if (!answer.Location.isEmpty())
            out += "Location: " + answer.Location + "\r\n";
        const QByteArray& body = answer.Body;
        switch (answer.Mode) {
        case TBodyMode::Length:
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            break;
        case TBodyMode::Chunked: {
            out += "Transfer-Encoding: chunked\r\n\r\n";
            // The body is sent in pieces of 3 bytes with sizes in hex, so "hello" becomes
            // "3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n".
            for (qsizetype at = 0; at < body.size(); at += 3) {
                const QByteArray piece = body.mid(at, 3);
                out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            out += "0\r\n\r\n";
            break;
        }
        case TBodyMode::NoLength:
            out += "\r\n" + body;
            break;
        case TBodyMode::Truncated:
            // For a 10-byte body, the server announces 20 bytes and then closes the connection
            // after sending 10.
            out += "Content-Length: " + QByteArray::number(body.size() * 2) + "\r\n\r\n" + body;
            break;
        case TBodyMode::Stall:
            // For a 10-byte body, it sends the length 10 and the first 5 bytes, and the socket
            // stays open.
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                   body.left(body.size() / 2);
            socket->write(out);
            return; // the rest never comes
        }
        socket->write(out);
        // Closing after the write marks the end of a NoLength body. The disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
    }

    QSslServer FServer;
    bool FTrusted = false;
    QSslConfiguration FBeforeTrust;
    QSslCertificate FCertificate;
    QHash<QByteArray, TAnswer> FAnswers;
    QList<TRequest> FRequests;
    // Guarded pointers, so the destructor can skip sockets that have already been deleted.
    QList<QPointer<QSslSocket>> FSockets;
};

} // namespace httpstest
