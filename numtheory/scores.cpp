// The Mersenne-exponent scores: binary64, each operation in a fixed order;
// the one fused multiply-add is the explicit base::fma (the build contracts
// nothing else), so the same inputs give the same printed digits.
#include "numtheory/scores.h"

#include <cmath>
#include <cstdint>

#include "base/fma.h"
#include "numtheory/primality.h"

namespace numtheory {

double n_of_2p(uint64_t p) {
    double x = static_cast<double>(p) * kLn2;
    x = x / kLnPhi;
    const double l = std::log(x);
    if (l > 0) return l / kLnPhi - kHalfInvPhi;
    return -1.0;
}

bool phi_filter(uint64_t p) {
    const double n = n_of_2p(p);
    return n >= 0 && n - std::floor(n) < 0.5;
}

double fibonacci_real(double x) {
    const double v = std::pow(kPhi, x) / kSqrt5;
    const double w = std::pow(kInvPhi, x);
    const double c = std::cos(x * kPi);
    return base::fma(-w, c, v);
}

double prime_product_index(double n, double beta) {
    // floor(n + beta) as a 32-bit integer, then (i + 50) mod 50. Values
    // outside the 32-bit range (and NaN) are held at its ends, and the index
    // is always taken in 0..49 so that no value reads outside the table.
    const double f = std::floor(n + beta);
    const int32_t i = f >= 2147483647.0 ? INT32_MAX : f >= -2147483648.0 ? static_cast<int32_t>(f) : INT32_MIN;
    int32_t idx = static_cast<int32_t>((static_cast<int64_t>(i) + 50) % 50);
    if (idx < 0) idx += 50;
    return small_primes_50[static_cast<size_t>(idx)];
}

double D_n(double n, double beta, double r, double k, double omega, double base) {
    const double m = n + beta;
    double f = fibonacci_real(m);
    if (!(f >= kFloor)) f = kFloor;
    const double p = prime_product_index(m, 0);
    double e = p * (std::pow(base, m) * (kPhi * f)) * omega;
    if (e < kFloor) e = kFloor;
    return std::sqrt(e) * std::pow(r, k);
}

double dn_score_mersenne(uint64_t p) {
    const double n = n_of_2p(p);
    if (n < 0) return 0.0;
    const double k = (n + 1.0) * 0.125;
    return D_n(n, 0, std::fabs(n - std::floor(n)), k, 1, 2);
}

int phi_filter_batch(std::span<const uint64_t> exponents) {
    int passed = 0;
    for (uint64_t p : exponents) passed += phi_filter(p);
    return passed;
}

}  // namespace numtheory
