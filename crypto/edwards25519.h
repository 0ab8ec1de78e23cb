// The Edwards25519 group: -x^2 + y^2 = 1 + d x^2 y^2 over the field of
// field25519.h (the twisted Edwards form of Curve25519), with the point
// decoding PhiSign uses.
#pragma once

#include <cstdint>

#include "crypto/field25519.h"

namespace crypto {

// Extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
struct ge_point {
    fe25519::fe X, Y, Z, T;
};

ge_point ge_identity();
ge_point ge_base();
void ge_add(ge_point* out, const ge_point* p, const ge_point* q);
void ge_double(ge_point* out, const ge_point* p);
// scalar x base point over scalar bits 254 .. 0 (bit 255 is never read),
// from a table of multiples of the base point built on first use: signed
// radix-16 digits, every table entry read for each digit, no branch or
// index depending on the scalar.
void ge_scalarmult_base(ge_point* out, const uint8_t scalar[32]);
// a x A + b x base point, bits 254 .. 0 of each, in sliding windows. The
// time depends on the scalars: for public values only (verification).
void ge_double_scalarmult_vartime(ge_point* out, const uint8_t a[32], const ge_point* A, const uint8_t b[32]);
void ge_encode(uint8_t out[32], const ge_point* p);
// 0 on success, -1 when the bytes encode no curve point. Looser than RFC
// 8032: y is taken modulo p (a y from p up is accepted), and x = 0 with the
// sign bit set decodes as x = 0.
[[nodiscard]] int32_t ge_decode(ge_point* out, const uint8_t in[32]);

}  // namespace crypto
