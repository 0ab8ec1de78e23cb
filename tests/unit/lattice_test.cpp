#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "hardware/cpu.h"
#include "lattice/lattice.h"
#include "lattice/lattice_kernels.h"

using namespace lattice;

namespace {

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// Each test starts from the start-up lattice.
class LatticeTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = lattice_math_path(); }
    void TearDown() override { lattice_use_math_path(saved_); }
    MathPath saved_{};
    Lattice L{};
};

}  // namespace

TEST_F(LatticeTest, PhiHasItsBitPattern) {
    EXPECT_EQ(bits(kPhi), 0x3FF9E3779B97F4A8u);
}

TEST_F(LatticeTest, FillAndFold) {
    EXPECT_EQ(lattice_seed_fold(L), 0xFC3ED6B03AB19179u);  // 4096 zero slots
    lattice_fill(L, kMaxSlots);
    EXPECT_EQ(L.slots[0], 0.0);
    EXPECT_EQ(L.slots[1], 0.6180339887498949);
    EXPECT_EQ(L.slots[2], 0.2360679774997898);
    EXPECT_EQ(L.slots[3], 0.8541019662496847);
    EXPECT_EQ(lattice_seed_fold(L), 0xFD022986A91CFA6Cu);
    EXPECT_EQ(L.seeded, 0);
}

TEST_F(LatticeTest, StandardSeeding) {
    lattice_seed_standard(L);
    EXPECT_EQ(L.n, 4096);
    EXPECT_EQ(L.seeded, 1);
    EXPECT_EQ(L.seed_steps, 50);
    EXPECT_EQ(L.slots[0], 0.618033988749895);
    EXPECT_EQ(L.slots[2], 0.618041305403866);
    EXPECT_EQ(L.slots[4095], 0.6242991340747382);
    EXPECT_EQ(lattice_seed_fold(L), 0xD5A7F1CF644721BDu);
}

TEST_F(LatticeTest, ResonanceStepUsesTheExactProduct) {
    EXPECT_EQ(resonance_step(0.0), 0.6180339887498949);
    // The rounded-product form, which the step must not be, differs in the
    // low bits for most inputs; check the fused form against a long-double
    // evaluation of the exact product.
    for (double x : {0.1, 0.25, 0.618033988749895, 0.999}) {
        const double y = x + 1.0;
        const double p = kPhi * y;
        const long double exact = static_cast<long double>(kPhi) * y - std::floor(p);
        EXPECT_EQ(resonance_step(x), static_cast<double>(exact)) << x;
    }
}

TEST_F(LatticeTest, FoldTakesAtMostTheFirst64Slots) {
    L.n = 0;
    EXPECT_EQ(lattice_seed_fold(L), 0xC0FFEE00DEAD1234u);
    lattice_fill(L, kMaxSlots);
    L.n = 1;
    const uint64_t one = lattice_seed_fold(L);
    L.slots[1] = 7.0;  // not live: no effect
    EXPECT_EQ(lattice_seed_fold(L), one);
    L.n = 64;
    const uint64_t f64 = lattice_seed_fold(L);
    L.n = 4096;
    EXPECT_EQ(lattice_seed_fold(L), f64);
    L.slots[100] = 3.0;
    EXPECT_EQ(lattice_seed_fold(L), f64);
    L.slots[63] = 3.0;
    EXPECT_NE(lattice_seed_fold(L), f64);
}

TEST_F(LatticeTest, SlotOrFallsBackOutsideTheLiveRange) {
    lattice_seed_standard(L);
    EXPECT_EQ(lattice_slot_or(L, 4095, 0.5), 0.6242991340747382);
    L.n = 4095;
    EXPECT_EQ(lattice_slot_or(L, 4095, 0.5), 0.5);
    EXPECT_EQ(lattice_slot_or(L, -1, 0.25), 0.25);
    L.n = 0;
    EXPECT_EQ(lattice_slot_or(L, 0, 0.0), 0.0);
}

TEST_F(LatticeTest, FillAndAdvanceTouchOnlyTheirSlots) {
    L.slots.fill(9.0);
    lattice_fill(L, 5);
    EXPECT_EQ(L.slots[4], phi_frac(4));
    EXPECT_EQ(L.slots[5], 9.0);
    lattice_advance(L, 3, 2);
    EXPECT_EQ(L.slots[2], resonance_step(resonance_step(phi_frac(2))));
    EXPECT_EQ(L.slots[3], phi_frac(3));
    lattice_advance(L, 0, 5);
    lattice_advance(L, -3, 5);
    lattice_advance(L, 5, 0);
    lattice_advance(L, 5, -1);
    EXPECT_EQ(L.slots[3], phi_frac(3));
}

// Both paths give the same bits: over the whole standard seeding, over counts
// that leave vector tails, and from slots that hold awkward values.
TEST_F(LatticeTest, VectorAndPortablePathsAgreeBitForBit) {
    if (!hardware::cpu_has(hardware::kAvx2 | hardware::kFma)) GTEST_SKIP() << "no AVX2+FMA on this processor";
    auto run = [](MathPath p) {
        EXPECT_EQ(lattice_use_math_path(p), p);
        Lattice out{};
        lattice_seed_standard(out);
        return out;
    };
    const Lattice a = run(MathPath::portable), b = run(MathPath::avx2_fma);
    EXPECT_EQ(std::memcmp(a.slots.data(), b.slots.data(), sizeof a.slots), 0);

    double start[kMaxSlots];
    for (int i = 0; i < kMaxSlots; ++i) start[i] = std::ldexp(static_cast<double>(i * 2654435761u % 1000003), -20) - 0.5;
    start[0] = -0x1p-53;
    start[1] = 0x1.fffffffffffffp-1;
    start[2] = 0.0;
    for (int n : {1, 3, 4, 5, 15, 16, 17, 33, 4095}) {
        double p[kMaxSlots], v[kMaxSlots];
        std::memcpy(p, start, sizeof p);
        std::memcpy(v, start, sizeof v);
        kernels::advance_portable(p, n, 37);
        kernels::advance_avx2(v, n, 37);
        EXPECT_EQ(std::memcmp(p, v, sizeof p), 0) << n;
        kernels::fill_portable(p, n);
        kernels::fill_avx2(v, n);
        EXPECT_EQ(std::memcmp(p, v, sizeof p), 0) << n;
    }
}

TEST_F(LatticeTest, PortablePathGivesTheQuotedValues) {
    lattice_use_math_path(MathPath::portable);
    lattice_seed_standard(L);
    EXPECT_EQ(lattice_seed_fold(L), 0xD5A7F1CF644721BDu);
    lattice_use_math_path(MathPath::avx2_fma);
    L = Lattice{};
    lattice_seed_standard(L);
    EXPECT_EQ(lattice_seed_fold(L), 0xD5A7F1CF644721BDu);
}
