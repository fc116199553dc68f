#include "platform/crypto/AesCtr.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

AesCtr::AesCtr() {
    if (RAND_bytes(key_, sizeof key_) != 1 || RAND_bytes(nonce_, sizeof nonce_) != 1)
        return;
    ctx_ = EVP_CIPHER_CTX_new();
    // The cipher and the key schedule are set up once: each apply() only sets the counter.
    if (ctx_ && EVP_EncryptInit_ex(ctx_, EVP_aes_256_ctr(), nullptr, key_, nullptr) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

AesCtr::~AesCtr() {
    EVP_CIPHER_CTX_free(ctx_);
    OPENSSL_cleanse(key_, sizeof key_);
}

bool AesCtr::apply(unsigned char* data, std::size_t length, std::uint64_t offset) {
    if (!ctx_)
        return false;
    // Counter block: the nonce, then the 16-byte block number of `offset`, big-endian.
    unsigned char iv[16];
    std::memcpy(iv, nonce_, 8);
    std::uint64_t block = offset / 16;
    for (int n = 15; n >= 8; --n, block >>= 8)
        iv[n] = static_cast<unsigned char>(block & 0xff);
    if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv) != 1)
        return false;
    int out = 0;
    if (const int skip = static_cast<int>(offset % 16)) {
        unsigned char discard[16] = {};
        if (EVP_EncryptUpdate(ctx_, discard, &out, discard, skip) != 1)
            return false;
    }
    while (length > 0) {
        const int chunk = length > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(length);
        if (EVP_EncryptUpdate(ctx_, data, &out, data, chunk) != 1)
            return false;
        data += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
    return true;
}
