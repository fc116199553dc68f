#include "platform/crypto/Rc4.h"

#include <cstring>

#include <utility>

Rc4::Rc4(const unsigned char* key, std::size_t length) {
    for (int n = 0; n < 256; ++n)
        s_[n] = static_cast<std::uint8_t>(n);
    std::uint8_t j = 0;
    for (std::size_t n = 0; n < 256; ++n) {
        j = static_cast<std::uint8_t>(j + s_[n] + key[n % length]);
        std::swap(s_[n], s_[j]);
    }
}

Rc4::~Rc4() {
    explicit_bzero(s_.data(), s_.size());
}

void Rc4::keystream(unsigned char* out, std::size_t length) {
    for (std::size_t n = 0; n < length; ++n) {
        i_ = static_cast<std::uint8_t>(i_ + 1);
        j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        out[n] = s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
    }
}

void Rc4::apply(unsigned char* data, std::size_t length) {
    for (std::size_t n = 0; n < length; ++n) {
        i_ = static_cast<std::uint8_t>(i_ + 1);
        j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        data[n] ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
    }
}
