// All primes in a range of 64-bit numbers, in exact integer arithmetic.
#pragma once

#include <cstdint>

#include "base/memory.h"

namespace numtheory {

using PrimeArray = base::MallocArray<uint64_t>;

inline constexpr uint64_t kSieveMaxWidth = 5000000;

// All primes in [lo, hi], ascending, with their count; empty (and the count
// to be ignored) for a reversed range, one wider than 5,000,000, or when
// memory runs out. A segmented sieve on the mod-30 wheel.
PrimeArray sieve_range(uint64_t lo, uint64_t hi, int& count);

}  // namespace numtheory
