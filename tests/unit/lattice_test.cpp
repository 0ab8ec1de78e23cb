#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "hardware/cpu.h"
#include "hardware/phi_kernels.h"
#include "lattice/lattice.h"
#include "lattice/lattice_kernels.h"
#include "lattice/shell_commands.h"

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

TEST_F(LatticeTest, PhiHasItsBitPattern) { EXPECT_EQ(bits(kPhi), 0x3FF9E3779B97F4A8u); }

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
    for (int i = 0; i < kMaxSlots; ++i)
        start[i] = std::ldexp(static_cast<double>(i * 2654435761u % 1000003), -20) - 0.5;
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

// A reset zeroes the new live slots only: the slots beyond keep their values
// (the stats' start value and the memory image read them).
TEST_F(LatticeTest, ResetKeepsTheCountInRangeAndZeroesOnlyTheLiveSlots) {
    const struct { int asked, n; } cases[] = {{-5, 0}, {0, 0}, {7, 7}, {4095, 4095}, {4096, 4096}, {5000, 4096}};
    for (const auto& c : cases) {
        lattice_seed_standard(L);
        L.slots.fill(9.0);
        lattice_reset(L, c.asked);
        EXPECT_EQ(L.n, c.n) << c.asked;
        EXPECT_EQ(L.seeded, 0) << c.asked;
        EXPECT_EQ(L.seed_steps, 0) << c.asked;
        if (c.n > 0) {
            EXPECT_EQ(L.slots[c.n - 1], 0.0) << c.asked;
        }
        if (c.n < kMaxSlots) {
            EXPECT_EQ(L.slots[c.n], 9.0) << c.asked;
        }
    }
}

TEST_F(LatticeTest, SeedingRecordsItsCountAndSteps) {
    L.slots.fill(9.0);
    lattice_seed(L, 10, 3);
    EXPECT_EQ(L.n, 10);
    EXPECT_EQ(L.seeded, 1);
    EXPECT_EQ(L.seed_steps, 3);
    EXPECT_EQ(L.slots[9], resonance_step(resonance_step(resonance_step(phi_frac(9)))));
    EXPECT_EQ(L.slots[10], 9.0);
    lattice_seed(L, 9000, 1);
    EXPECT_EQ(L.n, 4096);
    EXPECT_EQ(L.slots[4095], resonance_step(phi_frac(4095)));
}

// The offset fill rounds the sum and the product, unlike phi_frac's fused
// form: even offset 0 differs from the standard fill (first in slot 11).
// The expected slot bits and folds are the crystal seeding's, as the program
// gives them.
TEST_F(LatticeTest, OffsetSeedingRoundsTheProduct) {
    lattice_seed_offset(L, 0.0, 0);
    EXPECT_EQ(L.slots[10], phi_frac(10));
    EXPECT_NE(L.slots[11], phi_frac(11));
    const struct {
        double offset;
        uint64_t filled4095, fold50, stepped4095;
    } cases[] = {
        {0.0, 0x3feb2c83c7652000u, 0xfc4e995837e9cebbu, 0x3fe437490279c2aeu},
        {0.3, 0x3fd569fd7cb3c000u, 0x63a2207656e24692u, 0x3feaa41017a8f57eu},
        {0.999999999, 0x3fdde6e5fb6d4000u, 0x6da1e86bd8b2573au, 0x3fb1112659aa6a57u},
    };
    for (const auto& c : cases) {
        L = Lattice{};
        lattice_reset(L, 5);
        lattice_seed_offset(L, c.offset, 0);
        EXPECT_EQ(bits(L.slots[4095]), c.filled4095) << c.offset;
        lattice_seed_offset(L, c.offset, 50);
        EXPECT_EQ(L.n, 4096) << c.offset;
        EXPECT_EQ(L.seeded, 1) << c.offset;
        EXPECT_EQ(L.seed_steps, 50) << c.offset;
        EXPECT_EQ(lattice_seed_fold(L), c.fold50) << c.offset;
        EXPECT_EQ(bits(L.slots[4095]), c.stepped4095) << c.offset;
    }
}

// Minimum and maximum start from slot 0 and read only the live slots.
TEST_F(LatticeTest, StatsOfTheLiveSlots) {
    L.slots.fill(9.0);
    L.slots[0] = 0.5, L.slots[1] = 0.25, L.slots[2] = 0.75;
    const struct {
        int32_t n;
        double min, max, mean;
    } cases[] = {
        {3, 0.25, 0.75, 0.5}, {1, 0.5, 0.5, 0.5}, {4, 0.25, 9.0, 2.625},  // (0.5 + 0.25 + 0.75 + 9) / 4
    };
    for (const auto& c : cases) {
        L.n = c.n;
        const SlotStats s = lattice_stats(L);
        EXPECT_EQ(s.min, c.min) << c.n;
        EXPECT_EQ(s.max, c.max) << c.n;
        EXPECT_EQ(s.mean, c.mean) << c.n;
    }
    L.n = 0;
    const SlotStats empty = lattice_stats(L);
    EXPECT_EQ(empty.min, 0.5) << "slot 0, not live";
    EXPECT_EQ(empty.max, 0.5);
    EXPECT_TRUE(std::isnan(empty.mean));
}

// The jitter seeding gives the scalar reference's bits on either path.
TEST_F(LatticeTest, JitterSeedingOnEitherPath) {
    alignas(32) double want[kMaxSlots];
    hardware::jitter_init_coupled_reference(want, 0.375, 0x5eed);
    for (MathPath p : {MathPath::portable, MathPath::avx2_fma}) {
        if (lattice_use_math_path(p) != p) continue;
        L = Lattice{};
        lattice_reset(L, 3);
        lattice_seed_jitter(L, 0.375, 0x5eed);
        EXPECT_EQ(L.n, 4096);
        EXPECT_EQ(L.seeded, 1);
        EXPECT_EQ(L.seed_steps, 50);
        EXPECT_EQ(std::memcmp(L.slots.data(), want, sizeof want), 0) << static_cast<int>(p);
    }
}

namespace {
int32_t g_stop_after = 0;  // the check says stop once this many steps are done
bool stop_after(int32_t done, int32_t) { return done < g_stop_after; }
}  // namespace

// Stepping in chunks gives the bits of one run; a check that says stop ends
// the run after whole steps, and a stopped seeding records the steps made.
TEST_F(LatticeTest, CheckedStepsStopAfterWholeSteps) {
    const struct {
        int32_t steps, stop_after, want_done;
    } cases[] = {{1, 1, 1}, {1000, 1000000, 1000}, {1000, 300, 512}, {1000, 1, 256}, {257, 257, 257}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        g_stop_after = c.stop_after;
        Lattice a, b;
        lattice_fill(a, 4096);
        lattice_fill(b, 4096);
        EXPECT_EQ(lattice_advance_checked(a, 100, c.steps, stop_after), c.want_done);
        lattice_advance(b, 100, c.want_done);
        EXPECT_EQ(std::memcmp(a.slots.data(), b.slots.data(), sizeof a.slots), 0);
        Lattice s, t;
        EXPECT_EQ(lattice_seed_checked(s, 77, c.steps, stop_after), c.want_done);
        lattice_seed(t, 77, c.want_done);
        EXPECT_EQ(s.seed_steps, c.want_done);
        EXPECT_EQ(s.n, 77);
        EXPECT_EQ(std::memcmp(s.slots.data(), t.slots.data(), sizeof s.slots), 0);
    }
}

TEST(ShellCommands, WordsAndValues) {
    using Id = ShellCommandId;
    const std::optional<int32_t> none;
    const struct {
        const char* word;
        std::optional<int32_t> arg;
        Id id;
        int32_t value;
        bool has_value;
    } cases[] = {
        {"help", none, Id::help, 0, false},
        {"status", 3, Id::status, 0, false},
        {"stats", none, Id::stats, 0, false},
        {"install", none, Id::install, 0, false},
        {"exit", none, Id::exit, 0, false},
        // step and seed: default 1 and 50; a count below 1 counts as 1.
        {"step", none, Id::step, 1, false},
        {"step", 7, Id::step, 7, false},
        {"step", 0, Id::step, 1, false},
        {"step", INT32_MIN, Id::step, 1, false},
        {"seed", none, Id::seed, 50, false},
        {"seed", 0, Id::seed, 1, false},
        {"seed", -4, Id::seed, 1, false},
        {"seed", 1024, Id::seed, 1024, false},
        // reset: default 4096; the count as typed (lattice_reset bounds it).
        {"reset", none, Id::reset, 4096, false},
        {"reset", -5, Id::reset, -5, false},
        {"reset", 9000, Id::reset, 9000, false},
        // query: the index only when one was typed.
        {"query", none, Id::query, 0, false},
        {"query", 0, Id::query, 0, true},
        {"query", -1, Id::query, -1, true},
        // Words are whole and case-sensitive.
        {"Help", none, Id::unknown, 0, false},
        {"steps", 5, Id::unknown, 0, false},
        {"", none, Id::unknown, 0, false},
    };
    for (const auto& c : cases) {
        const ShellCommand got = parse_shell_command(c.word, c.arg);
        EXPECT_EQ(got.id, c.id) << c.word;
        EXPECT_EQ(got.value, c.value) << c.word;
        EXPECT_EQ(got.has_value, c.has_value) << c.word;
    }
}

TEST(ShellCommands, TypedLines) {
    using Id = ShellCommandId;
    const struct {
        std::string_view line;
        std::string_view word;
        Id id;
        int32_t value;
        bool has_value;
    } cases[] = {
        {"", "", Id::unknown, 0, false},
        {" \t\r\n", "", Id::unknown, 0, false},
        {"step 5", "step", Id::step, 5, false},
        {"  step\t7  extra words\r\n", "step", Id::step, 7, false},
        {"query", "query", Id::query, 0, false},
        // An argument without leading digits is 0, digits after the number
        // are dropped, and a value out of range saturates.
        {"query abc", "query", Id::query, 0, true},
        {"query 12abc", "query", Id::query, 12, true},
        {"reset 99999999999", "reset", Id::reset, INT32_MAX, false},
        {"reset -99999999999", "reset", Id::reset, INT32_MIN, false},
        {"seed -3", "seed", Id::seed, 1, false},
        // Only space, tab, CR and LF separate words.
        {"step\v5", "step\v5", Id::unknown, 0, false},
        {"HELP me", "HELP", Id::unknown, 0, false},
    };
    for (const auto& c : cases) {
        const ShellLine got = parse_shell_line(c.line);
        EXPECT_EQ(got.word, c.word) << c.line;
        EXPECT_EQ(got.command.id, c.id) << c.line;
        EXPECT_EQ(got.command.value, c.value) << c.line;
        EXPECT_EQ(got.command.has_value, c.has_value) << c.line;
    }
}
