// Scalars modulo the order l = 2^252 + 27742317777372353535851937790883648493
// of the Edwards25519 group's base point, little-endian bytes.
#pragma once

#include <cstdint>

namespace crypto {

// in (64 bytes, little-endian) modulo the group order l.
void sc_reduce(uint8_t out[32], const uint8_t in[64]);
// (r + k x a) modulo l, a taken as the full 256-bit number.
void sc_muladd(uint8_t out[32], const uint8_t k[32], const uint8_t a[32], const uint8_t r[32]);

}  // namespace crypto
