// The processor's clock: the reference crystal and TSC ratio from CPUID, the
// TSC frequency measured against the system's performance counter, and the
// crystal period (TSC ticks per crystal oscillation).
#pragma once

#include <cstdint>

namespace hardware {

inline constexpr double kSkylakeCrystalHz = 24000000.0;  // when CPUID names no crystal

struct CrystalInfo {
    uint32_t max_leaf = 0;
    bool has_leaf15 = false, has_leaf16 = false;
    uint32_t tsc_den = 0, tsc_num = 0, crystal_hz = 0;  // leaf 0x15
    uint32_t base_mhz = 0, max_mhz = 0, bus_mhz = 0;    // leaf 0x16
    double crystal_freq = kSkylakeCrystalHz;            // Hz
    const char* label = "Skylake ref";                  // or "CPUID"
};

// CPUID leaves 0, 0x15 and 0x16 (each only where the maximum leaf has it).
CrystalInfo read_crystal_info();

// The TSC frequency in Hz: TSC ticks over at least 10 ms of the performance
// counter, each counter reading taken as frequency then counter.
double tsc_calibrate();

// Measured TSC frequency / crystal frequency, truncated; 133 when below 2.
uint64_t crystal_period(double measured_hz, double crystal_hz);

// The jitter fold's low 16 bits as a fraction: (fold AND 0xFFFF) x 2^-16.
double jitter_offset(uint64_t fold);

// Minimum, maximum and mean of the 63 differences of 64 TSC readings.
struct DeltaStats {
    uint64_t min, max;
    double mean;
};
DeltaStats delta_stats(const uint64_t t[64]);

}  // namespace hardware
