/*
 * Computes X25519 by copying and clamping the scalar, then running one of two Montgomery ladders
 * picked by feature bits: the MULX/ADX ladder or the portable one on the fe25519 field. Both
 * ladders take the clamped scalar and write the encoded result, so `x25519` only adds the clamp
 * and the wipe of its copy. The portable ladder walks the scalar bits from 254 down to 0 with
 * conditional swaps, so which pair it works on never depends on a branch.
 */
#include "crypto/x25519.h"

#include "crypto/ct.h"
#include "crypto/field25519.h"
#include "crypto/scalar25519.h"
#include "hardware/dispatch.h"

namespace crypto {

using namespace fe25519;

const uint8_t x25519_base_u[32] = {9};

namespace detail {

void x25519_ladder_portable(uint8_t out[32], const uint8_t k[32], const uint8_t u[32]) {
    const fe x1 = fe_frombytes(u);
    fe x2 = fe_one(), z2 = fe_zero(), x3 = x1, z3 = fe_one();
    uint64_t swap = 0;
    // Bit 255 is never read: the clamp clears it and sets bit 254.
    for (int t = 254; t >= 0; --t) {
        const uint64_t bit = (k[t >> 3] >> (t & 7)) & 1;
        // `swap` carries the previous bit, so the pairs are exchanged only when consecutive bits
        // differ; for bits 1 then 1 the second step swaps nothing.
        swap ^= bit;
        fe_cswap(x2, x3, swap);
        fe_cswap(z2, z3, swap);
        swap = bit;

        // Every sum and difference goes straight into a product, and every
        // operand comes out of one (or is u, 1 or 0): no carries.
        const fe a = fe_add_lazy(x2, z2);
        const fe aa = fe_sq(a);
        const fe b = fe_sub_lazy(x2, z2);
        const fe bb = fe_sq(b);
        const fe e = fe_sub_lazy(aa, bb);
        const fe c = fe_add_lazy(x3, z3);
        const fe d = fe_sub_lazy(x3, z3);
        const fe da = fe_mul(d, a);
        const fe cb = fe_mul(c, b);
        x3 = fe_sq(fe_add_lazy(da, cb));
        z3 = fe_mul(x1, fe_sq(fe_sub_lazy(da, cb)));
        x2 = fe_mul(aa, bb);
        z2 = fe_mul(e, fe_add_lazy(aa, fe_mul_small(e, 121665)));
    }
    // Undoes the exchange still pending after bit 0.
    fe_cswap(x2, x3, swap);
    fe_cswap(z2, z3, swap);
    fe_tobytes(out, fe_mul(x2, fe_invert(z2)));
}

}  // namespace detail

namespace {

using LadderFn = void (*)(uint8_t out[32], const uint8_t k[32], const uint8_t u[32]);

// The MULX entry needs BMI2 and ADX; the portable entry needs no feature bits.
constexpr hardware::PathEntry<X25519Path, LadderFn> kPaths[] = {
    {X25519Path::mulx, hardware::kBmi2 | hardware::kAdx, detail::x25519_ladder_mulx},
    {X25519Path::portable, 0, detail::x25519_ladder_portable},
};
// constinit forces constant initialization, so the table is ready before any dynamic initializer
// can call `x25519`.
constinit hardware::Dispatch g_paths{kPaths};

LadderFn ladder() { return g_paths.impl(); }

}  // namespace

X25519Path x25519_path() { return g_paths.path(); }

X25519Path x25519_use_path(X25519Path p) { return g_paths.use(p); }

void x25519(uint8_t out[32], const uint8_t scalar[32], const uint8_t u[32]) {
    // A copy, so the caller's scalar stays unclamped; it is wiped once the ladder returns.
    uint8_t k[32];
    for (int i = 0; i < 32; ++i) k[i] = scalar[i];
    sc_clamp(k);
    ladder()(out, k, u);
    wipe(k, sizeof k);
}

}  // namespace crypto
