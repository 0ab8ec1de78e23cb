/*
 * Factors m by trial division, smallest first, each factor repeated as often as it divides.
 */
#include "numtheory/factors.h"

namespace numtheory {

TrialFactors trial_factors(uint64_t m) {
    TrialFactors f;
    for (uint64_t d = 2; d <= kTrialDivisorMax && d * d <= m;) {
        if (m % d == 0) {
            f.value[static_cast<size_t>(f.count++)] = d;
            m /= d;
        } else {
            ++d;
        }
    }
    // Example: 12 divides by 2 twice, leaving 3 (since 2 x 2 > 3), which is appended here.
    if (m > 1) f.value[static_cast<size_t>(f.count++)] = m;
    return f;
}

}  // namespace numtheory
