// The Edwards25519 group operations and the multiplications built on them.
//
// The choices and what each costs:
// - Extended coordinates, with lighter forms between steps (completed,
//   projective, cached, affine): an addition or doubling skips the
//   products its successor does not read, for the price of four point
//   structs instead of one.
// - The base point from a table of 32 x 8 affine multiples (and 64 odd
//   ones for verification), about 37 KB built on first use with one field
//   inversion per entry: a base-point multiplication is then 64 additions
//   and 4 doublings, against 255 of each for a plain double-and-add.
// - Constant time for secret scalars: every table entry of a row is read
//   and kept by mask, eight conditional moves per digit instead of one
//   load.
// - Verification alone runs in variable time (sliding windows on public
//   scalars, width 5 for the key and 8 for the base point): one chain of
//   doublings for both scalars, with an addition only at a non-zero digit,
//   about one in six for the key and one in nine for the base point.
// - Encoding inverts Z by the 254-squaring chain of field25519.h, shared
//   with the portable X25519 path.
#include "crypto/edwards25519.h"

#include <cstring>

#include "crypto/ct.h"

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

// The other point forms the multiplications pass between steps:
// completed, the result of an addition or doubling: x = X/Z, y = Y/T;
struct ge_completed {
    fe X, Y, Z, T;
};
// projective, all a doubling reads: x = X/Z, y = Y/Z;
struct ge_proj {
    fe X, Y, Z;
};
// an addend: Y + X, Y - X, Z and 2dT of an extended point;
struct ge_cached {
    fe YplusX, YminusX, Z, T2d;
};
// an addend with Z = 1: y + x, y - x, 2dxy.
struct ge_affine {
    fe yplusx, yminusx, xy2d;
};

ge_point to_extended(const ge_completed& c) {
    return ge_point{fe_mul(c.X, c.T), fe_mul(c.Y, c.Z), fe_mul(c.Z, c.T), fe_mul(c.X, c.Y)};
}

ge_proj to_proj(const ge_completed& c) { return ge_proj{fe_mul(c.X, c.T), fe_mul(c.Y, c.Z), fe_mul(c.Z, c.T)}; }

ge_cached to_cached(const ge_point& p) {
    return ge_cached{fe_add(p.Y, p.X), fe_sub(p.Y, p.X), p.Z, fe_mul(p.T, constants().d2)};
}

ge_affine to_affine(const ge_point& p) {
    const fe zinv = fe_invert(p.Z);
    const fe x = fe_mul(p.X, zinv), y = fe_mul(p.Y, zinv);
    return ge_affine{fe_add(y, x), fe_sub(y, x), fe_mul(fe_mul(x, y), constants().d2)};
}

// -q: x negated, so Y + X and Y - X trade places and T changes sign.
ge_cached negate(const ge_cached& q) { return ge_cached{q.YminusX, q.YplusX, q.Z, fe_neg(q.T2d)}; }
ge_affine negate(const ge_affine& q) { return ge_affine{q.yminusx, q.yplusx, fe_neg(q.xy2d)}; }

// The addition of ge_add, ending in completed form; zz2 is 2 Z1 Z2.
ge_completed add_parts(const ge_point& p, const fe& yplusx, const fe& yminusx, const fe& t2d, const fe& zz2) {
    const fe a = fe_mul(fe_add(p.Y, p.X), yplusx);
    const fe b = fe_mul(fe_sub(p.Y, p.X), yminusx);
    const fe c = fe_mul(p.T, t2d);
    return ge_completed{fe_sub(a, b), fe_add(a, b), fe_add(zz2, c), fe_sub(zz2, c)};
}

ge_completed add(const ge_point& p, const ge_cached& q) {
    const fe zz = fe_mul(p.Z, q.Z);
    return add_parts(p, q.YplusX, q.YminusX, q.T2d, fe_add(zz, zz));
}

ge_completed add(const ge_point& p, const ge_affine& q) {
    return add_parts(p, q.yplusx, q.yminusx, q.xy2d, fe_add(p.Z, p.Z));
}

// The doubling of ge_double, from three coordinates to completed form.
ge_completed dbl(const ge_proj& p) {
    const fe xx = fe_sq(p.X), yy = fe_sq(p.Y), zz = fe_sq(p.Z);
    const fe y3 = fe_add(yy, xx), z3 = fe_sub(yy, xx);
    return ge_completed{fe_sub(fe_sq(fe_add(p.X, p.Y)), y3), y3, z3, fe_sub(fe_add(zz, zz), z3)};
}

void affine_cmov(ge_affine& a, const ge_affine& b, uint64_t bit) {
    fe_cmov(a.yplusx, b.yplusx, bit);
    fe_cmov(a.yminusx, b.yminusx, bit);
    fe_cmov(a.xy2d, b.xy2d, bit);
}

// Odd multiples B, 3B, .. of the base point for the verification windows.
constexpr int kBaseWindow = 8;   // digits up to +-127
constexpr int kPointWindow = 5;  // digits up to +-15, for the public key

struct BaseTables {
    ge_affine rows[32][8];                  // rows[i][j] = (j + 1) 256^i B
    ge_affine odd[1 << (kBaseWindow - 2)];  // odd[j] = (2j + 1) B
};

const BaseTables& base_tables() {
    static const BaseTables t = [] {
        BaseTables b;
        ge_point row = constants().base;
        for (int i = 0; i < 32; ++i) {
            ge_point m = row;
            for (int j = 0; j < 8; ++j) {
                b.rows[i][j] = to_affine(m);
                ge_add(&m, &m, &row);
            }
            for (int k = 0; k < 8; ++k) ge_double(&row, &row);
        }
        ge_point m = constants().base, twice;
        ge_double(&twice, &m);
        for (ge_affine& e : b.odd) {
            e = to_affine(m);
            ge_add(&m, &m, &twice);
        }
        return b;
    }();
    return t;
}

// 1 when a == b, else 0, for values below 2^63; no branch.
uint64_t equal_bit(uint64_t a, uint64_t b) { return ((a ^ b) - 1) >> 63; }

// digit x 256^row B for a digit in -8 .. 8: all eight entries of the row
// are read and the wanted one kept by mask, then negated by mask.
ge_affine select_base(int row, int8_t digit) {
    const uint64_t neg = static_cast<uint64_t>(static_cast<uint8_t>(digit) >> 7);
    const uint64_t mask = 0 - neg;
    const uint64_t abs = (static_cast<uint64_t>(static_cast<int64_t>(digit)) ^ mask) - mask;
    ge_affine t{fe_one(), fe_one(), fe_zero()};  // the identity
    const ge_affine* entries = base_tables().rows[row];
    for (int j = 0; j < 8; ++j) affine_cmov(t, entries[j], equal_bit(abs, static_cast<uint64_t>(j + 1)));
    affine_cmov(t, negate(t), neg);
    return t;
}

// Bits 254 .. 0 as 64 signed radix-16 digits in -8 .. 8, e[63] in 0 .. 8.
void radix16(int8_t e[64], const uint8_t a[32]) {
    for (int i = 0; i < 32; ++i) {
        e[2 * i] = static_cast<int8_t>(a[i] & 15);
        e[2 * i + 1] = static_cast<int8_t>((a[i] >> 4) & 15);
    }
    e[63] &= 7;
    int carry = 0;
    for (int i = 0; i < 63; ++i) {
        const int v = e[i] + carry;
        carry = (v + 8) >> 4;
        e[i] = static_cast<int8_t>(v - carry * 16);
    }
    e[63] = static_cast<int8_t>(e[63] + carry);
}

// Bits 254 .. 0 as 256 digits, each 0 or odd with |digit| < 2^(w-1), any
// two non-zero digits at least w places apart. Branches on the scalar.
void wnaf(int8_t r[256], const uint8_t s[32], int w) {
    uint64_t k[4];
    std::memcpy(k, s, 32);
    k[3] &= ~(uint64_t{1} << 63);
    const int64_t width = int64_t{1} << w;
    for (int i = 0; i < 256; ++i) {
        int64_t d = 0;
        if (k[0] & 1) {
            d = static_cast<int64_t>(k[0] & static_cast<uint64_t>(width - 1));
            if (d >= width / 2) d -= width;
            if (d > 0) {
                k[0] -= static_cast<uint64_t>(d);  // the low bits are d: no borrow
            } else {
                uint64_t carry = static_cast<uint64_t>(-d);
                for (int j = 0; j < 4 && carry != 0; ++j) {
                    k[j] += carry;
                    carry = k[j] < carry;
                }
            }
        }
        r[i] = static_cast<int8_t>(d);
        k[0] = k[0] >> 1 | k[1] << 63;
        k[1] = k[1] >> 1 | k[2] << 63;
        k[2] = k[2] >> 1 | k[3] << 63;
        k[3] >>= 1;
    }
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

void ge_scalarmult_base(ge_point* out, const uint8_t scalar[32]) {
    int8_t e[64];
    radix16(e, scalar);
    // Odd digits first, times 16 by four doublings, then the even digits:
    // the rows hold multiples of 256^i, so 32 rows serve 64 digits.
    ge_point h = ge_identity();
    for (int i = 1; i < 64; i += 2) h = to_extended(add(h, select_base(i / 2, e[i])));
    ge_proj p{h.X, h.Y, h.Z};
    for (int i = 0; i < 3; ++i) p = to_proj(dbl(p));
    h = to_extended(dbl(p));
    for (int i = 0; i < 64; i += 2) h = to_extended(add(h, select_base(i / 2, e[i])));
    *out = h;
    wipe(e, sizeof e);
}

void ge_double_scalarmult_vartime(ge_point* out, const uint8_t a[32], const ge_point* A, const uint8_t b[32]) {
    int8_t an[256], bn[256];
    wnaf(an, a, kPointWindow);
    wnaf(bn, b, kBaseWindow);
    ge_cached a_odd[1 << (kPointWindow - 2)];  // A, 3A, .. 15A
    ge_point m = *A, twice;
    ge_double(&twice, A);
    const ge_cached twice_c = to_cached(twice);
    a_odd[0] = to_cached(m);
    for (int j = 1; j < (1 << (kPointWindow - 2)); ++j) {
        m = to_extended(add(m, twice_c));
        a_odd[j] = to_cached(m);
    }
    const ge_affine* b_odd = base_tables().odd;

    int i = 255;
    while (i >= 0 && an[i] == 0 && bn[i] == 0) --i;
    if (i < 0) {
        *out = ge_identity();
        return;
    }
    ge_proj r{fe_zero(), fe_one(), fe_one()};
    ge_completed c;
    for (;; --i) {
        c = dbl(r);
        if (an[i] > 0) c = add(to_extended(c), a_odd[an[i] / 2]);
        if (an[i] < 0) c = add(to_extended(c), negate(a_odd[-an[i] / 2]));
        if (bn[i] > 0) c = add(to_extended(c), b_odd[bn[i] / 2]);
        if (bn[i] < 0) c = add(to_extended(c), negate(b_odd[-bn[i] / 2]));
        if (i == 0) break;
        r = to_proj(c);
    }
    *out = to_extended(c);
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

}  // namespace crypto
