#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

// The OpenSSL entry points this program calls, bound from libcrypto when the first of them
// is needed: a start that opens no enciphered database and reads no sealed setting never
// loads the library.
struct TCryptoLibrary {
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
    decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
    decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
    decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
    decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
    decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
    decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
    decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
    decltype(&::EVP_Digest) EVP_Digest = nullptr;
    decltype(&::EVP_aes_256_ctr) EVP_aes_256_ctr = nullptr;
    decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm = nullptr;
    decltype(&::EVP_sha1) EVP_sha1 = nullptr;
    decltype(&::RAND_bytes) RAND_bytes = nullptr;
};

// Null when libcrypto cannot be loaded or lacks an entry point: the callers' own failure
// paths then hold (no random key, no digest, nothing sealed or opened).
const TCryptoLibrary* CryptoLibrary();
