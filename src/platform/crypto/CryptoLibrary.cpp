#include "platform/crypto/CryptoLibrary.h"

#include "platform/system/DelayLoad.h"

#include <openssl/opensslv.h>

#include <string>

namespace {

bool BindAll(TDelayLoadedLibrary& library, TCryptoLibrary& api) {
    return TAVREL_BIND_ENTRY(library, api, EVP_CIPHER_CTX_new) &&
           TAVREL_BIND_ENTRY(library, api, EVP_CIPHER_CTX_free) &&
           TAVREL_BIND_ENTRY(library, api, EVP_CIPHER_CTX_ctrl) &&
           TAVREL_BIND_ENTRY(library, api, EVP_EncryptInit_ex) &&
           TAVREL_BIND_ENTRY(library, api, EVP_EncryptUpdate) &&
           TAVREL_BIND_ENTRY(library, api, EVP_EncryptFinal_ex) &&
           TAVREL_BIND_ENTRY(library, api, EVP_DecryptInit_ex) &&
           TAVREL_BIND_ENTRY(library, api, EVP_DecryptUpdate) &&
           TAVREL_BIND_ENTRY(library, api, EVP_DecryptFinal_ex) &&
           TAVREL_BIND_ENTRY(library, api, EVP_Digest) &&
           TAVREL_BIND_ENTRY(library, api, EVP_aes_256_ctr) &&
           TAVREL_BIND_ENTRY(library, api, EVP_aes_256_gcm) &&
           TAVREL_BIND_ENTRY(library, api, EVP_sha1) && TAVREL_BIND_ENTRY(library, api, RAND_bytes);
}

} // namespace

const TCryptoLibrary* CryptoLibrary() {
    static const TDelayLoadedApi<TCryptoLibrary> library(
        ("libcrypto.so." + std::to_string(OPENSSL_SHLIB_VERSION)).c_str(), BindAll);
    return library.Entries();
}
