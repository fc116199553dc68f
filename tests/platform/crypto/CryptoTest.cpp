/*
 * Known-answer tests for the RC4 and SHA-1 wrappers and a round-trip test for the AES counter-mode
 * cipher. Each result is compared as a lowercase hex string, which hex() or QByteArray::toHex
 * produces, against the literal beside its input. The AES test checks three things: enciphering is
 * addressed by byte position, the same call undoes itself, and two objects encipher differently.
 */
#include "platform/crypto/AesCtr.h"
#include "platform/crypto/Rc4.h"
#include "platform/crypto/Sha1.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace {

// QByteArray::toHex gives lowercase digits, so the expected literals must be lowercase too. The
// length is narrowed to int for the constructor.
QByteArray hex(const unsigned char* data, std::size_t length) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(length)).toHex();
}

struct Rc4Vector {
    const char* key;  // hex
    const char* text; // plain text, ciphered from the stream's start
    const char* cipher;
};

// Published vectors: the classic three text examples and the first 32 bytes of the RFC 6229
// keystreams for a 40-bit and a 128-bit key.
TEST(Rc4Test, KnownAnswers) {
    // Each vector builds a fresh Rc4 from its key and enciphers the text in place from the start
    // of the keystream.
    const Rc4Vector vectors[] = {
        {"4b6579", "Plaintext", "bbf316e8d940af0ad3"},
        {"57696b69", "pedia", "1021bf0420"},
        {"536563726574", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const Rc4Vector& v : vectors) {
        const QByteArray key = QByteArray::fromHex(v.key);
        QByteArray data(v.text);
        Rc4 rc4(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
        rc4.apply(reinterpret_cast<unsigned char*>(data.data()), data.size());
        EXPECT_EQ(data.toHex(), QByteArray(v.cipher)) << v.text;
    }
    const std::pair<const char*, const char*> streams[] = {
        {"0102030405", "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        {"0102030405060708090a0b0c0d0e0f10",
         "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
    };
    // The keystream is read in two 16-byte calls and must equal one continuous 32-byte stream, so
    // the cipher keeps its state between calls.
    for (const auto& [keyHex, expected] : streams) {
        const QByteArray key = QByteArray::fromHex(keyHex);
        Rc4 rc4(reinterpret_cast<const unsigned char*>(key.constData()), key.size());
        unsigned char out[32];
        rc4.keystream(out, 16);
        rc4.keystream(out + 16, 16); // continues where the first call stopped
        EXPECT_EQ(hex(out, sizeof out), QByteArray(expected)) << keyHex;
    }
}

TEST(Sha1Test, KnownAnswers) {
    const std::pair<std::string, const char*> vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& [text, expected] : vectors) {
        // sha1 reports success as a bool. The empty string must also succeed and give its own
        // digest.
        Sha1Digest digest{};
        ASSERT_TRUE(sha1(text.data(), text.size(), digest));
        EXPECT_EQ(hex(digest.data(), digest.size()), QByteArray(expected)) << text;
    }
}

// The temporary-file cipher must give the same bytes whatever the offsets of the calls.
TEST(AesCtrTest, PositionAddressedRoundTrip) {
    // AesCtr is built with no key argument. The final check shows that each object enciphers the
    // same bytes differently.
    AesCtr cipher;
    ASSERT_TRUE(cipher.valid());
    std::vector<unsigned char> plain(1000);
    for (std::size_t n = 0; n < plain.size(); ++n)
        plain[n] = static_cast<unsigned char>(n * 7);
    std::vector<unsigned char> whole = plain;
    // The last argument is the byte position the data stands at. In this test, applying the cipher
    // at 4096 twice gives back the plain bytes.
    ASSERT_TRUE(cipher.apply(whole.data(), whole.size(), 4096));
    EXPECT_NE(whole, plain);

    // Pieces at odd offsets, in reverse order.
    std::vector<unsigned char> pieces = plain;
    const std::size_t cuts[] = {0, 3, 17, 500, 1000};
    // With n running from 4 down to 1, the pieces are [500,1000), [17,500), [3,17) and [0,3), each
    // at 4096 + from. The result must not depend on the cut points or the order.
    for (std::size_t n = std::size(cuts) - 1; n > 0; --n) {
        const std::size_t from = cuts[n - 1];
        ASSERT_TRUE(cipher.apply(pieces.data() + from, cuts[n] - from, 4096 + from));
    }
    EXPECT_EQ(pieces, whole);
    ASSERT_TRUE(cipher.apply(whole.data(), whole.size(), 4096));
    EXPECT_EQ(whole, plain);

    AesCtr other;
    // otherKey holds the plain bytes enciphered by the second object, and pieces holds them
    // enciphered by the first.
    std::vector<unsigned char> otherKey = plain;
    ASSERT_TRUE(other.apply(otherKey.data(), otherKey.size(), 4096));
    EXPECT_NE(otherKey, pieces) << "every object has its own key";
}

} // namespace
