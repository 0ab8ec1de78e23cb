#include "crypto/phisign.h"

#include <cstring>

#include "crypto/ct.h"
#include "crypto/sha256.h"

namespace crypto {

using namespace fe25519;

namespace {

constexpr uint8_t kD[32] = {0xa3, 0x78, 0x59, 0x13, 0xca, 0x4d, 0xeb, 0x75, 0xab, 0xd8, 0x41,
                            0x41, 0x4d, 0x0a, 0x70, 0x00, 0x98, 0xe8, 0x79, 0x77, 0x79, 0x40,
                            0xc7, 0x8c, 0x73, 0xfe, 0x6f, 0x2b, 0xee, 0x6c, 0x03, 0x52};
constexpr uint8_t kD2[32] = {0x59, 0xf1, 0xb2, 0x26, 0x94, 0x9b, 0xd6, 0xeb, 0x56, 0xb1, 0x83,
                             0x82, 0x9a, 0x14, 0xe0, 0x00, 0x30, 0xd1, 0xf3, 0xee, 0xf2, 0x80,
                             0x8e, 0x19, 0xe7, 0xfc, 0xdf, 0x56, 0xdc, 0xd9, 0x06, 0x24};
constexpr uint8_t kSqrtM1[32] = {0xb0, 0xa0, 0x0e, 0x4a, 0x27, 0x1b, 0xee, 0xc4, 0x78, 0xe4, 0x2f,
                                 0xad, 0x06, 0x18, 0x43, 0x2f, 0xa7, 0xd7, 0xfb, 0x3d, 0x99, 0x00,
                                 0x4d, 0x2b, 0x0b, 0xdf, 0xc1, 0x4f, 0x80, 0x24, 0x83, 0x2b};
constexpr uint8_t kBx[32] = {0x1a, 0xd5, 0x25, 0x8f, 0x60, 0x2d, 0x56, 0xc9, 0xb2, 0xa7, 0x25,
                             0x95, 0x60, 0xc7, 0x2c, 0x69, 0x5c, 0xdc, 0xd6, 0xfd, 0x31, 0xe2,
                             0xa4, 0xc0, 0xfe, 0x53, 0x6e, 0xcd, 0xd3, 0x36, 0x69, 0x21};
constexpr uint8_t kBy[32] = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                             0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                             0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
constexpr uint8_t kBxy[32] = {0xa3, 0xdd, 0xb7, 0xa5, 0xb3, 0x8a, 0xde, 0x6d, 0xf5, 0x52, 0x51,
                              0x77, 0x80, 0x9f, 0xf0, 0x20, 0x7d, 0xe3, 0xab, 0x64, 0x8e, 0x4e,
                              0xea, 0x66, 0x65, 0x76, 0x8b, 0xd7, 0x0f, 0x5f, 0x87, 0x67};
// The group order l, little-endian.
constexpr int64_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

struct Constants {
    fe d, d2, sqrtm1;
    ge_point base;
};

// Turned into field elements once, on first use.
const Constants& constants() {
    static const Constants c = [] {
        Constants k;
        k.d = fe_frombytes(kD);
        k.d2 = fe_frombytes(kD2);
        k.sqrtm1 = fe_frombytes(kSqrtM1);
        k.base = ge_point{fe_frombytes(kBx), fe_frombytes(kBy), fe_one(), fe_frombytes(kBxy)};
        return k;
    }();
    return c;
}

void point_cmov(ge_point& a, const ge_point& b, uint64_t bit) {
    fe_cmov(a.X, b.X, bit);
    fe_cmov(a.Y, b.Y, bit);
    fe_cmov(a.Z, b.Z, bit);
    fe_cmov(a.T, b.T, bit);
}

// Reduces 64 signed accumulators (x[i] the coefficient of 2^(8i)) modulo l
// into 32 bytes: multiples of l come off from the top byte down to byte 32,
// then one correction pass and the carries.
void mod_l(uint8_t out[32], int64_t x[64]) {
    for (int i = 63; i >= 32; --i) {
        int64_t carry = 0;
        int j = i - 32;
        for (; j < i - 12; ++j) {
            x[j] += carry - 16 * x[i] * kL[j - (i - 32)];
            carry = (x[j] + 128) >> 8;
            x[j] -= carry * 256;
        }
        x[j] += carry;
        x[i] = 0;
    }
    int64_t carry = 0;
    for (int j = 0; j < 32; ++j) {
        x[j] += carry - (x[31] >> 4) * kL[j];
        carry = x[j] >> 8;
        x[j] &= 255;
    }
    for (int j = 0; j < 32; ++j) x[j] -= carry * kL[j];
    for (int i = 0; i < 32; ++i) {
        x[i + 1] += x[i] >> 8;
        out[i] = static_cast<uint8_t>(x[i] & 255);
    }
}

void clamp(uint8_t a[32]) {
    a[0] &= 248;
    a[31] &= 63;
    a[31] |= 64;
}

}  // namespace

ge_point ge_identity() { return ge_point{fe_zero(), fe_one(), fe_one(), fe_zero()}; }

ge_point ge_base() { return constants().base; }

void ge_add(ge_point* out, const ge_point* p, const ge_point* q) {
    const fe m1 = fe_mul(fe_sub(p->Y, p->X), fe_sub(q->Y, q->X));
    const fe m2 = fe_mul(fe_add(p->Y, p->X), fe_add(q->Y, q->X));
    const fe m3 = fe_mul(fe_mul(p->T, constants().d2), q->T);
    const fe zz = fe_mul(p->Z, q->Z);
    const fe m4 = fe_add(zz, zz);
    const fe e = fe_sub(m2, m1), f = fe_sub(m4, m3), g = fe_add(m4, m3), h = fe_add(m2, m1);
    *out = ge_point{fe_mul(e, f), fe_mul(g, h), fe_mul(f, g), fe_mul(e, h)};
}

void ge_double(ge_point* out, const ge_point* p) {
    const fe a = fe_sq(p->X);
    const fe b = fe_sq(p->Y);
    const fe zz = fe_sq(p->Z);
    const fe c = fe_add(zz, zz);
    const fe e = fe_sub(fe_sub(fe_sq(fe_add(p->X, p->Y)), a), b);
    const fe g = fe_sub(b, a);  // -a + b, the curve's a being -1
    const fe f = fe_sub(g, c);
    const fe h = fe_neg(fe_add(a, b));  // -a - b
    *out = ge_point{fe_mul(e, f), fe_mul(g, h), fe_mul(f, g), fe_mul(e, h)};
}

void ge_scalarmult(ge_point* out, const uint8_t scalar[32], const ge_point* q) {
    ge_point p = ge_identity(), s;
    for (int i = 254; i >= 0; --i) {
        ge_double(&p, &p);
        ge_add(&s, &p, q);
        point_cmov(p, s, (scalar[i >> 3] >> (i & 7)) & 1);
    }
    *out = p;
}

void ge_encode(uint8_t out[32], const ge_point* p) {
    const fe zinv = fe_invert(p->Z);
    const fe x = fe_mul(p->X, zinv);
    const fe y = fe_mul(p->Y, zinv);
    fe_tobytes(out, y);
    out[31] |= static_cast<uint8_t>(fe_parity(x) << 7);
}

int32_t ge_decode(ge_point* out, const uint8_t in[32]) {
    const Constants& k = constants();
    const fe y = fe_frombytes(in);
    const int sign = in[31] >> 7;
    const fe y2 = fe_sq(y);
    const fe u = fe_sub(y2, fe_one());
    const fe v = fe_add(fe_mul(k.d, y2), fe_one());
    const fe v3 = fe_mul(fe_sq(v), v);
    const fe v7 = fe_mul(fe_sq(v3), v);
    fe x = fe_mul(fe_mul(u, v3), fe_pow22523(fe_mul(u, v7)));
    const fe vx2 = fe_mul(v, fe_sq(x));
    if (!fe_equal(vx2, u)) {
        if (!fe_equal(vx2, fe_neg(u))) return -1;
        x = fe_mul(x, k.sqrtm1);
    }
    if (fe_parity(x) != sign) x = fe_neg(x);
    *out = ge_point{x, y, fe_one(), fe_mul(x, y)};
    return 0;
}

void sc_reduce(uint8_t out[32], const uint8_t in[64]) {
    int64_t x[64];
    for (int i = 0; i < 64; ++i) x[i] = in[i];
    mod_l(out, x);
    wipe(x, sizeof x);
}

void sc_muladd(uint8_t out[32], const uint8_t k[32], const uint8_t a[32], const uint8_t r[32]) {
    int64_t x[64] = {};
    for (int i = 0; i < 32; ++i) x[i] = r[i];
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) x[i + j] += int64_t{k[i]} * a[j];
    mod_l(out, x);
    wipe(x, sizeof x);
}

void phisign_keygen(phisign_keypair* kp) {
    uint8_t h[64];
    sha256x2(kp->bytes, 32, h);
    clamp(h);
    ge_point a;
    const ge_point b = ge_base();
    ge_scalarmult(&a, h, &b);
    ge_encode(kp->bytes + 32, &a);
    wipe(h, sizeof h);
}

int32_t phisign_sign(uint8_t sig[64], const phisign_keypair* kp, const void* msg, size_t len) {
    uint8_t h[64], nonce_hash[64], r[32], k_hash[64], k[32];
    sha256x2(kp->bytes, 32, h);
    clamp(h);  // h[0..31] = a, h[32..63] = prefix
    sha256x2_parts({{h + 32, 32}, {msg, len}}, nonce_hash);
    sc_reduce(r, nonce_hash);
    ge_point rp;
    const ge_point b = ge_base();
    ge_scalarmult(&rp, r, &b);
    ge_encode(sig, &rp);
    sha256x2_parts({{sig, 32}, {kp->bytes + 32, 32}, {msg, len}}, k_hash);
    sc_reduce(k, k_hash);
    sc_muladd(sig + 32, k, h, r);
    wipe(h, sizeof h);
    wipe(nonce_hash, sizeof nonce_hash);
    wipe(r, sizeof r);
    return 0;
}

int32_t phisign_verify(const uint8_t sig[64], const uint8_t pub[32], const void* msg, size_t len) {
    ge_point a;
    if (ge_decode(&a, pub) != 0) return -1;
    uint8_t k_hash[64], k[32];
    sha256x2_parts({{sig, 32}, {pub, 32}, {msg, len}}, k_hash);
    sc_reduce(k, k_hash);
    const ge_point neg_a{fe_neg(a.X), a.Y, a.Z, fe_neg(a.T)};
    const ge_point b = ge_base();
    ge_point sb, ka, p;
    ge_scalarmult(&sb, sig + 32, &b);
    ge_scalarmult(&ka, k, &neg_a);
    ge_add(&p, &sb, &ka);
    ge_point r;
    if (ge_decode(&r, sig) != 0) return -1;
    uint8_t lhs[32], rhs[32];
    ge_encode(lhs, &p);
    ge_encode(rhs, &r);
    return std::memcmp(lhs, rhs, 32) == 0 ? 0 : -1;
}

}  // namespace crypto
