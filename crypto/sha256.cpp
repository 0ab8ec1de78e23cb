// SHA-256, HMAC-SHA256, HKDF and sha256x2 (portable compression here; the
// SHA-NI compression is in sha256_shani.cpp).
#include "crypto/sha256.h"

#include <cstring>

#include "base/bytes.h"
#include "crypto/ct.h"
#include "hardware/dispatch.h"

namespace crypto {

namespace detail {
// Round constants: round t of the portable code adds entry t, and the SHA-NI code loads them four
// at a time per group.
const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {
// Every call passes n from 2 to 25; n of 0 would shift by 32, which C++ leaves undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
}  // namespace

// Compresses `nblocks` consecutive 64-byte blocks into the chaining words; zero blocks leave
// `state` unchanged.
void sha256_blocks_portable(uint32_t state[8], const uint8_t* data, size_t nblocks) {
    for (; nblocks > 0; --nblocks, data += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t) w[t] = base::load_be32(data + 4 * t);
        // Extends the 16 big-endian message words to the 64-word schedule.
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            const uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const uint32_t ch = (e & f) ^ (~e & g);
            const uint32_t t1 = h + S1 + ch + kSha256K[t] + w[t];
            const uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = S0 + maj;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adds the block's result onto the incoming chaining words.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}
}  // namespace detail

namespace {

using BlocksFn = void (*)(uint32_t*, const uint8_t*, size_t);

// The SHA-NI entry requires the same features as the target attribute of `sha256_blocks_shani`;
// the portable entry requires none.
constexpr hardware::PathEntry<ShaPath, BlocksFn> kPaths[] = {
    {ShaPath::sha_ni, hardware::kSha | hardware::kSse41 | hardware::kSsse3, detail::sha256_blocks_shani},
    {ShaPath::portable, 0, detail::sha256_blocks_portable},
};
constinit hardware::Dispatch g_paths{kPaths};

constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

}  // namespace

ShaPath sha256_path() { return g_paths.path(); }

ShaPath sha256_use_path(ShaPath p) { return g_paths.use(p); }

void sha256_compress(uint32_t state[8], const uint8_t block[64]) { g_paths.impl()(state, block, 1); }

void sha256_init(sha256_ctx* c) {
    std::memcpy(c->state, kInit, sizeof kInit);
    c->total = 0;
    c->used = 0;
}

// Example with 60 bytes waiting and len 200: 4 bytes fill the block, which is compressed; 192
// bytes go as 3 blocks straight from the input; the last 4 wait, so `used` ends at 4.
void sha256_update(sha256_ctx* c, const void* data, size_t len) {
    if (len == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    c->total += len;
    if (c->used > 0) {
        const size_t take = len < size_t(64 - c->used) ? len : size_t(64 - c->used);
        std::memcpy(c->block + c->used, p, take);
        c->used += static_cast<int32_t>(take);
        p += take;
        len -= take;
        // The block is still short, so all the input is absorbed.
        if (c->used < 64) return;
        g_paths.impl()(c->state, c->block, 1);
        c->used = 0;
    }
    if (len >= 64) {
        g_paths.impl()(c->state, p, len / 64);
        // Skips the bytes of the whole blocks; len & 63 is what remains.
        p += len & ~size_t{63};
        len &= 63;
    }
    if (len > 0) std::memcpy(c->block, p, len);
    c->used = static_cast<int32_t>(len);
}

// With used 55 the 0x80 byte takes byte 55 and the length fits after it in one block. With used 56
// or more there is no room for the 8-byte length, so the block is zero-filled and compressed, and
// a second block of zeros takes the length.
void sha256_final(sha256_ctx* c, uint8_t out[32]) {
    const int used = c->used;
    c->block[used] = 0x80;
    if (used >= 56) {
        std::memset(c->block + used + 1, 0, 63 - used);
        g_paths.impl()(c->state, c->block, 1);
        std::memset(c->block, 0, 56);
    } else {
        std::memset(c->block + used + 1, 0, 55 - used);
    }
    // The message length in bits, modulo 2^64.
    const uint64_t bits = c->total * 8;
    base::store_be64(c->block + 56, bits);
    g_paths.impl()(c->state, c->block, 1);
    for (int i = 0; i < 8; ++i) base::store_be32(out + 4 * i, c->state[i]);
    // Clears the whole context, so it must be initialized again before any reuse.
    wipe(c, sizeof *c);
}

void sha256(const void* data, size_t len, uint8_t out[32]) {
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, data, len);
    sha256_final(&c, out);
}

// The 32-byte key padded with zeros to 64 bytes and XORed with 0x36, then with 0x5c. Every run and
// the key are read before `out` is written, so `out` may overlap any of them.
void hmac_sha256_parts(const uint8_t key[32], std::initializer_list<ByteRun> data, uint8_t out[32]) {
    uint8_t pad[64];
    uint8_t inner[32];
    sha256_ctx c;
    for (int i = 0; i < 32; ++i) pad[i] = key[i] ^ 0x36;
    std::memset(pad + 32, 0x36, 32);
    sha256_init(&c);
    sha256_update(&c, pad, 64);
    for (const ByteRun& r : data) sha256_update(&c, r.data, r.len);
    sha256_final(&c, inner);
    for (int i = 0; i < 32; ++i) pad[i] = key[i] ^ 0x5c;
    std::memset(pad + 32, 0x5c, 32);
    sha256_init(&c);
    sha256_update(&c, pad, 64);
    sha256_update(&c, inner, 32);
    sha256_final(&c, out);
    wipe(pad, sizeof pad);
    wipe(inner, sizeof inner);
}

void hmac_sha256(const uint8_t key[32], const void* data, size_t len, uint8_t out[32]) {
    hmac_sha256_parts(key, {{data, len}}, out);
}

void hkdf_extract(const uint8_t salt[32], const void* ikm, size_t ikm_len, uint8_t prk[32]) {
    hmac_sha256(salt, ikm, ikm_len, prk);
}

// A null `prev` counts as zero bytes, which gives T(1).
void hkdf_expand_block(const uint8_t prk[32], const uint8_t* prev, const void* info, size_t info_len, uint8_t i,
                       uint8_t out[32]) {
    // The pieces are streamed, so `out` may be the previous block.
    hmac_sha256_parts(prk, {{prev, prev ? 32u : 0u}, {info, info_len}, {&i, 1}}, out);
}

// The halves are hashed with a leading byte of 0 and then 1. The first half is written to `out`
// before the runs are read again, so `out` must not overlap them.
void sha256x2_parts(std::initializer_list<ByteRun> msg, uint8_t out[64]) {
    for (uint8_t half = 0; half < 2; ++half) {
        sha256_ctx c;
        sha256_init(&c);
        sha256_update(&c, &half, 1);
        for (const ByteRun& r : msg) sha256_update(&c, r.data, r.len);
        sha256_final(&c, out + 32 * half);
    }
}

void sha256x2(const void* msg, size_t len, uint8_t out[64]) { sha256x2_parts({{msg, len}}, out); }

}  // namespace crypto
