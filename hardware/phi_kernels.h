// The Phi-Native Engine's kernels over 4096-double buffers, each with the
// width and arithmetic it is compared by: two doubles per instruction
// without fused multiply-add for the XMM fill and the SSE2 step; four with
// fused multiply-add and a vector floor for the AVX2 fill, step, coupled
// jitter init and broken fill; eight floats for the analog scoring. The
// vector kernels may be called only when cpu_has(kAvx2 | kFma); the scalar
// references give the same bits everywhere.
#pragma once

#include <cstdint>

namespace hardware {

inline constexpr int kKernelSlots = 4096;
// The coupled jitter init's steps, each a pass over every slot.
inline constexpr int kCoupledSteps = 50;

void weyl_fill_xmm(double* p, double x);   // c = fmod(x phi, 1); v = c + i phi; p[i] = v - floor(v)
void weyl_fill_avx2(double* p, double c);  // v = fma(i, phi, c); p[i] = v - floor(v)
void resonance_step_sse2(double* p);       // v = (1 + x) phi; x = v - floor(v)
void resonance_step_avx2(double* p);       // v = fma(x, phi, phi); x = v - floor(v)
void jitter_init_coupled(double* p, double x, uint64_t seed);
void broken_fill(double* p, double c);  // weyl_fill_avx2, then 50 resonance_step_avx2
// The sum over 4096 floats of 1 - 2|frac(0.618034 f) - 0.5|, eight lanes
// at a time (lane sums added in lane order at the end).
float analog_score_sum(const float* f);

// Scalar references of the same formulas, one element at a time.
void weyl_fill_avx2_reference(double* p, double c);
void resonance_step_avx2_reference(double* p);
void jitter_init_coupled_reference(double* p, double x, uint64_t seed);
float analog_score_sum_reference(const float* f);

// SplitMix64's output for state seed XOR (j x golden gamma), plus the gamma.
uint64_t splitmix64_at(uint64_t seed, uint64_t j);

}  // namespace hardware
