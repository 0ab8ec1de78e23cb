// The exact integer fused multiply-add against the C library's (correctly
// rounded on this system), over values that stress its rounding: random
// bits, near cancellations, subnormal and overflowing results, ties.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "base/fma.h"

namespace {

bool same(double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y) || (x != x && y != y); }
bool same(float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y) || (x != x && y != y); }

}  // namespace

TEST(FmaExact, AgreesWithTheLibraryOnChosenValues) {
    const double tiny = std::numeric_limits<double>::denorm_min(), big = DBL_MAX, e = DBL_EPSILON;
    const double inf = INFINITY, nan = NAN;
    const double cases[][3] = {
        {1 + e, 1 + e, -1},  // only the fused sum keeps 2^-104
        {1 + e, 1 - e / 2, -1},
        {0.1, 10, -1},
        {big, 2, -big},  // the product alone overflows
        {big, 1 + e, -big},
        {big, 1, big / (1ull << 53)},  // rounds up to infinity
        {tiny, 0.5, 0},                // a tie below the smallest subnormal
        {tiny, 1.5, 0},
        {tiny * 3, 0.5, 0},
        {DBL_MIN, 0.5, tiny},
        {DBL_MIN, -1, DBL_MIN},  // exact zero: +0
        {-1, 1, 1},
        {-0.0, 1, -0.0},
        {0.0, -1, -0.0},
        {1, 1, -0.0},
        {inf, 0, 1},
        {inf, 1, -inf},
        {nan, 1, 1},
        {1, 1, inf},
        {1e308, 1e10, -inf},
        {0x1.fffffffffffffp0, 0x1.fffffffffffffp0, -0x1.ffffffffffffep1},
        {0x1p-600, 0x1p-600, 1},  // a product below every sticky bit
        {0x1p-600, -0x1p-600, 1},
        {1, 0x1p-1074, -0x1p-1074},
        {3, 0x1p-1074, -0x1p-1073},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same(base::fma_exact(c[0], c[1], c[2]), std::fma(c[0], c[1], c[2])))
            << std::hexfloat << c[0] << " " << c[1] << " " << c[2];
}

TEST(FmaExact, AgreesWithTheLibraryOnRandomValues) {
    std::mt19937_64 g(20261215);
    const auto any = [&] { return std::bit_cast<double>(g()); };
    // A significand with an exponent in [-lo, lo].
    const auto ranged = [&](int lo) {
        const double m = 1 + static_cast<double>(g() >> 11) * 0x1p-53;
        return std::ldexp(g() & 1 ? -m : m, static_cast<int>(g() % (2 * lo + 1)) - lo);
    };
    int wrong = 0;
    for (int i = 0; i < 300000 && wrong < 5; ++i) {
        double a, b, c;
        switch (i % 5) {
        case 0:
            a = any(), b = any(), c = any();
            break;
        case 1:
            a = ranged(4), b = ranged(4), c = ranged(8);
            break;
        case 2:
            a = ranged(4), b = ranged(4), c = -a * b;
            break;  // near cancellation
        case 3:
            a = ranged(600), b = ranged(600), c = ranged(1100);
            break;  // subnormal, overflow
        default:
            a = ranged(30), b = ranged(30), c = std::ldexp(ranged(0), static_cast<int>(g() % 200) - 100);
        }
        const double got = base::fma_exact(a, b, c), want = std::fma(a, b, c);
        if (!same(got, want)) {
            ++wrong;
            ADD_FAILURE() << std::hexfloat << a << " " << b << " " << c << ": " << got << " != " << want;
        }
        const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c);
        const float fgot = base::fma_exact(fa, fb, fc), fwant = std::fma(fa, fb, fc);
        if (!same(fgot, fwant)) {
            ++wrong;
            ADD_FAILURE() << std::hexfloat << fa << " " << fb << " " << fc << ": " << fgot << " != " << fwant;
        }
    }
}
