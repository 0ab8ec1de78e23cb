/*
 * Fills one record per exponent with its n, the fractional part of n, the phi-filter outcome and a
 * score multiplied by kPhiFilterBonus when the filter passes, then sorts the records highest score
 * first, keeping equal scores in their order.
 */
#include "numtheory/ranking.h"

#include <algorithm>
#include <cmath>

#include "numtheory/scores.h"

namespace numtheory {

int score_exponents(std::span<const uint64_t> exponents, std::span<RankedExponent> out) {
    int passes = 0;
    for (size_t i = 0; i < exponents.size(); ++i) {
        RankedExponent& r = out[i];
        r.p = exponents[i];
        r.n = n_of_2p(r.p);
        r.frac = r.n >= 0 ? r.n - std::floor(r.n) : 0.0;
        r.passed = phi_filter(r.p);
        const double score = dn_score_mersenne(r.p);
        r.score = r.passed ? score * kPhiFilterBonus : score;
        // passed holds 0 or 1 from the bool, so this sum counts the exponents the filter passes.
        passes += r.passed;
    }
    return passes;
}

void rank_by_score(std::span<RankedExponent> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const RankedExponent& a, const RankedExponent& b) { return a.score > b.score; });
}

}  // namespace numtheory
