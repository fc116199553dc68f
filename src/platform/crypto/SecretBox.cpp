#include "platform/crypto/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/crypto/CryptoLibrary.h"

#include <memory>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secretbox {

namespace {

struct CipherCtxDeleter {
    // Made only once the library is bound.
    void operator()(EVP_CIPHER_CTX* ctx) const { CryptoLibrary()->EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Reads the key from an open descriptor after checking what the file is.
bool ReadKey(int fd, QByteArray& key) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_size != KeySize)
        return false;
    QByteArray bytes(KeySize, '\0');
    qsizetype done = 0;
    while (done < KeySize) {
        const ssize_t n = read(fd, bytes.data() + done, size_t(KeySize - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            explicit_bzero(bytes.data(), size_t(bytes.size()));
            return false;
        }
        done += n;
    }
    key = bytes;
    explicit_bzero(bytes.data(), size_t(bytes.size()));
    return true;
}

bool ReadKeyFile(const QByteArray& path, QByteArray& key) {
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ReadKey(fd, key);
    close(fd);
    return ok;
}

bool WriteAll(int fd, const unsigned char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Writes a new key under a temporary name and links it into place. False when it could not
// be written; a file that appeared meanwhile is left alone (and read by the caller).
bool CreateKeyFile(const QByteArray& path) {
    QByteArray temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // O_CREAT | O_EXCL, mode 0600
    if (fd < 0)
        return false;
    unsigned char key[KeySize];
    const TCryptoLibrary* crypto = CryptoLibrary();
    bool written = crypto && crypto->RAND_bytes(key, KeySize) == 1 &&
                   fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key, KeySize) &&
                   fsync(fd) == 0;
    explicit_bzero(key, sizeof key);
    written = close(fd) == 0 && written;
    // link() never replaces an existing name, so two processes starting at once agree on
    // the first key.
    if (written && link(temp.constData(), path.constData()) != 0 && errno != EEXIST)
        written = false;
    unlink(temp.constData());
    return written;
}

} // namespace

bool LoadKey(const QString& fileName, bool create, QByteArray& key) {
    const QByteArray path = QFile::encodeName(fileName);
    if (ReadKeyFile(path, key))
        return true;
    if (!create || QFileInfo::exists(fileName) || QFileInfo(fileName).isSymLink())
        return false;
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    if (!CreateKeyFile(path) && !QFileInfo::exists(fileName))
        return false;
    return ReadKeyFile(path, key);
}

QByteArray Seal(const QByteArray& key, QByteArrayView plain, QByteArrayView associated) {
    if (key.size() != KeySize || plain.size() > INT_MAX - NonceSize - TagSize ||
        associated.size() > INT_MAX)
        return QByteArray();
    QByteArray sealed(NonceSize + plain.size() + TagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const TCryptoLibrary* crypto = CryptoLibrary();
    if (!crypto)
        return QByteArray();
    CipherCtx ctx(crypto->EVP_CIPHER_CTX_new());
    int n = 0;
    if (!ctx || crypto->RAND_bytes(out, NonceSize) != 1 ||
        crypto->EVP_EncryptInit_ex(ctx.get(), crypto->EVP_aes_256_gcm(), nullptr, nullptr,
                                   nullptr) != 1 ||
        crypto->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        crypto->EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, out) != 1)
        return QByteArray();
    if (!associated.isEmpty() &&
        crypto->EVP_EncryptUpdate(ctx.get(), nullptr, &n,
                                  reinterpret_cast<const unsigned char*>(associated.data()),
                                  int(associated.size())) != 1)
        return QByteArray();
    if (!plain.isEmpty() &&
        crypto->EVP_EncryptUpdate(ctx.get(), out + NonceSize, &n,
                                  reinterpret_cast<const unsigned char*>(plain.data()),
                                  int(plain.size())) != 1)
        return QByteArray();
    if (crypto->EVP_EncryptFinal_ex(ctx.get(), out + NonceSize + plain.size(), &n) != 1 ||
        crypto->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize,
                                    out + NonceSize + plain.size()) != 1)
        return QByteArray();
    return sealed;
}

bool Open(const QByteArray& key, QByteArrayView sealed, QByteArray& plain,
          QByteArrayView associated) {
    plain.clear();
    if (key.size() != KeySize || sealed.size() < NonceSize + TagSize || sealed.size() > INT_MAX ||
        associated.size() > INT_MAX)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    const int textLength = int(sealed.size()) - NonceSize - TagSize;
    QByteArray text(textLength, '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    unsigned char tag[TagSize];
    std::copy(in + NonceSize + textLength, in + sealed.size(), tag);
    const TCryptoLibrary* crypto = CryptoLibrary();
    if (!crypto)
        return false;
    CipherCtx ctx(crypto->EVP_CIPHER_CTX_new());
    int n = 0;
    bool ok =
        ctx &&
        crypto->EVP_DecryptInit_ex(ctx.get(), crypto->EVP_aes_256_gcm(), nullptr, nullptr,
                                   nullptr) == 1 &&
        crypto->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) == 1 &&
        crypto->EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                                   reinterpret_cast<const unsigned char*>(key.constData()),
                                   in) == 1;
    if (ok && !associated.isEmpty())
        ok = crypto->EVP_DecryptUpdate(ctx.get(), nullptr, &n,
                                       reinterpret_cast<const unsigned char*>(associated.data()),
                                       int(associated.size())) == 1;
    if (ok && textLength > 0)
        ok = crypto->EVP_DecryptUpdate(ctx.get(), out, &n, in + NonceSize, textLength) == 1;
    ok = ok && crypto->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag) == 1 &&
         crypto->EVP_DecryptFinal_ex(ctx.get(), out + textLength, &n) == 1;
    if (!ok) {
        explicit_bzero(text.data(), size_t(text.size()));
        return false;
    }
    plain = text;
    return true;
}

} // namespace secretbox
