#include "platform/crypto/Sha1.h"

#include <openssl/evp.h>

bool sha1(const void* data, std::size_t length, Sha1Digest& digest) {
    unsigned int size = 0;
    return EVP_Digest(data, length, digest.data(), &size, EVP_sha1(), nullptr) == 1 &&
           size == digest.size();
}
