// Sealing with AES-256-GCM and the per-user key file.

#include "platform/crypto/SecretBox.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Fills all KeySize bytes with one character, so 'k' and 'x' give two different keys of valid
// length.
QByteArray Key(char fill) {
    return QByteArray(secretbox::KeySize, fill);
}

TEST(SecretBox, SealedValuesOpenOnlyUnchangedAndUnderTheirKey) {
    const QByteArray key = Key('k');
    const QByteArray sealed = secretbox::Seal(key, "database key", "purpose");
    // The sealed value is the nonce, the 12 bytes of the text, and the tag, with no padding.
    ASSERT_EQ(sealed.size(), secretbox::NonceSize + 12 + secretbox::TagSize);
    EXPECT_FALSE(sealed.contains("database key"));
    // A fresh nonce each time: the same text never seals alike.
    EXPECT_NE(secretbox::Seal(key, "database key", "purpose"), sealed);

    QByteArray plain;
    EXPECT_TRUE(secretbox::Open(key, sealed, plain, "purpose"));
    EXPECT_EQ(plain, QByteArray("database key"));
    // A wrong key fails and leaves plain empty. A different purpose string also fails.
    EXPECT_FALSE(secretbox::Open(Key('x'), sealed, plain, "purpose"));
    EXPECT_TRUE(plain.isEmpty());
    EXPECT_FALSE(secretbox::Open(key, sealed, plain, "another purpose"));
    // Flipping one bit fails each time it is tried: in the first byte, in the first byte after the
    // nonce, and in the last byte.
    for (qsizetype at : {qsizetype(0), qsizetype(secretbox::NonceSize), sealed.size() - 1}) {
        QByteArray tampered = sealed;
        tampered[at] = char(tampered[at] ^ 0x01);
        EXPECT_FALSE(secretbox::Open(key, tampered, plain, "purpose")) << at;
    }
    // Input cut down to the nonce and three bytes does not open.
    EXPECT_FALSE(secretbox::Open(key, sealed.left(secretbox::NonceSize + 3), plain, "purpose"));
    // A key of the wrong length seals to an empty result. This call also shows that the purpose
    // argument can be left out.
    EXPECT_TRUE(secretbox::Seal(QByteArray("short"), "x").isEmpty());
}

TEST(SecretBox, TheKeyFileIsMadeOnceForTheUserAlone) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("config/Tavrel/settings.key"));
    QByteArray key;
    // Without permission to create, a missing file fails. With it, a KeySize key is made along
    // with the missing directories, and the file has mode 0600.
    EXPECT_FALSE(secretbox::LoadKey(file, false, key));
    ASSERT_TRUE(secretbox::LoadKey(file, true, key));
    EXPECT_EQ(key.size(), secretbox::KeySize);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QByteArray again;
    // A second call reads the same key back rather than making a new one.
    ASSERT_TRUE(secretbox::LoadKey(file, true, again));
    EXPECT_EQ(again, key);
    // No stray temporary files beside it.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST(SecretBox, KeyFilesOthersCouldReadOrOfAnotherShapeAreRefused) {
    testsupport::TempDir dir;
    const QString file = dir.file(QStringLiteral("settings.key"));
    QByteArray key;
    ASSERT_TRUE(secretbox::LoadKey(file, true, key));
    // Once group and others can read the file, it is refused even with permission to create.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
    EXPECT_FALSE(secretbox::LoadKey(file, true, key));

    const QString shortFile = dir.file(QStringLiteral("short.key"));
    QFile f(shortFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("too short");
    f.close();
    ASSERT_EQ(chmod(QFile::encodeName(shortFile).constData(), 0600), 0);
    EXPECT_FALSE(secretbox::LoadKey(shortFile, true, key));
    // A refused file is never replaced by a new key.
    EXPECT_EQ(QFileInfo(shortFile).size(), 9);

    const QString link = dir.file(QStringLiteral("link.key"));
    // A dangling link is refused, and its target is not created.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere")), link));
    EXPECT_FALSE(secretbox::LoadKey(link, true, key));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("nowhere"))));
}

} // namespace
