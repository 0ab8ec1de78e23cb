// X25519 (RFC 7748): Montgomery-ladder Diffie-Hellman on Curve25519.
#pragma once

#include <cstdint>

namespace crypto {

// The base point u = 9.
extern const uint8_t x25519_base_u[32];

// out = X25519(scalar, u). The scalar is clamped here (callers keep it
// unclamped); bit 255 of u is ignored. No check for an all-zero result.
void x25519(uint8_t out[32], const uint8_t scalar[32], const uint8_t u[32]);

}  // namespace crypto
