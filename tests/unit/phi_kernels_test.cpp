// The Phi-Native Engine's kernels: each vector kernel against the scalar
// form of its formula, bit for bit over a whole buffer, and the properties
// of the jitter initialisation; then the benchmark workloads around them.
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
#include "substrate/phi_bench.h"
#include "substrate/quantum_script.h"
#include "tests/support/harness.h"

using namespace hardware;

namespace {

constexpr double kPhi = 1.618033988749895;
using Buffer = std::vector<double>;

// The vector kernels run only when the processor reports both AVX2 and FMA; every test that calls
// them skips otherwise.
bool vector_units() { return cpu_has(kAvx2 | kFma); }

// Compares raw bytes, so 0.0 and -0.0 differ and identical NaNs match. b must hold at least
// a.size() doubles.
bool same_bits(const Buffer& a, const Buffer& b) { return std::memcmp(a.data(), b.data(), a.size() * 8) == 0; }

Buffer filled(double start) {
    Buffer p(kKernelSlots);
    // Steps of 0.37 wrapped by fmod keep every slot in [0, 1) for a start in [0, 1). For example,
    // start 0.3 at i = 2 gives 1.04, which wraps to about 0.04.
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
    // splitmix64_at(0, 0) must equal this one-step SplitMix64 value computed by hand from state 0.
    EXPECT_EQ(splitmix64_at(0, 0), 0xE220A8397B1DCDAFu);
}

TEST(PhiKernels, VectorKernelsGiveTheScalarBits) {
    if (!vector_units()) GTEST_SKIP() << "no AVX2+FMA on this processor";
    for (const double c : {0.0, 0.123456789, 0.999999}) {
        Buffer v(kKernelSlots), r(kKernelSlots);
        weyl_fill_avx2(v.data(), c);
        weyl_fill_avx2_reference(r.data(), c);
        EXPECT_TRUE(same_bits(v, r)) << "weyl_fill_avx2 " << c;

        // The comma operator refills both buffers, so each kernel starts from the same input
        // whatever the previous kernel left.
        v = filled(c), r = filled(c);
        resonance_step_avx2(v.data());
        resonance_step_avx2_reference(r.data());
        EXPECT_TRUE(same_bits(v, r)) << "resonance_step_avx2 " << c;

        weyl_fill_xmm(v.data(), c);
        // The start is reduced first, so slot 0 is frac(c·φ) and slot i is frac(frac(c·φ) + i·φ).
        const double cc = std::fmod(c * kPhi, 1.0);
        for (int i = 0; i < kKernelSlots; ++i) {
            const double x = cc + static_cast<double>(i) * kPhi;  // product rounded, then the sum
            r[i] = x - std::floor(x);
        }
        EXPECT_TRUE(same_bits(v, r)) << "weyl_fill_xmm " << c;

        v = filled(c), r = filled(c);
        resonance_step_sse2(v.data());
        // The scalar form of one resonance step is frac((1 + x)·φ) per slot.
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
        // Scores are compared exactly on a float copy of the jitter output, so the vector sum must
        // add in the reference's order.
        EXPECT_EQ(analog_score_sum(f.data()), analog_score_sum_reference(f.data())) << c;
    }
}

TEST(PhiKernels, BrokenFillConvergesAndJitterInitDoesNot) {
    if (!vector_units()) GTEST_SKIP() << "no AVX2+FMA on this processor";
    Buffer p(kKernelSlots), r(kKernelSlots);
    broken_fill(p.data(), 0.0);
    weyl_fill_avx2_reference(r.data(), 0.0);
    EXPECT_EQ(r[0], 0.0);
    // 0.618... is frac(φ), so the reference Weyl fill from 0.0 steps by φ per slot.
    EXPECT_EQ(r[1], 0.6180339887498949);
    for (int s = 0; s < 50; ++s) resonance_step_avx2_reference(r.data());
    // broken_fill must equal the Weyl fill followed by 50 resonance steps, bit for bit in slots 0
    // and 1.
    EXPECT_EQ(p[0], r[0]);
    EXPECT_EQ(p[1], r[1]);
    EXPECT_NEAR(p[0], p[1], 1e-8) << "the fill converges: slots 0 and 1 show the same 8 decimals";

    Buffer a(kKernelSlots), b(kKernelSlots), c(kKernelSlots);
    jitter_init_coupled(a.data(), 0.25, 42);
    jitter_init_coupled(b.data(), 0.25, 42);
    jitter_init_coupled(c.data(), 0.25, 43);
    EXPECT_TRUE(same_bits(a, b)) << "deterministic";
    EXPECT_FALSE(same_bits(a, c)) << "the low bit of the seed matters";
    // Counts adjacent slots with equal values; the jitter init must leave none, unlike the
    // converging fill.
    int adj_eq = 0;
    for (int k = 0; k < kKernelSlots; ++k) {
        EXPECT_GE(a[k], 0.0);
        EXPECT_LT(a[k], 1.0);
        if (k > 0) adj_eq += a[k] == a[k - 1];
    }
    EXPECT_EQ(adj_eq, 0);
}

// The screen's figures divide by these; the values are the ones its output
// is read with (ns per slot of 10000 fills, and so on).
TEST(PhiBench, FigureDivisors) {
    using namespace substrate;
    const struct {
        const char* what;
        double divisor, want;
    } cases[] = {
        {"fill slots", kFillSlotsTimed, 40960000},
        {"step slots", kStepSlotsTimed, 8192000},
        {"analog scores", kScoresTimed, 2.048e9},
        {"chunk-scan slots", kScanSlotsTimed, 819200000},
        {"jitter-init FLOPS", kJitterInitFlops, 851968},
        {"prime tests", kPrimeTests, 20000},
        {"inits", kInitRepeats, 200},
    };
    // The divisors tie to workloads tested below: 8192000 is 4096 slots times 2000 steps,
    // 819200000 is 4096 times 200000 scans, and 200 inits match the seed XOR 199 of the last init.
    for (const auto& c : cases) EXPECT_EQ(c.divisor, c.want) << c.what;
}

TEST(PhiBench, ChunkScanReadsThirtyFiveChunksAndNotTheTail) {
    // All ones keep the sum exact in doubles (819000000 is below 2^53), so an exact comparison
    // works.
    Buffer p(kKernelSlots, 1.0);
    p[kKernelSlots - 1] = NAN;  // the tail slot: read, it would make the sum NaN
    // 200000 scans of 35 x 117 = 4095 ones.
    EXPECT_EQ(substrate::bench_chunk_scan(p.data()), 819000000.0);
}

TEST(PhiBench, PrimalityCountsThePrimesAmongItsTests) {
    // Slot 0.0 gives n = 1000003 (prime); slot 1e-14 gives fma = 1000004,
    // n = 1000005 = 5 x 200001. The 20000 tests wrap around the 4096 slots.
    Buffer zeros(kKernelSlots, 0.0), small(kKernelSlots, 1e-14), mixed(kKernelSlots);
    // 20000 tests over 4096 slots wrap by index mod 4096. Because 4096 is even, a test's parity
    // matches its slot's, so the 10000 even-indexed tests hit 0.0 and count as prime.
    for (int i = 0; i < kKernelSlots; ++i) mixed[i] = i % 2 ? 1e-14 : 0.0;
    EXPECT_EQ(substrate::bench_primality(zeros.data()), 20000);
    EXPECT_EQ(substrate::bench_primality(small.data()), 0);
    EXPECT_EQ(substrate::bench_primality(mixed.data()), 10000);
}

TEST(PhiBench, RepeatedKernelsLeaveTheLastPassesResult) {
    if (!vector_units()) GTEST_SKIP() << "no AVX2+FMA on this processor";
    Buffer v = filled(0.3), r = filled(0.3);
    substrate::bench_step_avx2(v.data());
    for (int k = 0; k < 2000; ++k) resonance_step_avx2_reference(r.data());
    EXPECT_TRUE(same_bits(v, r)) << "2000 resonance passes";

    substrate::bench_jitter_inits(v.data(), 0.25, 0x5eed);
    // Only the last of the repeated inits stays in v.
    jitter_init_coupled_reference(r.data(), 0.25, 0x5eed ^ 199);
    EXPECT_TRUE(same_bits(v, r)) << "the 200th init has seed XOR 199";
}

TEST(PhiBench, SlotSpread) {
    Buffer flat(kKernelSlots, 0.5), alternating(kKernelSlots);
    for (int i = 0; i < kKernelSlots; ++i) alternating[i] = i % 2;
    const struct {
        const char* what;
        // A reference into the buffers above, which outlive the cases.
        const Buffer& p;
        double mean, stddev;
        int adj_eq;
    } cases[] = {
        {"all 0.5", flat, 0.5, 0.0, 4095},
        {"0 and 1 in turn", alternating, 0.5, 0.5, 0},
    };
    for (const auto& c : cases) {
        const substrate::SlotSpread s = substrate::slot_spread(c.p.data());
        EXPECT_EQ(s.mean, c.mean) << c.what;
        // Exact 0.5 for 0 and 1 in turn means a population deviation dividing by N. Dividing by N
        // - 1 would give about 0.50006.
        EXPECT_EQ(s.stddev, c.stddev) << c.what;
        EXPECT_EQ(s.adj_eq, c.adj_eq) << c.what;
    }
}

TEST(QuantumScript, MatchesItsGoldenCopy) {
    // The script text generated from 2808000000.0 is compared with the golden file quantum.sh.
    const std::string script = substrate::lattice_quantum_sh(2808000000.0).bytes;
    e2e::expect_unit_golden("quantum.sh", script);
}
