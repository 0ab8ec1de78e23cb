#include "base/fma.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace base {

namespace {

using u128 = unsigned __int128;

// A finite value as sign * m * 2^e with an integer m.
struct Parts {
    bool negative;
    uint64_t m;
    int e;
};

Parts parts(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    if (field == 0) return {(bits >> 63) != 0, frac, -1074};
    return {(bits >> 63) != 0, frac | (uint64_t{1} << 52), field - 1075};
}

int top_bit(u128 v) {  // v != 0
    const uint64_t hi = static_cast<uint64_t>(v >> 64);
    return hi ? 127 - std::countl_zero(hi) : 63 - std::countl_zero(static_cast<uint64_t>(v));
}

// Moves the top bit of a non-zero m to bit 125, keeping m * 2^e.
void normalise(u128& m, int& e) {
    const int shift = 125 - top_bit(m);
    m <<= shift;
    e -= shift;
}

// v * 2^-d, doubled, with bit 0 set when bits were shifted out: a value
// strictly between the kept bits and the next unit, as the exact value is.
// Bit 0 is its own, so a sum or difference with an even partner rounds as
// the exact one does (at a rounding position well above bit 1).
u128 halve_sticky(u128 v, int d) {
    if (d >= 126) return v != 0;
    const bool lost = d > 0 && (v & ((u128{1} << d) - 1)) != 0;
    return ((v >> d) << 1) | lost;
}

// sign * m * 2^e rounded to nearest-even with `bits` significant bits and
// no exponent below `min_e` (the subnormal step), as a double (exact for
// both result types).
double round_to(bool negative, u128 m, int e, int bits, int min_e) {
    if (m == 0) return negative ? -0.0 : 0.0;
    int shift = top_bit(m) - (bits - 1);
    if (min_e - e > shift) shift = min_e - e;
    if (shift >= 128) return negative ? -0.0 : 0.0;
    if (shift > 0) {
        const u128 rest = m & ((u128{1} << shift) - 1);
        const u128 half = u128{1} << (shift - 1);
        m >>= shift;
        e += shift;
        if (rest > half || (rest == half && (m & 1))) ++m;  // a carry to 2^bits stays exact
    }
    const double v = std::ldexp(static_cast<double>(static_cast<uint64_t>(m)), e);
    return negative ? -v : v;
}

double exact(double a, double b, double c, int bits, int min_e) {
    const Parts pa = parts(a), pb = parts(b);
    u128 mp = static_cast<u128>(pa.m) * pb.m;
    int ep = pa.e + pb.e;
    const bool np = pa.negative != pb.negative;
    const Parts pc = parts(c);
    if (pc.m == 0) return round_to(np, mp, ep, bits, min_e);
    normalise(mp, ep);
    u128 mc = pc.m;
    int ec = pc.e;
    normalise(mc, ec);
    // The larger magnitude first; both have their top bit at 125, and both
    // are doubled (one exponent lower) to give the small one a sticky bit.
    const bool product_larger = ep > ec || (ep == ec && mp >= mc);
    const u128 big = (product_larger ? mp : mc) << 1;
    const int e = (product_larger ? ep : ec) - 1;
    const bool negative = product_larger ? np : pc.negative;
    const u128 small = halve_sticky(product_larger ? mc : mp, (product_larger ? ep - ec : ec - ep));
    if (np == pc.negative) return round_to(negative, big + small, e, bits, min_e);
    const u128 diff = big - small;
    return diff == 0 ? 0.0 : round_to(negative, diff, e, bits, min_e);
}

// A zero, infinite or NaN factor: the plain expression is exact.
bool plain_case(double a, double b) { return a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b); }

}  // namespace

double fma_exact(double a, double b, double c) {
    if (plain_case(a, b)) return a * b + c;
    if (!std::isfinite(c)) return c;  // the exact product is finite, even when a*b overflows
    return exact(a, b, c, 53, -1074);
}

float fma_exact(float a, float b, float c) {
    if (plain_case(a, b)) return a * b + c;
    if (!std::isfinite(c)) return c;
    return static_cast<float>(exact(a, b, c, 24, -149));
}

}  // namespace base
