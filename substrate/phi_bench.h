// The Phi-Native Engine's benchmark workloads: each runs a kernel of
// hardware/phi_kernels.h (or a scan or test over its buffer) a fixed number
// of times, for the screen to time; beside them the counts that the screen's
// per-slot and per-test figures divide the time by. The vector kernels'
// workloads may be called only when cpu_has(kAvx2 | kFma).
#pragma once

#include <cstdint>

#include "hardware/phi_kernels.h"

namespace substrate {

using hardware::kKernelSlots;

// How many times each workload runs its kernel.
inline constexpr int kFillRepeats = 10000;    // benchmark 1: fills
inline constexpr int kStepRepeats = 2000;     // benchmark 2: resonance passes
inline constexpr int kScoreRepeats = 500000;  // benchmark 3: analog score sums
inline constexpr int kPrimeTests = 20000;     // benchmark 3: Miller-Rabin tests
inline constexpr int kScanRepeats = 200000;   // benchmark 4: chunk scans
inline constexpr int kInitRepeats = 200;      // benchmark 5: jitter inits, broken fills

// Benchmark 4's crystal-period chunks: 35 chunks of 117 slots read slots
// 0 .. 4094 of the buffer; the tail slot 4095 is in no chunk.
inline constexpr int kChunkSlots = 117;
inline constexpr int kChunks = 35;
static_assert(kChunks * kChunkSlots == kKernelSlots - 1);

// What the per-slot and per-score figures divide by: the repeats times the
// 4096 slots of a buffer.
inline constexpr double kFillSlotsTimed = static_cast<double>(kFillRepeats) * kKernelSlots;  // 40960000
inline constexpr double kStepSlotsTimed = static_cast<double>(kStepRepeats) * kKernelSlots;  // 8192000
inline constexpr double kScoresTimed = static_cast<double>(kScoreRepeats) * kKernelSlots;    // 2.048e9
// The chunk scan's figure is per slot of a lattice sweep: each scan stands
// for one sweep of the 4096 slots, so it divides by 4096 a scan, although
// its chunks read 4095 slots (the tail slot is counted as swept).
inline constexpr double kScanSlotsTimed = static_cast<double>(kScanRepeats) * kKernelSlots;  // 819200000

// The floating-point operations of one coupled jitter init: 4 a slot
// (fused multiply-add, subtraction, floor) in each of the two fused sums of
// its fill and each of its 50 coupled steps.
inline constexpr int kJitterInitFlops = kKernelSlots * 4 * (2 + hardware::kCoupledSteps);  // 851968

// Benchmark 1: kFillRepeats fills of p. The XMM fill from the Weyl start x;
// the AVX2 fill from the offset c; and the AVX2 fill from the Weyl start x,
// its offset c = fmod(x phi, 1) taken again for every fill.
void bench_fill_xmm(double* p, double x);
void bench_fill_avx2(double* p, double c);
void bench_fill_avx2_from(double* p, double x);
// Benchmark 2: kStepRepeats resonance passes over p.
void bench_step_sse2(double* p);
void bench_step_avx2(double* p);
// Benchmark 3: the float sum of kScoreRepeats analog score sums of f; and
// how many of kPrimeTests numbers are prime, number l being the 64-bit
// truncation of fma(p[l % 4096], 1e14, 1000003) with its lowest bit set.
float bench_analog_scores(const float* f);
long bench_primality(const double* p);
// Benchmark 4: kScanRepeats scans of p's chunks; the sum, in order, of every
// chunk's sum.
double bench_chunk_scan(const double* p);
// Benchmark 5: kInitRepeats coupled jitter inits of p from the start x, the
// k-th with seed XOR k; and kInitRepeats broken fills of p from the Weyl
// start x, their offset fmod(x phi, 1) taken again for every fill.
void bench_jitter_inits(double* p, double x, uint64_t seed);
void bench_broken_fills(double* p, double x);

// The sum of a buffer's 4096 slots, in order.
double slot_sum(const double* p);

// How spread a buffer's 4096 slots are: their mean, their standard deviation
// (the square root of the mean square less the squared mean) and how many
// slots equal the one before.
struct SlotSpread {
    double mean, stddev;
    int adj_eq;
};
SlotSpread slot_spread(const double* p);

}  // namespace substrate
