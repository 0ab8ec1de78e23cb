/*
 * Gathers clock facts: the CPUID timing leaves, the TSC rate measured against the platform timer,
 * and its integer ratio to the crystal. It also holds two small helpers for jitter and
 * timestamp-delta statistics.
 */
#include "hardware/clock.h"

#include "base/convert.h"
#include "hardware/cpu.h"
#include "platform/platform.h"

namespace hardware {

CrystalInfo read_crystal_info() {
    CrystalInfo c;
    c.max_leaf = cpuid(0).eax;
    // Leaves 0x15 and 0x16 are read only when the maximum leaf reaches them; otherwise only
    // `max_leaf` is filled.
    if (c.max_leaf < 0x15) return c;
    const CpuidRegs l15 = cpuid(0x15, 0);
    c.has_leaf15 = true;
    c.tsc_den = l15.eax;
    c.tsc_num = l15.ebx;
    c.crystal_hz = l15.ecx;
    // A crystal of 0 Hz leaves `crystal_freq` and `label` at their defaults.
    if (c.crystal_hz != 0) {
        c.crystal_freq = c.crystal_hz;
        c.label = "CPUID";
    }
    if (c.max_leaf >= 0x16) {
        const CpuidRegs l16 = cpuid(0x16, 0);
        c.has_leaf16 = true;
        c.base_mhz = l16.eax;
        c.max_mhz = l16.ebx;
        c.bus_mhz = l16.ecx;
    }
    return c;
}

double tsc_calibrate() {
    const double s0 = platform::perf_seconds();
    const uint64_t t0 = tsc_read();
    double s1 = s0;
    while (s1 - s0 < 0.01) s1 = platform::perf_seconds();
    s1 = platform::perf_seconds();
    const uint64_t t1 = tsc_read();
    return static_cast<double>(t1 - t0) / (s1 - s0);
}

uint64_t crystal_period(double measured_hz, double crystal_hz) {
    const double ratio = measured_hz / crystal_hz;
    // Below 2 (and not a number): a TSC slower than twice the crystal, or a
    // failed measurement.
    if (!(ratio >= 2.0)) return 133;
    return base::trunc_to_u64(ratio);
}

// The low 16 bits as a fraction in [0, 1); a fold of 0x18000 gives 0x8000, so 0.5.
double jitter_offset(uint64_t fold) { return static_cast<double>(fold & 0xFFFF) * 0x1p-16; }

DeltaStats delta_stats(const uint64_t t[64]) {
    DeltaStats s{UINT64_MAX, 0, 0.0};
    uint64_t sum = 0;
    for (int k = 1; k < 64; ++k) {
        // Unsigned, so a timestamp lower than its predecessor wraps to a huge delta.
        const uint64_t d = t[k] - t[k - 1];
        s.min = d < s.min ? d : s.min;
        s.max = d > s.max ? d : s.max;
        sum += d;
    }
    s.mean = static_cast<double>(sum) / 63.0;
    return s;
}

}  // namespace hardware
