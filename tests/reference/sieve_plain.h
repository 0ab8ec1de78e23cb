// A plain byte-per-number sieve: the reference sieve_range is checked
// against (tests only, not in the product).
#pragma once

#include <cstdint>

#include "numtheory/sieve.h"

namespace numtheory {

// The primes in [lo, hi] as sieve_range gives them, with the same limits
// (empty for a reversed range or one wider than kSieveMaxWidth).
PrimeArray sieve_range_plain(uint64_t lo, uint64_t hi, int& count);

}  // namespace numtheory
