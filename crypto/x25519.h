// X25519 (RFC 7748): Montgomery-ladder Diffie-Hellman on Curve25519.
// A ladder on MULX and ADX (four 64-bit limbs) when the processor has
// them, else the portable one on the 51-bit field of field25519.h.
#pragma once

#include <cstdint>

namespace crypto {

// The base point u = 9.
extern const uint8_t x25519_base_u[32];

// out = X25519(scalar, u). The scalar is clamped here (callers keep it
// unclamped); bit 255 of u is ignored. No check for an all-zero result.
void x25519(uint8_t out[32], const uint8_t scalar[32], const uint8_t u[32]);

enum class X25519Path { portable, mulx };
X25519Path x25519_path();
// Asking for a path the processor cannot run keeps the portable path.
// Returns the path now in use.
X25519Path x25519_use_path(X25519Path p);

namespace detail {
// The ladder and the encoding of the result, from a clamped scalar.
void x25519_ladder_portable(uint8_t out[32], const uint8_t k[32], const uint8_t u[32]);
void x25519_ladder_mulx(uint8_t out[32], const uint8_t k[32], const uint8_t u[32]);
}  // namespace detail

}  // namespace crypto
