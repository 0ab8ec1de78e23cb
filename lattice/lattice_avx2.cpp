// AVX2+FMA kernels: four slots per vector, the same per-slot arithmetic as
// the portable path (the floor of the rounded product, subtracted from the
// exact product by one fused multiply-add).
#include <immintrin.h>

#include "lattice/lattice.h"
#include "lattice/lattice_kernels.h"

namespace lattice::kernels {

namespace {

__attribute__((target("avx2,fma"))) inline __m256d frac_phi_times(__m256d y, __m256d phi) {
    const __m256d p = _mm256_mul_pd(phi, y);
    const __m256d f = _mm256_round_pd(p, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    return _mm256_fmadd_pd(phi, y, _mm256_xor_pd(f, _mm256_set1_pd(-0.0)));  // -floor(p)
}

}  // namespace

__attribute__((target("avx2,fma"))) void fill_avx2(double* slots, int n) {
    const __m256d phi = _mm256_set1_pd(kPhi);
    const __m256d four = _mm256_set1_pd(4.0);
    __m256d idx = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_pd(slots + i, frac_phi_times(idx, phi));
        idx = _mm256_add_pd(idx, four);
    }
    for (; i < n; ++i) slots[i] = phi_frac(i);
}

__attribute__((target("avx2,fma"))) void advance_avx2(double* slots, int n, int steps) {
    const __m256d phi = _mm256_set1_pd(kPhi);
    const __m256d one = _mm256_set1_pd(1.0);
    int i = 0;
    // Four independent vectors at a time keep the FMA pipeline busy.
    for (; i + 16 <= n; i += 16) {
        __m256d a = _mm256_loadu_pd(slots + i), b = _mm256_loadu_pd(slots + i + 4);
        __m256d c = _mm256_loadu_pd(slots + i + 8), d = _mm256_loadu_pd(slots + i + 12);
        for (int s = 0; s < steps; ++s) {
            a = frac_phi_times(_mm256_add_pd(a, one), phi);
            b = frac_phi_times(_mm256_add_pd(b, one), phi);
            c = frac_phi_times(_mm256_add_pd(c, one), phi);
            d = frac_phi_times(_mm256_add_pd(d, one), phi);
        }
        _mm256_storeu_pd(slots + i, a);
        _mm256_storeu_pd(slots + i + 4, b);
        _mm256_storeu_pd(slots + i + 8, c);
        _mm256_storeu_pd(slots + i + 12, d);
    }
    for (; i + 4 <= n; i += 4) {
        __m256d a = _mm256_loadu_pd(slots + i);
        for (int s = 0; s < steps; ++s) a = frac_phi_times(_mm256_add_pd(a, one), phi);
        _mm256_storeu_pd(slots + i, a);
    }
    if (i < n) advance_portable(slots + i, n - i, steps);
}

}  // namespace lattice::kernels
