// The Prime Pipeline's ranking of prime exponents by their Dn score, with a
// bonus for the exponents the phi-filter passes.
#pragma once

#include <cstdint>
#include <span>

namespace numtheory {

inline constexpr double kPhiFilterBonus = 1.5;

struct RankedExponent {
    uint64_t p;
    double n;        // n_of_2p(p)
    double frac;     // n - floor(n); 0 when n < 0
    double score;    // dn_score_mersenne(p), times the bonus when passed
    int32_t passed;  // phi_filter(p)
};

// The record of exponents[i] into out[i] (out holds at least as many);
// returns how many passed the phi-filter.
int score_exponents(std::span<const uint64_t> exponents, std::span<RankedExponent> out);

// Highest score first; equal scores keep their order.
void rank_by_score(std::span<RankedExponent> records);

}  // namespace numtheory
