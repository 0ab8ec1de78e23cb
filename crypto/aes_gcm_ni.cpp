// AES-256-GCM on AES-NI and PCLMULQDQ, and a wider path on VAES and
// VPCLMULQDQ. Each is only called after the processor was found to have
// its instructions.
//
// CTR runs eight blocks at a time; GHASH folds eight blocks per reduction
// with the powers H^1..H^8. Operands are byte-reflected, so one carry-less
// product and a shift left by one bit give the product in GCM's bit order;
// the reduction is linear, so products can be summed before it.
#include <immintrin.h>

#include <cstring>

#include "crypto/aes_gcm.h"

#define KESTROVA_AESNI __attribute__((target("aes,pclmul,sse4.1,ssse3")))
#define KESTROVA_WIDE_TARGET "aes,pclmul,sse4.1,ssse3,avx,avx2,vaes,vpclmulqdq"

namespace crypto::detail {

namespace {

struct RoundKeys {
    __m128i k[15];
};

KESTROVA_AESNI inline void load_keys(const aes256_key_schedule* ks, RoundKeys& rk) {
    for (int i = 0; i < 15; ++i) rk.k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(ks->rk[i]));
}

KESTROVA_AESNI inline __m128i encrypt1(const RoundKeys& rk, __m128i b) {
    b = _mm_xor_si128(b, rk.k[0]);
    for (int r = 1; r < 14; ++r) b = _mm_aesenc_si128(b, rk.k[r]);
    return _mm_aesenclast_si128(b, rk.k[14]);
}

KESTROVA_AESNI inline __m128i counter(__m128i iv_block, uint32_t ctr) {
    return _mm_insert_epi32(iv_block, static_cast<int>(__builtin_bswap32(ctr)), 3);
}

KESTROVA_AESNI inline __m128i load_iv(const uint8_t iv[12]) {
    uint8_t b[16] = {};
    std::memcpy(b, iv, 12);
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
}

KESTROVA_AESNI inline __m128i byte_reverse(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The 256-bit carry-less product of a and b.
KESTROVA_AESNI inline void clmul(__m128i a, __m128i b, __m128i& lo, __m128i& hi) {
    __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
    lo = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x00), _mm_slli_si128(mid, 8));
    hi = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x11), _mm_srli_si128(mid, 8));
}

// Shift the product left by one bit and reduce it modulo
// x^128 + x^7 + x^2 + x + 1 (both phases).
KESTROVA_AESNI inline __m128i reduce(__m128i lo, __m128i hi) {
    __m128i c_lo = _mm_srli_epi32(lo, 31);
    __m128i c_hi = _mm_srli_epi32(hi, 31);
    lo = _mm_slli_epi32(lo, 1);
    hi = _mm_slli_epi32(hi, 1);
    const __m128i cross = _mm_srli_si128(c_lo, 12);
    c_hi = _mm_slli_si128(c_hi, 4);
    c_lo = _mm_slli_si128(c_lo, 4);
    lo = _mm_or_si128(lo, c_lo);
    hi = _mm_or_si128(_mm_or_si128(hi, c_hi), cross);

    __m128i a = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
    const __m128i carry = _mm_srli_si128(a, 4);
    a = _mm_slli_si128(a, 12);
    lo = _mm_xor_si128(lo, a);
    __m128i b = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
    b = _mm_xor_si128(b, carry);
    lo = _mm_xor_si128(lo, b);
    return _mm_xor_si128(hi, lo);
}

KESTROVA_AESNI inline __m128i gf_mul(__m128i a, __m128i b) {
    __m128i lo, hi;
    clmul(a, b, lo, hi);
    return reduce(lo, hi);
}

struct Ghash {
    __m128i h[16];  // h[i] = H^(i+1), reflected; the AES-NI path uses 8
    __m128i x;
};

KESTROVA_AESNI void ghash_init(Ghash& g, __m128i h, int powers) {
    g.h[0] = byte_reverse(h);
    for (int i = 1; i < powers; ++i) g.h[i] = gf_mul(g.h[i - 1], g.h[0]);
    g.x = _mm_setzero_si128();
}

// Absorbs `len` bytes, the last block zero-padded.
KESTROVA_AESNI void ghash_update(Ghash& g, const uint8_t* p, size_t len) {
    for (; len >= 128; p += 128, len -= 128) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        for (int i = 0; i < 8; ++i) {
            __m128i b = byte_reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)));
            if (i == 0) b = _mm_xor_si128(b, g.x);
            __m128i l, h;
            clmul(b, g.h[7 - i], l, h);
            lo = _mm_xor_si128(lo, l);
            hi = _mm_xor_si128(hi, h);
        }
        g.x = reduce(lo, hi);
    }
    for (; len > 0; p += 16, len = len > 16 ? len - 16 : 0) {
        uint8_t blk[16] = {};
        std::memcpy(blk, p, len < 16 ? len : 16);
        const __m128i b = byte_reverse(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blk)));
        g.x = gf_mul(_mm_xor_si128(g.x, b), g.h[0]);
    }
}

// CTR over `len` bytes from counter `ctr`.
KESTROVA_AESNI void ctr_from(const RoundKeys& rk, __m128i base, uint32_t ctr, const uint8_t* in, size_t len,
                             uint8_t* out) {
    for (; len >= 128; in += 128, out += 128, len -= 128, ctr += 8) {
        __m128i b[8];
        for (int i = 0; i < 8; ++i) b[i] = _mm_xor_si128(counter(base, ctr + i), rk.k[0]);
        for (int r = 1; r < 14; ++r)
            for (int i = 0; i < 8; ++i) b[i] = _mm_aesenc_si128(b[i], rk.k[r]);
        for (int i = 0; i < 8; ++i) {
            b[i] = _mm_aesenclast_si128(b[i], rk.k[14]);
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_xor_si128(b[i], d));
        }
    }
    for (; len > 0; ++ctr) {
        const __m128i ks_block = encrypt1(rk, counter(base, ctr));
        if (len >= 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(ks_block, d));
            in += 16;
            out += 16;
            len -= 16;
        } else {
            uint8_t k[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(k), ks_block);
            for (size_t i = 0; i < len; ++i) out[i] = in[i] ^ k[i];
            len = 0;
        }
    }
}

using GhashUpdateFn = void (*)(Ghash& g, const uint8_t* p, size_t len);

// E(K, J0) XOR GHASH(H; AAD, C, lengths), with `powers` powers of H for
// `update` to fold with.
KESTROVA_AESNI void tag_with(const aes256_key_schedule* ks, int powers, GhashUpdateFn update, const uint8_t iv[12],
                             const uint8_t* aad, size_t aad_len, const uint8_t* ct, size_t len, uint8_t tag[16]) {
    RoundKeys rk;
    load_keys(ks, rk);
    Ghash g;
    ghash_init(g, encrypt1(rk, _mm_setzero_si128()), powers);
    update(g, aad, aad_len);
    update(g, ct, len);
    uint8_t lengths[16];
    const uint64_t bits[2] = {static_cast<uint64_t>(aad_len) * 8, static_cast<uint64_t>(len) * 8};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 8; ++i) lengths[8 * half + i] = static_cast<uint8_t>(bits[half] >> (56 - 8 * i));
    ghash_update(g, lengths, 16);
    const __m128i s = _mm_xor_si128(byte_reverse(g.x), encrypt1(rk, counter(load_iv(iv), 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tag), s);
}

// The wide path: VAES and VPCLMULQDQ on 256-bit registers, two blocks to
// a register. CTR runs sixteen blocks at a time; GHASH folds sixteen
// blocks per reduction with H^1..H^16 (each register's low lane holds the
// earlier block, so it takes the higher power). What is left after the
// sixteen-block loops goes through the AES-NI code above.

__attribute__((target(KESTROVA_WIDE_TARGET))) inline __m256i byte_reverse2(__m256i x) {
    return _mm256_shuffle_epi8(
        x, _mm256_broadcastsi128_si256(_mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
}

__attribute__((target(KESTROVA_WIDE_TARGET))) void ghash_update_wide(Ghash& g, const uint8_t* p, size_t len) {
    if (len >= 256) {
        __m256i hp[8];  // hp[j] = H^(16-2j) (low lane), H^(15-2j) (high lane)
        for (int j = 0; j < 8; ++j) hp[j] = _mm256_set_m128i(g.h[14 - 2 * j], g.h[15 - 2 * j]);
        for (; len >= 256; p += 256, len -= 256) {
            __m256i lo = _mm256_setzero_si256(), hi = lo, mid = lo;
            for (int j = 0; j < 8; ++j) {
                __m256i d = byte_reverse2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j)));
                if (j == 0) d = _mm256_xor_si256(d, _mm256_set_m128i(_mm_setzero_si128(), g.x));
                lo = _mm256_xor_si256(lo, _mm256_clmulepi64_epi128(d, hp[j], 0x00));
                hi = _mm256_xor_si256(hi, _mm256_clmulepi64_epi128(d, hp[j], 0x11));
                mid = _mm256_xor_si256(mid, _mm256_xor_si256(_mm256_clmulepi64_epi128(d, hp[j], 0x10),
                                                             _mm256_clmulepi64_epi128(d, hp[j], 0x01)));
            }
            const __m128i l = _mm_xor_si128(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
            const __m128i h = _mm_xor_si128(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
            const __m128i m = _mm_xor_si128(_mm256_castsi256_si128(mid), _mm256_extracti128_si256(mid, 1));
            g.x = reduce(_mm_xor_si128(l, _mm_slli_si128(m, 8)), _mm_xor_si128(h, _mm_srli_si128(m, 8)));
        }
    }
    ghash_update(g, p, len);
}

}  // namespace

KESTROVA_AESNI void gcm_ctr_ni(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* in, size_t len,
                               uint8_t* out) {
    RoundKeys rk;
    load_keys(ks, rk);
    ctr_from(rk, load_iv(iv), 2, in, len, out);
}

KESTROVA_AESNI void gcm_tag_ni(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* aad, size_t aad_len,
                               const uint8_t* ct, size_t len, uint8_t tag[16]) {
    tag_with(ks, 8, ghash_update, iv, aad, aad_len, ct, len, tag);
}

__attribute__((target(KESTROVA_WIDE_TARGET))) void gcm_ctr_wide(const aes256_key_schedule* ks, const uint8_t iv[12],
                                                                const uint8_t* in, size_t len, uint8_t* out) {
    RoundKeys rk;
    load_keys(ks, rk);
    const __m128i base = load_iv(iv);
    uint32_t ctr = 2;
    if (len >= 256) {
        __m256i k[15];
        for (int r = 0; r < 15; ++r) k[r] = _mm256_broadcastsi128_si256(rk.k[r]);
        // Counter blocks byte-reversed: the 32-bit counter is then each
        // lane's low word, and a 32-bit add wraps it as inc32 does.
        __m256i rev = _mm256_add_epi32(_mm256_broadcastsi128_si256(byte_reverse(counter(base, ctr))),
                                       _mm256_set_epi32(0, 0, 0, 1, 0, 0, 0, 0));
        const __m256i two = _mm256_set_epi32(0, 0, 0, 2, 0, 0, 0, 2);
        for (; len >= 256; in += 256, out += 256, len -= 256, ctr += 16) {
            __m256i b[8];
            for (int i = 0; i < 8; ++i) {
                b[i] = _mm256_xor_si256(byte_reverse2(rev), k[0]);
                rev = _mm256_add_epi32(rev, two);
            }
            for (int r = 1; r < 14; ++r)
                for (int i = 0; i < 8; ++i) b[i] = _mm256_aesenc_epi128(b[i], k[r]);
            for (int i = 0; i < 8; ++i) {
                b[i] = _mm256_aesenclast_epi128(b[i], k[14]);
                const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * i));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), _mm256_xor_si256(b[i], d));
            }
        }
    }
    ctr_from(rk, base, ctr, in, len, out);
}

void gcm_tag_wide(const aes256_key_schedule* ks, const uint8_t iv[12], const uint8_t* aad, size_t aad_len,
                  const uint8_t* ct, size_t len, uint8_t tag[16]) {
    tag_with(ks, 16, ghash_update_wide, iv, aad, aad_len, ct, len, tag);
}

}  // namespace crypto::detail
