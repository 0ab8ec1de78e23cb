// Zeta zeros on the critical line and the psi score built on them.
#pragma once

#include <array>

namespace numtheory {

extern const std::array<double, 80> zeta_zero_table;

inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kInvE = 0.36787944117144233;

double gram_zero_k(int k);              // (t/2pi) ln(t/(2 pi e)) = k solved through Lambert W
double zeta_zero_cpu(int k);            // the table for k <= 79, the approximation beyond
double psi_score_cpu(double x, int b);  // psi_B(x) - psi_B(x - 1)

}  // namespace numtheory
