#include "platform/crypto/Sha1.h"

#include "platform/crypto/CryptoLibrary.h"

bool sha1(const void* data, std::size_t length, Sha1Digest& digest) {
    const TCryptoLibrary* crypto = CryptoLibrary();
    unsigned int size = 0;
    return crypto &&
           crypto->EVP_Digest(data, length, digest.data(), &size, crypto->EVP_sha1(), nullptr) ==
               1 &&
           size == digest.size();
}
