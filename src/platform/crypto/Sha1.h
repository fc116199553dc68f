#pragma once

#include <array>
#include <cstddef>

using Sha1Digest = std::array<unsigned char, 20>;

// SHA-1 of `length` bytes (OpenSSL). False when the library cannot compute it.
bool sha1(const void* data, std::size_t length, Sha1Digest& digest);
