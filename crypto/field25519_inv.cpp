// Inversion modulo p = 2^255 - 19 by Bernstein and Yang's divsteps
// ("Fast constant-time gcd computation and modular inversion", 2019), in
// the half-delta form: 590 steps, enough for any input below 2^256, run as
// ten batches of 59. Each batch works on the low 64 bits of f and g only
// and builds a 2x2 matrix (scaled by 2^62); the matrix is then applied to
// the full f and g (divided by 2^62 exactly) and to d and e, the
// coefficients of the input, modulo p (divided by 2^62 after adding the
// multiple of p that clears the low 62 bits).
//
// Numbers are five signed 62-bit limbs, value = sum v[i] 2^(62 i). Every
// step runs the same instructions whatever the values: the choices are
// masks, the loops count steps.
#include <cstring>

#include "crypto/field25519.h"

namespace crypto::fe25519 {

namespace {

using i128 = __int128;
constexpr uint64_t kM62 = UINT64_MAX >> 2;

struct s62 {
    int64_t v[5];
};

// p as -19 + 2^7 2^248: limbs 1 to 3 are zero.
constexpr int64_t kP0 = -19, kP4 = 128;
// p^-1 modulo 2^62.
constexpr uint64_t kPInv62 = 0x39435e50d79435e5;

struct Trans {
    int64_t u, v, q, r;
};

// 59 divsteps on the low bits of f and g. zeta is -(delta + 1/2).
int64_t divsteps_59(int64_t zeta, uint64_t f0, uint64_t g0, Trans* t) {
    // The identity scaled by 2^3, so 59 doublings make it 2^62.
    uint64_t u = 8, v = 0, q = 0, r = 8, f = f0, g = g0;
    for (int i = 3; i < 62; ++i) {
        // c1: zeta < 0; c2: g odd.
        uint64_t c1 = static_cast<uint64_t>(zeta >> 63);
        const uint64_t c2 = 0 - (g & 1);
        // g (and q, r) plus f (u, v), negated when zeta < 0, when g is odd.
        const uint64_t x = (f ^ c1) - c1, y = (u ^ c1) - c1, z = (v ^ c1) - c1;
        g += x & c2;
        q += y & c2;
        r += z & c2;
        // When both: zeta becomes -zeta - 2 and f (u, v) gets the new g
        // (q, r), which is the swap; else zeta - 1.
        c1 &= c2;
        zeta = (zeta ^ static_cast<int64_t>(c1)) - 1;
        f += g & c1;
        u += q & c1;
        v += r & c1;
        g >>= 1;
        u <<= 1;
        v <<= 1;
    }
    t->u = static_cast<int64_t>(u);
    t->v = static_cast<int64_t>(v);
    t->q = static_cast<int64_t>(q);
    t->r = static_cast<int64_t>(r);
    return zeta;
}

// [d, e] = t [d, e] / 2^62 modulo p, d and e staying in (-2p, p).
void update_de(s62* d, s62* e, const Trans& t) {
    const int64_t u = t.u, v = t.v, q = t.q, r = t.r;
    // md and me start as u, q when d < 0 and v, r when e < 0, which keeps
    // the results above -2p.
    const int64_t sd = d->v[4] >> 63, se = e->v[4] >> 63;
    int64_t md = (u & sd) + (v & se);
    int64_t me = (q & sd) + (r & se);
    i128 cd = (i128)u * d->v[0] + (i128)v * e->v[0];
    i128 ce = (i128)q * d->v[0] + (i128)r * e->v[0];
    // The multiples of p that clear the low 62 bits.
    md -= static_cast<int64_t>((kPInv62 * static_cast<uint64_t>(cd) + static_cast<uint64_t>(md)) & kM62);
    me -= static_cast<int64_t>((kPInv62 * static_cast<uint64_t>(ce) + static_cast<uint64_t>(me)) & kM62);
    cd += (i128)kP0 * md;
    ce += (i128)kP0 * me;
    cd >>= 62;
    ce >>= 62;
    for (int i = 1; i < 5; ++i) {
        cd += (i128)u * d->v[i] + (i128)v * e->v[i];
        ce += (i128)q * d->v[i] + (i128)r * e->v[i];
        if (i == 4) {
            cd += (i128)kP4 * md;
            ce += (i128)kP4 * me;
        }
        d->v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cd) & kM62);
        e->v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(ce) & kM62);
        cd >>= 62;
        ce >>= 62;
    }
    d->v[4] = static_cast<int64_t>(cd);
    e->v[4] = static_cast<int64_t>(ce);
}

// [f, g] = t [f, g] / 2^62, exact.
void update_fg(s62* f, s62* g, const Trans& t) {
    const int64_t u = t.u, v = t.v, q = t.q, r = t.r;
    i128 cf = (i128)u * f->v[0] + (i128)v * g->v[0];
    i128 cg = (i128)q * f->v[0] + (i128)r * g->v[0];
    cf >>= 62;
    cg >>= 62;
    for (int i = 1; i < 5; ++i) {
        cf += (i128)u * f->v[i] + (i128)v * g->v[i];
        cg += (i128)q * f->v[i] + (i128)r * g->v[i];
        f->v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cf) & kM62);
        g->v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cg) & kM62);
        cf >>= 62;
        cg >>= 62;
    }
    f->v[4] = static_cast<int64_t>(cf);
    g->v[4] = static_cast<int64_t>(cg);
}

// Carries so limbs 0 to 3 are in [0, 2^62), then adds p when r < 0 (by
// its top limb) and carries again: r in (-p, p) comes out in [0, p), r in
// (-2p, p) in (-p, p) and carried.
void add_p_if_negative(int64_t r[5]) {
    for (int i = 0; i < 4; ++i) {
        r[i + 1] += r[i] >> 62;
        r[i] &= static_cast<int64_t>(kM62);
    }
    const int64_t neg = r[4] >> 63;
    r[0] += kP0 & neg;
    r[4] += kP4 & neg;
    for (int i = 0; i < 4; ++i) {
        r[i + 1] += r[i] >> 62;
        r[i] &= static_cast<int64_t>(kM62);
    }
}

}  // namespace

void fe_invert_divsteps(uint8_t out[32], const uint8_t in[32]) {
    uint64_t w[4];
    std::memcpy(w, in, 32);
    s62 f{{kP0, 0, 0, 0, kP4}};
    s62 g{{static_cast<int64_t>(w[0] & kM62), static_cast<int64_t>((w[0] >> 62 | w[1] << 2) & kM62),
           static_cast<int64_t>((w[1] >> 60 | w[2] << 4) & kM62), static_cast<int64_t>((w[2] >> 58 | w[3] << 6) & kM62),
           static_cast<int64_t>(w[3] >> 56)}};
    s62 d{{0, 0, 0, 0, 0}}, e{{1, 0, 0, 0, 0}};
    int64_t zeta = -1;
    for (int i = 0; i < 10; ++i) {
        Trans t;
        zeta = divsteps_59(zeta, static_cast<uint64_t>(f.v[0]), static_cast<uint64_t>(g.v[0]), &t);
        update_de(&d, &e, t);
        update_fg(&f, &g, t);
    }
    // g is 0 and f is +-1 (or +-p for an input of 0, with d = 0): the
    // inverse is d times the sign of f, brought from (-2p, p) to [0, p).
    int64_t r[5] = {d.v[0], d.v[1], d.v[2], d.v[3], d.v[4]};
    add_p_if_negative(r);
    const int64_t neg = f.v[4] >> 63;
    for (int i = 0; i < 5; ++i) r[i] = (r[i] ^ neg) - neg;
    add_p_if_negative(r);
    w[0] = static_cast<uint64_t>(r[0]) | static_cast<uint64_t>(r[1]) << 62;
    w[1] = static_cast<uint64_t>(r[1]) >> 2 | static_cast<uint64_t>(r[2]) << 60;
    w[2] = static_cast<uint64_t>(r[2]) >> 4 | static_cast<uint64_t>(r[3]) << 58;
    w[3] = static_cast<uint64_t>(r[3]) >> 6 | static_cast<uint64_t>(r[4]) << 56;
    std::memcpy(out, w, 32);
}

}  // namespace crypto::fe25519
