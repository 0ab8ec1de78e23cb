// The Edwards25519 group and PhiSign: an Ed25519-shaped signature scheme in
// which every SHA-512 is replaced by sha256x2, with its own decoding and
// verification rules (some encodings RFC 8032 rejects are accepted, S is
// not range-checked, no cofactor). Its signatures are not Ed25519's.
#pragma once

#include <cstddef>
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
// scalar x point over scalar bits 254 .. 0 (bit 255 is never read), with
// the same steps whatever the scalar. The plain double-and-add: the faster
// multiplications below give the same points and are tested against it.
void ge_scalarmult(ge_point* out, const uint8_t scalar[32], const ge_point* p);
// scalar x base point, bits 254 .. 0, from a table of multiples of the base
// point built on first use: signed radix-16 digits, every table entry read
// for each digit, no branch or index depending on the scalar.
void ge_scalarmult_base(ge_point* out, const uint8_t scalar[32]);
// a x A + b x base point, bits 254 .. 0 of each, in sliding windows. The
// time depends on the scalars: for public values only (verification).
void ge_double_scalarmult_vartime(ge_point* out, const uint8_t a[32], const ge_point* A, const uint8_t b[32]);
void ge_encode(uint8_t out[32], const ge_point* p);
// 0 on success, -1 when the bytes encode no curve point.
[[nodiscard]] int32_t ge_decode(ge_point* out, const uint8_t in[32]);

// in (64 bytes, little-endian) modulo the group order l.
void sc_reduce(uint8_t out[32], const uint8_t in[64]);
// (r + k x a) modulo l, a taken as the full 256-bit number.
void sc_muladd(uint8_t out[32], const uint8_t k[32], const uint8_t a[32], const uint8_t r[32]);

// Bytes 0-31 the secret seed, bytes 32-63 the encoded public key.
struct phisign_keypair {
    uint8_t bytes[64];
};

// Fills bytes 32-63 from the seed in bytes 0-31.
void phisign_keygen(phisign_keypair* kp);
// Signature R || S. The hash inputs are streamed, so signing cannot fail:
// always 0.
int32_t phisign_sign(uint8_t sig[64], const phisign_keypair* kp, const void* msg, size_t len);
// 0 for a valid signature, -1 otherwise.
[[nodiscard]] int32_t phisign_verify(const uint8_t sig[64], const uint8_t pub[32], const void* msg, size_t len);

}  // namespace crypto
