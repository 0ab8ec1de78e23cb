/*
 * Implements the 4096-slot phi kernels twice: as vector code compiled per function for SSE4.1 or
 * AVX2+FMA, and as scalar references. The fills write frac(c + i phi) and the steps map each slot
 * x to frac((x + 1) phi). The coupled jitter init fills each slot from its own SplitMix64 draw,
 * then runs kCoupledSteps passes in which each slot mixes with its right neighbour, wrapping at
 * the end. Each AVX2 kernel and its reference use the same fused or unfused operations in the same
 * order. On builds that are not x86, every kernel name falls back to a scalar loop.
 */
#include "hardware/phi_kernels.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTROVA_X86 1
#endif

#include "base/fma.h"
#include "base/phi.h"

namespace hardware {

namespace {

constexpr double kPhi = base::kPhi;
constexpr double kPhiMinus1 = 0.6180339887498949;  // phi - 1
constexpr uint64_t kGamma = 0x9E3779B97F4A7C15u;
// Every vector loop strides by 2, 4 or 8 slots with no remainder loop, so N must stay a multiple
// of 8.
constexpr int N = kKernelSlots;

// Returns v - floor(v), which is in [0, 1) for finite v; a negative v such as -0.25 gives 0.75.
double frac(double v) { return v - std::floor(v); }

// u in [0, 1) from the top 53 bits.
double unit(uint64_t z) { return static_cast<double>(z >> 11) * 0x1p-53; }

// The coupled steps in scalar form: new p[k] from old p[k] and p[k+1]
// (old p[0] for the last element).
void coupled_steps_scalar(double* p) {
    for (int s = 0; s < kCoupledSteps; ++s) {
        // p[0] is overwritten at k = 0, so its old value is kept for the last slot's neighbour.
        // Ascending order leaves p[k + 1] still old when p[k] reads it.
        const double first = p[0];
        for (int k = 0; k < N; ++k) {
            const double next = k + 1 < N ? p[k + 1] : first;
            p[k] = frac(base::fma(kPhi, p[k], kPhiMinus1 * next));
        }
    }
}

// The score is 1 minus twice the distance of frac(0.618034 f) from one half. For f = 0, the
// fraction is 0, the distance is 0.5 and the score is 0; a fraction of 0.5 scores 1.
float score(float f) {
    const float prod = 0.618034f * f;
    const float a = std::fabs(prod - std::floor(prod) + -0.5f);
    return base::fma(-2.0f, a, 1.0f);
}

}  // namespace

uint64_t splitmix64_at(uint64_t seed, uint64_t j) {
    // Each index gets its own state, so any slot's draw is computed without the ones before it,
    // which lets the AVX2 init take four at a time. j x kGamma wraps modulo 2^64.
    uint64_t z = (seed ^ (j * kGamma)) + kGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

void weyl_fill_avx2_reference(double* p, double c) {
    for (int i = 0; i < N; ++i) p[i] = frac(base::fma(static_cast<double>(i), kPhi, c));
}

// fma(x, phi, phi) is (x + 1) phi with a single rounding. This matches resonance_step_avx2 but not
// resonance_step_sse2, which rounds x + 1 and then the product.
void resonance_step_avx2_reference(double* p) {
    for (int i = 0; i < N; ++i) p[i] = frac(base::fma(p[i], kPhi, kPhi));
}

void jitter_init_coupled_reference(double* p, double x, uint64_t seed) {
    // For slot j, w is the fractional part of j phi + c. The slot becomes frac(u phi + w), with u
    // drawn from splitmix64_at(seed, j), and the coupled passes follow.
    const double c = std::fmod(x * kPhi, 1.0);
    for (int j = 0; j < N; ++j) {
        const double w = std::fmod(base::fma(static_cast<double>(j), kPhi, c), 1.0);
        p[j] = frac(base::fma(unit(splitmix64_at(seed, static_cast<uint64_t>(j))), kPhi, w));
    }
    coupled_steps_scalar(p);
}

float analog_score_sum_reference(const float* f) {
    float lanes[8] = {};
    // Slot i goes to partial sum i % 8 in index order, like lane i % 8 of the vector accumulator.
    // The eight sums are then added lane 0 first, so the float rounding follows the same path.
    for (int i = 0; i < N; ++i) lanes[i % 8] += score(f[i]);
    float sum = 0.0f;
    for (float l : lanes) sum += l;
    return sum;
}

#if KESTROVA_X86

// Per-function target attributes let these functions use SSE4.1, AVX2 and FMA without building the
// rest of the file for them; callers must check cpu_has first.
#define KESTROVA_XMM __attribute__((target("sse4.1")))
#define KESTROVA_AVX2 __attribute__((target("avx2,fma")))

KESTROVA_XMM void weyl_fill_xmm(double* p, double x) {
    const double c = std::fmod(x * kPhi, 1.0);
    const __m128d phi = _mm_set1_pd(kPhi), cc = _mm_set1_pd(c), two = _mm_set1_pd(2.0);
    // _mm_set_pd takes the high lane first, so the lanes hold indices 0 and 1, and 2 is added per
    // pass.
    __m128d idx = _mm_set_pd(1.0, 0.0);
    for (int i = 0; i < N; i += 2) {
        const __m128d v = _mm_add_pd(cc, _mm_mul_pd(idx, phi));
        _mm_storeu_pd(p + i, _mm_sub_pd(v, _mm_floor_pd(v)));
        idx = _mm_add_pd(idx, two);
    }
}

KESTROVA_XMM void resonance_step_sse2(double* p) {
    const __m128d phi = _mm_set1_pd(kPhi), one = _mm_set1_pd(1.0);
    for (int i = 0; i < N; i += 2) {
        const __m128d v = _mm_mul_pd(_mm_add_pd(one, _mm_loadu_pd(p + i)), phi);
        _mm_storeu_pd(p + i, _mm_sub_pd(v, _mm_floor_pd(v)));
    }
}

KESTROVA_AVX2 void weyl_fill_avx2(double* p, double c) {
    const __m256d phi = _mm256_set1_pd(kPhi), cc = _mm256_set1_pd(c), four = _mm256_set1_pd(4.0);
    __m256d idx = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    for (int i = 0; i < N; i += 4) {
        const __m256d v = _mm256_fmadd_pd(idx, phi, cc);
        _mm256_storeu_pd(p + i, _mm256_sub_pd(v, _mm256_floor_pd(v)));
        idx = _mm256_add_pd(idx, four);
    }
}

KESTROVA_AVX2 void resonance_step_avx2(double* p) {
    const __m256d phi = _mm256_set1_pd(kPhi);
    for (int i = 0; i < N; i += 4) {
        const __m256d v = _mm256_fmadd_pd(_mm256_loadu_pd(p + i), phi, phi);
        _mm256_storeu_pd(p + i, _mm256_sub_pd(v, _mm256_floor_pd(v)));
    }
}

namespace {

KESTROVA_AVX2 void coupled_steps_avx2(double* p) {
    const __m256d phi = _mm256_set1_pd(kPhi), phi1 = _mm256_set1_pd(kPhiMinus1);
    for (int s = 0; s < kCoupledSteps; ++s) {
        const double first = p[0];
        // Ascending in place: p[k+1 .. k+4] are still old when read.
        int k = 0;
        for (; k + 4 < N; k += 4) {
            // The condition k + 4 < N stops at k = 4092, where loading p + k + 1 would read
            // p[4096]; the tail below handles those four.
            const __m256d cur = _mm256_loadu_pd(p + k), next = _mm256_loadu_pd(p + k + 1);
            // phi1 x next is rounded first and then fused, in the same order as the scalar
            // base::fma(kPhi, p[k], kPhiMinus1 * next).
            const __m256d v = _mm256_fmadd_pd(phi, cur, _mm256_mul_pd(phi1, next));
            _mm256_storeu_pd(p + k, _mm256_sub_pd(v, _mm256_floor_pd(v)));
        }
        // The last four: their right neighbour of 4095 is the old p[0].
        const double next_tail[4] = {p[k + 1], p[k + 2], p[k + 3], first};
        const __m256d v = _mm256_fmadd_pd(phi, _mm256_loadu_pd(p + k), _mm256_mul_pd(phi1, _mm256_loadu_pd(next_tail)));
        _mm256_storeu_pd(p + k, _mm256_sub_pd(v, _mm256_floor_pd(v)));
    }
}

}  // namespace

KESTROVA_AVX2 void jitter_init_coupled(double* p, double x, uint64_t seed) {
    const double c = std::fmod(x * kPhi, 1.0);
    const __m256d phi = _mm256_set1_pd(kPhi), cc = _mm256_set1_pd(c), four = _mm256_set1_pd(4.0);
    __m256d idx = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    for (int j = 0; j < N; j += 4) {
        // w = fmod(fma(j, phi, c), 1.0): the sum is positive, so its
        // remainder is the sum minus its floor.
        const __m256d s = _mm256_fmadd_pd(idx, phi, cc);
        const __m256d w = _mm256_sub_pd(s, _mm256_floor_pd(s));
        // _mm256_set_pd takes the high lane first, so lane 0 holds the draw for slot j, matching
        // p[j].
        const __m256d u = _mm256_set_pd(unit(splitmix64_at(seed, j + 3)), unit(splitmix64_at(seed, j + 2)),
                                        unit(splitmix64_at(seed, j + 1)), unit(splitmix64_at(seed, j)));
        const __m256d v = _mm256_fmadd_pd(u, phi, w);
        _mm256_storeu_pd(p + j, _mm256_sub_pd(v, _mm256_floor_pd(v)));
        idx = _mm256_add_pd(idx, four);
    }
    coupled_steps_avx2(p);
}

KESTROVA_AVX2 void broken_fill(double* p, double c) {
    weyl_fill_avx2(p, c);
    for (int s = 0; s < 50; ++s) resonance_step_avx2(p);
}

KESTROVA_AVX2 float analog_score_sum(const float* f) {
    const __m256 k = _mm256_set1_ps(0.618034f), half = _mm256_set1_ps(-0.5f), two = _mm256_set1_ps(2.0f),
                 one = _mm256_set1_ps(1.0f), sign = _mm256_set1_ps(-0.0f);
    __m256 acc = _mm256_setzero_ps();
    for (int i = 0; i < N; i += 8) {
        const __m256 prod = _mm256_mul_ps(k, _mm256_loadu_ps(f + i));
        // ANDNOT with -0.0 clears the sign bit, giving the absolute value.
        const __m256 a = _mm256_andnot_ps(sign, _mm256_add_ps(_mm256_sub_ps(prod, _mm256_floor_ps(prod)), half));
        // fnmadd gives 1 - 2a with one rounding, as base::fma(-2, a, 1) does in the reference;
        // lane j sums slots j, j + 8, j + 16 and so on in order.
        acc = _mm256_add_ps(acc, _mm256_fnmadd_ps(two, a, one));
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, acc);
    float sum = 0.0f;
    for (float l : lanes) sum += l;
    return sum;
}

#else  // not x86: the references stand in (the module needs AVX2 anyway)

void weyl_fill_xmm(double* p, double x) {
    const double c = std::fmod(x * kPhi, 1.0);
    for (int i = 0; i < N; ++i) p[i] = frac(c + static_cast<double>(i) * kPhi);
}
void resonance_step_sse2(double* p) {
    for (int i = 0; i < N; ++i) p[i] = frac((1.0 + p[i]) * kPhi);
}
void weyl_fill_avx2(double* p, double c) { weyl_fill_avx2_reference(p, c); }
void resonance_step_avx2(double* p) { resonance_step_avx2_reference(p); }
void jitter_init_coupled(double* p, double x, uint64_t seed) { jitter_init_coupled_reference(p, x, seed); }
void broken_fill(double* p, double c) {
    weyl_fill_avx2(p, c);
    for (int s = 0; s < 50; ++s) resonance_step_avx2(p);
}
float analog_score_sum(const float* f) { return analog_score_sum_reference(f); }

#endif

}  // namespace hardware
