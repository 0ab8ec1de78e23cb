// The clock helpers with injected CPUID answers and counter readings, and
// the crystal script from fixed inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hardware/clock.h"
#include "hardware/cpu.h"
#include "platform/platform.h"
#include "substrate/crystal_script.h"
#include "tests/support/harness.h"

using namespace hardware;

namespace {

// Per-case answers for the fake CPUID. Each case sets them before installing the hook.
uint32_t g_max_leaf;
CpuidRegs g_leaf15, g_leaf16;
// Leaves above the reported maximum read as all zeros, and leaf 0 reports the maximum in eax, as
// on a real CPU.
CpuidRegs fake_cpuid(uint32_t leaf, uint32_t) {
    if (leaf > g_max_leaf) return {};
    if (leaf == 0) return {g_max_leaf, 0, 0, 0};
    if (leaf == 0x15) return g_leaf15;
    if (leaf == 0x16) return g_leaf16;
    return {};
}

// Clears every hook after each test, even a failing one, so later tests read the real counters.
struct Injected : ::testing::Test {
    void TearDown() override {
        set_cpuid_hook(nullptr);
        set_tsc_hook(nullptr);
        platform::set_perf_counter_hook(nullptr);
    }
};

}  // namespace

TEST_F(Injected, CrystalFromCpuid) {
    // Whether leaf 0x15 is beyond the maximum leaf or reports a crystal of 0 Hz, the result is 24
    // MHz with the "Skylake ref" label. A nonzero crystal reported by CPUID is used as given and
    // labelled "CPUID".
    const struct {
        const char* name;
        uint32_t max_leaf;
        CpuidRegs l15, l16;
        bool leaf15, leaf16;
        double freq;
        const char* label;
    } cases[] = {
        {"leaf 0x15 absent", 0x14, {2, 234, 24000000, 0}, {}, false, false, 24e6, "Skylake ref"},
        {"crystal_hz 0", 0x15, {2, 234, 0, 0}, {}, true, false, 24e6, "Skylake ref"},
        {"max leaf 0x16, 24 MHz", 0x16, {2, 234, 24000000, 0}, {2800, 3600, 100, 0}, true, true, 24e6, "CPUID"},
        {"a 19.2 MHz crystal", 0x16, {2, 200, 19200000, 0}, {}, true, true, 19.2e6, "CPUID"},
    };
    for (const auto& c : cases) {
        g_max_leaf = c.max_leaf;
        g_leaf15 = c.l15;
        g_leaf16 = c.l16;
        set_cpuid_hook(fake_cpuid);
        const CrystalInfo info = read_crystal_info();
        EXPECT_EQ(info.max_leaf, c.max_leaf) << c.name;
        EXPECT_EQ(info.has_leaf15, c.leaf15) << c.name;
        EXPECT_EQ(info.has_leaf16, c.leaf16) << c.name;
        EXPECT_EQ(info.crystal_freq, c.freq) << c.name;
        EXPECT_STREQ(info.label, c.label) << c.name;
        // The denominator 2 comes from leaf 0x15's eax, and it is read only when that leaf is
        // reachable.
        if (c.leaf15) {
            EXPECT_EQ(info.tsc_den, 2u) << c.name;
        } else {
            EXPECT_EQ(info.tsc_den, 0u) << c.name;
        }
        if (c.leaf16) {
            EXPECT_EQ(info.base_mhz, c.l16.eax) << c.name;
        }
    }
}

TEST(Clock, CrystalPeriodJitterOffsetAndDeltas) {
    // 2,808,000,000 / 24,000,000 is exactly 117. 3,199,999,999 / 24e6 is 133.33, which gives 133.
    // A ratio below 2 and a zero measurement also give 133.
    EXPECT_EQ(crystal_period(2808000000.0, 24e6), 117u);
    EXPECT_EQ(crystal_period(3199999999.0, 24e6), 133u);
    EXPECT_EQ(crystal_period(47e6, 24e6), 133u) << "a ratio below 2";
    EXPECT_EQ(crystal_period(0.0, 24e6), 133u) << "a failed measurement";
    EXPECT_EQ(jitter_offset(0x12348000), 0.5);
    EXPECT_EQ(jitter_offset(0xFFFF0000), 0.0);
    uint64_t t[64];
    // Steps of 7 plus 5 on every third stamp give deltas of 2 (out of such a stamp), 12 (into one)
    // and 7. The mean telescopes to (t[63] - t[0]) / 63.
    for (int i = 0; i < 64; ++i) t[i] = 1000 + 7 * static_cast<uint64_t>(i) + (i % 3 == 0 ? 5 : 0);
    const DeltaStats d = delta_stats(t);
    EXPECT_EQ(d.mean, static_cast<double>(t[63] - t[0]) / 63.0);
    EXPECT_EQ(d.min, 2u);
    EXPECT_EQ(d.max, 12u);
}

namespace {
// Each fake read advances its counter by a fixed step, so the calibration sees evenly spaced
// readings.
uint64_t g_counter, g_counter_step, g_tsc;
uint64_t fake_counter() { return g_counter += g_counter_step; }
uint64_t fake_tsc() { return g_tsc += 28080000; }
}  // namespace

// Readings 4 ms apart: the first at 4 ms, the spin stops at 16 ms (12 ms
// after the first), the last reading at 20 ms; 28,080,000 ticks over 16 ms.
TEST_F(Injected, CalibrationOverTheCounterReadings) {
    g_counter = 0;
    // perf_frequency() / 250 ticks is 4 ms at any counter frequency.
    g_counter_step = platform::perf_frequency() / 250;  // 4 ms (1 GHz here, 10 MHz on Windows)
    g_tsc = 0;
    platform::set_perf_counter_hook(fake_counter);
    set_tsc_hook(fake_tsc);
    // 28,080,000 ticks over 0.016 s is 1,755,000,000 Hz.
    EXPECT_DOUBLE_EQ(tsc_calibrate(), 28080000.0 / 0.016);
}

TEST(CrystalScript, MatchesItsGoldenCopy) {
    const substrate::CrystalState s =
        substrate::crystal_state(24000000.0, 2808000000.0, 0.25, 117, 0x0123456789abcdefu);
    EXPECT_EQ(s.static_tick, 29u);
    EXPECT_EQ(s.static_seed, 0x0123456789abcdefu ^ 0x4000000000000000u);
    const std::string script = substrate::lattice_crystal_sh(s).bytes;
    e2e::expect_unit_golden("crystal.sh", script);
}
