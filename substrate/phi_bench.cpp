/*
 * Wraps the hardware kernels and simple scans in fixed-count loops for timing, and measures a
 * buffer's sum and spread.
 */
#include "substrate/phi_bench.h"

#include <cmath>

#include "base/convert.h"
#include "base/fma.h"
#include "base/phi.h"
#include "numtheory/primality.h"

namespace substrate {

using namespace ::hardware;

void bench_fill_xmm(double* p, double x) {
    for (int r = 0; r < kFillRepeats; ++r) weyl_fill_xmm(p, x);
}

void bench_fill_avx2(double* p, double c) {
    for (int r = 0; r < kFillRepeats; ++r) weyl_fill_avx2(p, c);
}

void bench_fill_avx2_from(double* p, double x) {
    // The fmod sits inside the loop, so each of the kFillRepeats fills pays for recomputing the
    // offset.
    for (int r = 0; r < kFillRepeats; ++r) weyl_fill_avx2(p, std::fmod(x * base::kPhi, 1.0));
}

void bench_step_sse2(double* p) {
    for (int r = 0; r < kStepRepeats; ++r) resonance_step_sse2(p);
}

void bench_step_avx2(double* p) {
    for (int r = 0; r < kStepRepeats; ++r) resonance_step_avx2(p);
}

float bench_analog_scores(const float* f) {
    float sum = 0.0f;
    for (int r = 0; r < kScoreRepeats; ++r) sum += analog_score_sum(f);
    return sum;
}

long bench_primality(const double* p) {
    long primes = 0;
    for (int l = 0; l < kPrimeTests; ++l) {
        // Example: p = 0.5 gives 50000001000003, already odd; the 20000 tests cycle the 4096 slots
        // about 4.9 times.
        const uint64_t n = base::trunc_to_u64(base::fma(p[l % kKernelSlots], 1e14, 1000003.0)) | 1;
        primes += numtheory::is_prime_64(n);
    }
    return primes;
}

double bench_chunk_scan(const double* p) {
    double total = 0.0;
    for (int r = 0; r < kScanRepeats; ++r)
        for (int chunk = 0; chunk < kChunks; ++chunk) {
            double s = 0.0;
            for (int i = 0; i < kChunkSlots; ++i) s += p[chunk * kChunkSlots + i];
            total += s;
        }
    return total;
}

void bench_jitter_inits(double* p, double x, uint64_t seed) {
    // k = 0 passes the seed unchanged.
    for (uint64_t k = 0; k < kInitRepeats; ++k) jitter_init_coupled(p, x, seed ^ k);
}

void bench_broken_fills(double* p, double x) {
    for (int k = 0; k < kInitRepeats; ++k) broken_fill(p, std::fmod(x * base::kPhi, 1.0));
}

double slot_sum(const double* p) {
    double s = 0.0;
    for (int i = 0; i < kKernelSlots; ++i) s += p[i];
    return s;
}

SlotSpread slot_spread(const double* p) {
    double s = 0, sq = 0;
    int adj = 0;
    for (int k = 0; k < kKernelSlots; ++k) {
        s += p[k];
        sq += p[k] * p[k];
        // adj counts neighbours with equal values: a buffer of one repeated value scores 4095.
        if (k > 0 && p[k] == p[k - 1]) ++adj;
    }
    const double mean = s / kKernelSlots;
    // Divides by kKernelSlots, not kKernelSlots - 1.
    return {mean, std::sqrt(sq / kKernelSlots - mean * mean), adj};
}

}  // namespace substrate
