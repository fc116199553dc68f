#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
struct TCryptoLibrary;

// AES-256 in counter mode under a random key made for one object: a position-addressed
// keystream for scratch data that only this process reads back (temporary files).
class AesCtr {
public:
    AesCtr();
    ~AesCtr();
    AesCtr(const AesCtr&) = delete;
    AesCtr& operator=(const AesCtr&) = delete;

    // False when no random key could be made; apply() then refuses.
    bool valid() const { return ctx_ != nullptr; }
    // XORs the keystream at byte `offset` of the stream into `data` (enciphers and deciphers).
    bool apply(unsigned char* data, std::size_t length, std::uint64_t offset);

private:
    const TCryptoLibrary* crypto_;
    EVP_CIPHER_CTX* ctx_ = nullptr;
    unsigned char key_[32] = {};
    unsigned char nonce_[8] = {};
};
