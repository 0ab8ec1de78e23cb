// Curve25519 scalars, little-endian bytes: the clamp of a secret scalar,
// shared by X25519 and PhiSign, and arithmetic modulo the order
// l = 2^252 + 27742317777372353535851937790883648493 of the Edwards25519
// base point.
#pragma once

#include <cstdint>

namespace crypto {

// A secret scalar made a multiple of the cofactor 8 (bits 0-2 cleared) in
// [2^254, 2^255) (bit 255 cleared, bit 254 set).
inline void sc_clamp(uint8_t k[32]) {
    k[0] &= 248;
    k[31] &= 127;
    k[31] |= 64;
}

// in (64 bytes, little-endian) modulo the group order l.
void sc_reduce(uint8_t out[32], const uint8_t in[64]);
// (r + k x a) modulo l, a taken as the full 256-bit number.
void sc_muladd(uint8_t out[32], const uint8_t k[32], const uint8_t a[32], const uint8_t r[32]);

}  // namespace crypto
