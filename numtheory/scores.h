// The scores of Mersenne exponents: binary64 with a fixed operation order
// (the results are printed to many decimals and compared to thresholds, so
// every rounding is part of the answer).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "base/phi.h"

namespace numtheory {

using base::kPhi;
inline constexpr double kInvPhi = std::bit_cast<double>(uint64_t{0x3FE3C6EF372FE94F});
inline constexpr double kSqrt5 = std::bit_cast<double>(uint64_t{0x4001E3779B97F4A8});
inline constexpr double kLn2 = std::bit_cast<double>(uint64_t{0x3FE62E42FEFA39EF});
inline constexpr double kLnPhi = std::bit_cast<double>(uint64_t{0x3FDECC2CAEC5160A});
inline constexpr double kHalfInvPhi = std::bit_cast<double>(uint64_t{0x3FD3C6EF372FE94F});
inline constexpr double kPi = std::bit_cast<double>(uint64_t{0x400921FB54442D18});
inline constexpr double kFloor = std::bit_cast<double>(uint64_t{0x3CD203AF9EE75616});  // 1e-15

// The 51 Mersenne-prime exponents the explorer lists (the last is M51).
inline constexpr std::array<uint64_t, 51> mersenne_exponents = {
    2,        3,        5,        7,        13,       17,       19,       31,       61,       89,       107,
    127,      521,      607,      1279,     2203,     2281,     3217,     4253,     4423,     9689,     9941,
    11213,    19937,    21701,    23209,    44497,    86243,    110503,   132049,   216091,   756839,   859433,
    1257787,  1398269,  2976221,  3021377,  6972593,  13466917, 20996011, 24036583, 25964951, 30402457, 32582657,
    37156667, 42643801, 43112609, 57885161, 74207281, 77232917, 136279841};

double n_of_2p(uint64_t p);       // log_phi(log_phi(2^p)) - 1/(2 phi); -1 for p = 0
bool phi_filter(uint64_t p);      // n >= 0 and frac(n) < 0.5
double fibonacci_real(double x);  // phi^x / sqrt5 - (1/phi)^x cos(pi x)
double prime_product_index(double n, double beta);
double D_n(double n, double beta, double r, double k, double omega, double base);
double dn_score_mersenne(uint64_t p);
int phi_filter_batch(std::span<const uint64_t> exponents);

}  // namespace numtheory
