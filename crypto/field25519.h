// Arithmetic modulo p = 2^255 - 19, shared by X25519 and the Edwards group:
// five 51-bit limbs, 128-bit products, 2^255 = 19. Every operation runs the
// same instructions whatever the values (no branch, no secret index).
#pragma once

#include <cstdint>
#include <cstring>

namespace crypto::fe25519 {

struct fe {
    uint64_t v[5];
};

using u128 = unsigned __int128;
inline constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

inline fe fe_zero() { return fe{{0, 0, 0, 0, 0}}; }
inline fe fe_one() { return fe{{1, 0, 0, 0, 0}}; }

// Little-endian bytes, bit 255 ignored; values from p up are kept as they
// are and reduced by the arithmetic.
inline fe fe_frombytes(const uint8_t s[32]) {
    uint64_t w[4];
    std::memcpy(w, s, 32);
    return fe{{w[0] & kMask51, (w[0] >> 51 | w[1] << 13) & kMask51, (w[1] >> 38 | w[2] << 26) & kMask51,
               (w[2] >> 25 | w[3] << 39) & kMask51, (w[3] >> 12) & kMask51}};
}

inline void fe_carry(fe& h) {
    uint64_t c;
    c = h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[1] += c;
    c = h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[2] += c;
    c = h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[3] += c;
    c = h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] += c;
    c = h.v[4] >> 51;
    h.v[4] &= kMask51;
    h.v[0] += 19 * c;
}

// The value fully reduced modulo p, little-endian.
inline void fe_tobytes(uint8_t s[32], fe h) {
    fe_carry(h);
    fe_carry(h);
    // q = 1 exactly when h >= p: the carry out of bit 255 of h + 19.
    uint64_t q = (h.v[0] + 19) >> 51;
    q = (h.v[1] + q) >> 51;
    q = (h.v[2] + q) >> 51;
    q = (h.v[3] + q) >> 51;
    q = (h.v[4] + q) >> 51;
    h.v[0] += 19 * q;
    uint64_t c;
    c = h.v[0] >> 51;
    h.v[0] &= kMask51;
    h.v[1] += c;
    c = h.v[1] >> 51;
    h.v[1] &= kMask51;
    h.v[2] += c;
    c = h.v[2] >> 51;
    h.v[2] &= kMask51;
    h.v[3] += c;
    c = h.v[3] >> 51;
    h.v[3] &= kMask51;
    h.v[4] += c;
    h.v[4] &= kMask51;
    const uint64_t w[4] = {h.v[0] | h.v[1] << 51, h.v[1] >> 13 | h.v[2] << 38, h.v[2] >> 26 | h.v[3] << 25,
                           h.v[3] >> 39 | h.v[4] << 12};
    std::memcpy(s, w, 32);
}

inline fe fe_add(const fe& a, const fe& b) {
    fe h{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
    fe_carry(h);
    return h;
}

// a - b computed as a + 4p - b, so no limb goes below zero.
inline fe fe_sub(const fe& a, const fe& b) {
    constexpr uint64_t k0 = 0x1FFFFFFFFFFFB4, k = 0x1FFFFFFFFFFFFC;
    fe h{{a.v[0] + k0 - b.v[0], a.v[1] + k - b.v[1], a.v[2] + k - b.v[2], a.v[3] + k - b.v[3], a.v[4] + k - b.v[4]}};
    fe_carry(h);
    return h;
}

inline fe fe_neg(const fe& a) { return fe_sub(fe_zero(), a); }

// The same without the carry, for operands straight out of fe_mul, fe_sq
// or fe_mul_small (limbs below 2^51 + 2^13) whose result goes only into
// fe_mul, fe_sq or fe_mul_small: those take limbs up to 2^54, and these
// give less than 2^53.
inline fe fe_add_lazy(const fe& a, const fe& b) {
    return fe{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
}

// a + 2p - b.
inline fe fe_sub_lazy(const fe& a, const fe& b) {
    constexpr uint64_t k0 = 0xFFFFFFFFFFFDA, k = 0xFFFFFFFFFFFFE;
    return fe{
        {a.v[0] + k0 - b.v[0], a.v[1] + k - b.v[1], a.v[2] + k - b.v[2], a.v[3] + k - b.v[3], a.v[4] + k - b.v[4]}};
}

inline fe fe_reduce_wide(u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) {
    fe h;
    r1 += static_cast<uint64_t>(r0 >> 51);
    h.v[0] = static_cast<uint64_t>(r0) & kMask51;
    r2 += static_cast<uint64_t>(r1 >> 51);
    h.v[1] = static_cast<uint64_t>(r1) & kMask51;
    r3 += static_cast<uint64_t>(r2 >> 51);
    h.v[2] = static_cast<uint64_t>(r2) & kMask51;
    r4 += static_cast<uint64_t>(r3 >> 51);
    h.v[3] = static_cast<uint64_t>(r3) & kMask51;
    const uint64_t c = static_cast<uint64_t>(r4 >> 51);
    h.v[4] = static_cast<uint64_t>(r4) & kMask51;
    h.v[0] += c * 19;
    h.v[1] += h.v[0] >> 51;
    h.v[0] &= kMask51;
    return h;
}

inline fe fe_mul(const fe& a, const fe& b) {
    const uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
    const uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
    const uint64_t b1_19 = 19 * b1, b2_19 = 19 * b2, b3_19 = 19 * b3, b4_19 = 19 * b4;
    const u128 r0 = (u128)a0 * b0 + (u128)a1 * b4_19 + (u128)a2 * b3_19 + (u128)a3 * b2_19 + (u128)a4 * b1_19;
    const u128 r1 = (u128)a0 * b1 + (u128)a1 * b0 + (u128)a2 * b4_19 + (u128)a3 * b3_19 + (u128)a4 * b2_19;
    const u128 r2 = (u128)a0 * b2 + (u128)a1 * b1 + (u128)a2 * b0 + (u128)a3 * b4_19 + (u128)a4 * b3_19;
    const u128 r3 = (u128)a0 * b3 + (u128)a1 * b2 + (u128)a2 * b1 + (u128)a3 * b0 + (u128)a4 * b4_19;
    const u128 r4 = (u128)a0 * b4 + (u128)a1 * b3 + (u128)a2 * b2 + (u128)a3 * b1 + (u128)a4 * b0;
    return fe_reduce_wide(r0, r1, r2, r3, r4);
}

inline fe fe_sq(const fe& a) {
    const uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
    const uint64_t d0 = 2 * a0, d1 = 2 * a1, d2 = 2 * a2;
    const uint64_t a3_19 = 19 * a3, a4_19 = 19 * a4;
    const u128 r0 = (u128)a0 * a0 + (u128)d1 * a4_19 + (u128)d2 * a3_19;
    const u128 r1 = (u128)d0 * a1 + (u128)d2 * a4_19 + (u128)a3 * a3_19;
    const u128 r2 = (u128)d0 * a2 + (u128)a1 * a1 + (u128)(2 * a3) * a4_19;
    const u128 r3 = (u128)d0 * a3 + (u128)d1 * a2 + (u128)a4 * a4_19;
    const u128 r4 = (u128)d0 * a4 + (u128)d1 * a3 + (u128)a2 * a2;
    return fe_reduce_wide(r0, r1, r2, r3, r4);
}

inline fe fe_sq_n(fe a, int n) {
    for (int i = 0; i < n; ++i) a = fe_sq(a);
    return a;
}

inline fe fe_mul_small(const fe& a, uint32_t k) {
    return fe_reduce_wide((u128)a.v[0] * k, (u128)a.v[1] * k, (u128)a.v[2] * k, (u128)a.v[3] * k, (u128)a.v[4] * k);
}

// Swaps a and b when bit is 1, with a mask.
inline void fe_cswap(fe& a, fe& b, uint64_t bit) {
    const uint64_t mask = 0 - bit;
    for (int i = 0; i < 5; ++i) {
        const uint64_t x = mask & (a.v[i] ^ b.v[i]);
        a.v[i] ^= x;
        b.v[i] ^= x;
    }
}

// a becomes b when bit is 1, with a mask.
inline void fe_cmov(fe& a, const fe& b, uint64_t bit) {
    const uint64_t mask = 0 - bit;
    for (int i = 0; i < 5; ++i) a.v[i] ^= mask & (a.v[i] ^ b.v[i]);
}

// The common part of the two fixed exponentiation chains: z^11 and
// z^(2^250 - 1).
inline void fe_chain(const fe& z, fe& z11, fe& z_250_0) {
    const fe z2 = fe_sq(z);
    const fe z9 = fe_mul(fe_sq_n(z2, 2), z);
    z11 = fe_mul(z9, z2);
    const fe z_5_0 = fe_mul(fe_sq(z11), z9);
    const fe z_10_0 = fe_mul(fe_sq_n(z_5_0, 5), z_5_0);
    const fe z_20_0 = fe_mul(fe_sq_n(z_10_0, 10), z_10_0);
    const fe z_40_0 = fe_mul(fe_sq_n(z_20_0, 20), z_20_0);
    const fe z_50_0 = fe_mul(fe_sq_n(z_40_0, 10), z_10_0);
    const fe z_100_0 = fe_mul(fe_sq_n(z_50_0, 50), z_50_0);
    const fe z_200_0 = fe_mul(fe_sq_n(z_100_0, 100), z_100_0);
    z_250_0 = fe_mul(fe_sq_n(z_200_0, 50), z_50_0);
}

// z^(p-2) = 1/z (0 for 0): 254 squarings, 11 multiplications.
inline fe fe_invert(const fe& z) {
    fe z11, t;
    fe_chain(z, z11, t);
    return fe_mul(fe_sq_n(t, 5), z11);
}

// z^((p-5)/8) = z^(2^252 - 3).
inline fe fe_pow22523(const fe& z) {
    fe z11, t;
    fe_chain(z, z11, t);
    return fe_mul(fe_sq_n(t, 2), z);
}

// 1/a modulo p (0 for 0) by divsteps, for a below p; little-endian, the
// result below p. Constant-time like the rest; field25519_inv.cpp.
void fe_invert_divsteps(uint8_t out[32], const uint8_t a[32]);

inline bool fe_equal(const fe& a, const fe& b) {
    uint8_t x[32], y[32];
    fe_tobytes(x, a);
    fe_tobytes(y, b);
    return std::memcmp(x, y, 32) == 0;
}

inline int fe_parity(const fe& a) {
    uint8_t s[32];
    fe_tobytes(s, a);
    return s[0] & 1;
}

}  // namespace crypto::fe25519
