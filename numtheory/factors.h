// Trial division, as the Number Analyzer shows the factors of a composite.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace numtheory {

// The divisors tried stop below 100,000.
inline constexpr uint64_t kTrialDivisorMax = 99999;

// Factors in ascending order; at most 63 for a 64-bit number.
struct TrialFactors {
    std::array<uint64_t, 64> value{};
    int count = 0;
    std::span<const uint64_t> list() const { return {value.data(), static_cast<size_t>(count)}; }
};

// Division by d = 2, 3, 4, ... while d x d does not exceed the cofactor and
// d <= kTrialDivisorMax; each d that divides is a factor, as often as it
// divides. What is left above 1 is the last factor (a prime, unless the
// divisor limit stopped the search first). No factors for 0 and 1.
TrialFactors trial_factors(uint64_t m);

}  // namespace numtheory
