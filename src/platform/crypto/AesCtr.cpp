#include "platform/crypto/AesCtr.h"

#include "platform/crypto/CryptoLibrary.h"

#include <climits>
#include <cstring>

AesCtr::AesCtr() : crypto_(CryptoLibrary()) {
    if (!crypto_ || crypto_->RAND_bytes(key_, sizeof key_) != 1 ||
        crypto_->RAND_bytes(nonce_, sizeof nonce_) != 1)
        return;
    ctx_ = crypto_->EVP_CIPHER_CTX_new();
    // The cipher and the key schedule are set up once: each apply() only sets the counter.
    if (ctx_ && crypto_->EVP_EncryptInit_ex(ctx_, crypto_->EVP_aes_256_ctr(), nullptr, key_,
                                            nullptr) != 1) {
        crypto_->EVP_CIPHER_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

AesCtr::~AesCtr() {
    if (ctx_)
        crypto_->EVP_CIPHER_CTX_free(ctx_);
    explicit_bzero(key_, sizeof key_);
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
    if (crypto_->EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv) != 1)
        return false;
    int out = 0;
    if (const int skip = static_cast<int>(offset % 16)) {
        unsigned char discard[16] = {};
        if (crypto_->EVP_EncryptUpdate(ctx_, discard, &out, discard, skip) != 1)
            return false;
    }
    while (length > 0) {
        const int chunk = length > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(length);
        if (crypto_->EVP_EncryptUpdate(ctx_, data, &out, data, chunk) != 1)
            return false;
        data += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
    return true;
}
