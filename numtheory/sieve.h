// All primes in a range of 64-bit numbers, in exact integer arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory.h"

namespace numtheory {

using PrimeArray = base::MallocArray<uint64_t>;

inline constexpr uint64_t kSieveMaxWidth = 5000000;

// The longest list of sieving primes: where sieve_range tests survivors, it
// sieves with the primes up to 2^20 first. (Sieving to the root makes the
// primes past 65536 a segment at a time and lists none of them.)
inline constexpr uint32_t kSievingPrimeMax = uint32_t{1} << 20;

// The primes from 7 to limit (at most kSievingPrimeMax), ascending, with
// their count; false when memory runs out. 2, 3 and 5 are the wheel's own
// and not among them.
bool sieving_primes(uint32_t limit, base::MallocArray<uint32_t>& out, size_t& count);

// The two ways sieve_range settles a range: sieving with every prime up to
// sqrt(hi), or sieving with the primes up to kSievingPrimeMax and testing
// each number that survives them with is_prime_64.
enum class SieveMethod { sieve_to_root, test_survivors };

// The method sieve_range takes for [lo, hi]: the cheaper by estimate.
SieveMethod sieve_method(uint64_t lo, uint64_t hi);

// sieve_range by the given method (the same primes either way).
PrimeArray sieve_range_by(SieveMethod method, uint64_t lo, uint64_t hi, int& count);

// All primes in [lo, hi], ascending, with their count; empty (and the count
// to be ignored) for a reversed range, one wider than 5,000,000, or when
// memory runs out. A segmented sieve on the mod-30 wheel, by sieve_method's
// choice; beside the list it holds at most a few hundred KB.
PrimeArray sieve_range(uint64_t lo, uint64_t hi, int& count);

}  // namespace numtheory
