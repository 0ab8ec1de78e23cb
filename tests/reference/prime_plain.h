// Miller-Rabin written plainly: the reference is_prime_64 is checked and
// measured against (tests and benchmarks only, not in the product).
#pragma once

#include <cstdint>

namespace numtheory {

// The same twelve-witness test as is_prime_64 with every product reduced by
// a 128-by-64-bit division. 1 prime, 0 not.
int is_prime_64_plain(uint64_t n);

}  // namespace numtheory
