// AES-256-GCM with a 96-bit IV and a 128-bit tag (FIPS 197, SP 800-38D).
// AES-NI with PCLMULQDQ when the processor has them, else a portable path
// without secret-dependent table lookups or branches; both give the same
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto {

struct aes256_key_schedule {
    alignas(16) uint8_t rk[15][16];  // round key 0 first
};

void aes256_expand_key(const uint8_t key[32], aes256_key_schedule* ks);

// Ciphertext of the plaintext's length, and the tag. Buffers are separate.
void aes256_gcm_encrypt(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* pt, size_t len,
                        const uint8_t* aad, size_t aad_len, uint8_t* ct, uint8_t tag[16]);

// 0 when the tag matches (plaintext written); -1 when it does not, and then
// the plaintext output is all zero and nothing was decrypted.
[[nodiscard]] int32_t aes256_gcm_decrypt(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* ct,
                                         size_t len, const uint8_t* aad, size_t aad_len, const uint8_t tag[16],
                                         uint8_t* pt);

// wide: VAES and VPCLMULQDQ on 256-bit registers, sixteen blocks at a time.
enum class AesPath { portable, aes_ni, wide };
AesPath aes_gcm_path();
// Asking for a path the processor cannot run keeps the portable path.
// Returns the path now in use.
AesPath aes_gcm_use_path(AesPath p);

namespace detail {
// CTR from counter 2 (inc32 of J0) over `len` bytes.
using GcmCtrFn = void (*)(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* in, size_t len,
                          uint8_t* out);
// E(K, J0) XOR GHASH(H; AAD, C, lengths).
using GcmTagFn = void (*)(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* aad, size_t aad_len,
                          const uint8_t* ct, size_t len, uint8_t tag[16]);
void gcm_ctr_ni(const aes256_key_schedule*, const uint8_t*, const uint8_t*, size_t, uint8_t*);
void gcm_tag_ni(const aes256_key_schedule*, const uint8_t*, const uint8_t*, size_t, const uint8_t*, size_t, uint8_t*);
void gcm_ctr_wide(const aes256_key_schedule*, const uint8_t*, const uint8_t*, size_t, uint8_t*);
void gcm_tag_wide(const aes256_key_schedule*, const uint8_t*, const uint8_t*, size_t, const uint8_t*, size_t, uint8_t*);
}  // namespace detail

}  // namespace crypto
