// The Phi-Native Engine's kernels: each vector kernel against the scalar
// form of its formula, bit for bit over a whole buffer, and the properties
// of the jitter initialisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/cpu.h"
#include "hardware/phi_kernels.h"
#include "substrate/quantum_script.h"
#include "tests/support/harness.h"

using namespace hardware;

namespace {

constexpr double kPhi = 1.618033988749895;
using Buffer = std::vector<double>;

bool vector_units() { return cpu_has(kAvx2 | kFma); }

bool same_bits(const Buffer& a, const Buffer& b) { return std::memcmp(a.data(), b.data(), a.size() * 8) == 0; }

Buffer filled(double start) {
    Buffer p(kKernelSlots);
    for (int i = 0; i < kKernelSlots; ++i) p[i] = std::fmod(start + i * 0.37, 1.0);
    return p;
}

}  // namespace

TEST(PhiKernels, SplitMixOfSeedZero) {
    // State 0 + gamma; the output before the final shift and XOR.
    uint64_t z = 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    EXPECT_EQ(z ^ (z >> 31), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(splitmix64_at(0, 0), 0xE220A8397B1DCDAFu);
}

TEST(PhiKernels, VectorKernelsGiveTheScalarBits) {
    if (!vector_units()) GTEST_SKIP() << "no AVX2+FMA on this processor";
    for (const double c : {0.0, 0.123456789, 0.999999}) {
        Buffer v(kKernelSlots), r(kKernelSlots);
        weyl_fill_avx2(v.data(), c);
        weyl_fill_avx2_reference(r.data(), c);
        EXPECT_TRUE(same_bits(v, r)) << "weyl_fill_avx2 " << c;

        v = filled(c), r = filled(c);
        resonance_step_avx2(v.data());
        resonance_step_avx2_reference(r.data());
        EXPECT_TRUE(same_bits(v, r)) << "resonance_step_avx2 " << c;

        weyl_fill_xmm(v.data(), c);
        const double cc = std::fmod(c * kPhi, 1.0);
        for (int i = 0; i < kKernelSlots; ++i) {
            const double x = cc + static_cast<double>(i) * kPhi;  // product rounded, then the sum
            r[i] = x - std::floor(x);
        }
        EXPECT_TRUE(same_bits(v, r)) << "weyl_fill_xmm " << c;

        v = filled(c), r = filled(c);
        resonance_step_sse2(v.data());
        for (double& x : r) {
            const double y = (1.0 + x) * kPhi;
            x = y - std::floor(y);
        }
        EXPECT_TRUE(same_bits(v, r)) << "resonance_step_sse2 " << c;

        jitter_init_coupled(v.data(), c, 0x5eed);
        jitter_init_coupled_reference(r.data(), c, 0x5eed);
        EXPECT_TRUE(same_bits(v, r)) << "jitter_init_coupled " << c;

        std::vector<float> f(kKernelSlots);
        for (int i = 0; i < kKernelSlots; ++i) f[i] = static_cast<float>(v[i]);
        EXPECT_EQ(analog_score_sum(f.data()), analog_score_sum_reference(f.data())) << c;
    }
}

TEST(PhiKernels, BrokenFillConvergesAndJitterInitDoesNot) {
    if (!vector_units()) GTEST_SKIP() << "no AVX2+FMA on this processor";
    Buffer p(kKernelSlots), r(kKernelSlots);
    broken_fill(p.data(), 0.0);
    weyl_fill_avx2_reference(r.data(), 0.0);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.6180339887498949);
    for (int s = 0; s < 50; ++s) resonance_step_avx2_reference(r.data());
    EXPECT_EQ(p[0], r[0]);
    EXPECT_EQ(p[1], r[1]);
    EXPECT_NEAR(p[0], p[1], 1e-8) << "the fill converges: slots 0 and 1 show the same 8 decimals";

    Buffer a(kKernelSlots), b(kKernelSlots), c(kKernelSlots);
    jitter_init_coupled(a.data(), 0.25, 42);
    jitter_init_coupled(b.data(), 0.25, 42);
    jitter_init_coupled(c.data(), 0.25, 43);
    EXPECT_TRUE(same_bits(a, b)) << "deterministic";
    EXPECT_FALSE(same_bits(a, c)) << "the low bit of the seed matters";
    int adj_eq = 0;
    for (int k = 0; k < kKernelSlots; ++k) {
        EXPECT_GE(a[k], 0.0);
        EXPECT_LT(a[k], 1.0);
        if (k > 0) adj_eq += a[k] == a[k - 1];
    }
    EXPECT_EQ(adj_eq, 0);
}

TEST(QuantumScript, MatchesItsGoldenCopy) {
    const std::string script = substrate::lattice_quantum_sh(2808000000.0).bytes;
    e2e::expect_unit_golden("quantum.sh", script);
}
