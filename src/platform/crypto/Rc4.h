#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The RC4 stream cipher. OpenSSL 3 keeps RC4 in its legacy provider only, and the enciphered
// database format needs nothing more than the plain keystream, so we carry our own.
class Rc4 {
public:
    // key: 1 to 256 bytes.
    Rc4(const unsigned char* key, std::size_t length);
    ~Rc4();
    Rc4(const Rc4&) = delete;
    Rc4& operator=(const Rc4&) = delete;

    // Writes the next `length` keystream bytes to `out`.
    void keystream(unsigned char* out, std::size_t length);
    // XORs the next `length` keystream bytes into `data` (enciphers and deciphers alike).
    void apply(unsigned char* data, std::size_t length);

private:
    std::array<std::uint8_t, 256> s_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};
