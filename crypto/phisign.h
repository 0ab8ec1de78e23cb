// PhiSign: an Ed25519-shaped signature scheme on the group of
// edwards25519.h in which every SHA-512 is replaced by sha256x2, with its
// own decoding and verification rules (some encodings RFC 8032 rejects are
// accepted, S is not range-checked, no cofactor). Its signatures are not
// Ed25519's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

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
