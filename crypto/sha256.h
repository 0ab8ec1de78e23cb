// The hash layer: SHA-256 (FIPS 180-4), HMAC-SHA256 with a 32-byte key
// (RFC 2104), the two HKDF steps (RFC 5869) and the 64-byte sha256x2.
// No global state, no allocation, no output: caller-owned buffers only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace crypto {

struct sha256_ctx {
    uint32_t state[8];
    uint8_t block[64];
    uint64_t total;  // message bytes absorbed so far
    int32_t used;    // bytes waiting in block, 0 .. 63
};

void sha256_init(sha256_ctx* c);
void sha256_update(sha256_ctx* c, const void* data, size_t len);
void sha256_final(sha256_ctx* c, uint8_t out[32]);
// One 64-byte block into the chaining words (on the path in use).
void sha256_compress(uint32_t state[8], const uint8_t block[64]);
// One-shot convenience.
void sha256(const void* data, size_t len, uint8_t out[32]);

// HMAC-SHA256 with a 32-byte key. `out` may be the memory of a block that
// was copied into `data` beforehand; `data` itself must not overlap `out`.
void hmac_sha256(const uint8_t key[32], const void* data, size_t len, uint8_t out[32]);

// HMAC-SHA256 over the concatenation of several byte runs, streamed (the
// inner hash is finished before `out` is written).
struct ByteRun {
    const void* data;
    size_t len;
};
void hmac_sha256_parts(const uint8_t key[32], std::initializer_list<ByteRun> data, uint8_t out[32]);

// PRK = HMAC-SHA256(salt, IKM).
void hkdf_extract(const uint8_t salt[32], const void* ikm, size_t ikm_len, uint8_t prk[32]);
// T(i) = HMAC-SHA256(PRK, T(i-1) | info | i); `prev` is nullptr for i = 1.
void hkdf_expand_block(const uint8_t prk[32], const uint8_t* prev, const void* info, size_t info_len, uint8_t i,
                       uint8_t out[32]);

// SHA-256(0x00 | msg) followed by SHA-256(0x01 | msg).
void sha256x2(const void* msg, size_t len, uint8_t out[64]);
// The same over the concatenation of several byte runs.
void sha256x2_parts(std::initializer_list<ByteRun> msg, uint8_t out[64]);

// The compression runs on the SHA extensions when the processor has them,
// else on the portable code; both give the same words. Tests force either.
enum class ShaPath { portable, sha_ni };
ShaPath sha256_path();
// Asking for SHA-NI on a processor without it keeps the portable path.
// Returns the path now in use.
ShaPath sha256_use_path(ShaPath p);

namespace detail {
void sha256_blocks_portable(uint32_t state[8], const uint8_t* data, size_t nblocks);
void sha256_blocks_shani(uint32_t state[8], const uint8_t* data, size_t nblocks);
extern const uint32_t kSha256K[64];
}  // namespace detail

}  // namespace crypto
