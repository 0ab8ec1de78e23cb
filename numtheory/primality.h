// Primality of 64-bit numbers, in exact integer arithmetic: the answer is
// right for every n, no probability and no floating point.
#pragma once

#include <array>
#include <cstdint>

namespace numtheory {

// The first fifty primes: the trial divisors of is_prime_64 and the table
// the score's prime index reads.
inline constexpr std::array<uint32_t, 50> small_primes_50 = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,
    61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139,
    149, 151, 157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229};

inline constexpr std::array<uint64_t, 12> mr_witnesses = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

// Deterministic Miller-Rabin over the twelve witnesses: exact for every
// 64-bit n. 1 prime, 0 not.
int is_prime_64(uint64_t n);

}  // namespace numtheory
