/*
 * Tests a 64-bit number by Miller-Rabin over the shared witness list, after first settling values
 * below 2 and multiples of 2 and 3.
 */
#include "tests/reference/prime_plain.h"

#include <bit>

#include "numtheory/primality.h"

namespace numtheory {

namespace {

using u128 = unsigned __int128;

uint64_t mulmod_plain(uint64_t a, uint64_t b, uint64_t n) {
    return static_cast<uint64_t>((static_cast<u128>(a) * b) % n);
}

}  // namespace

// The twelve-witness test step by step, every product reduced by a
// 128-by-64-bit division.
int is_prime_64_plain(uint64_t n) {
    if (n < 2) return 0;
    if (n == 2 || n == 3) return 1;
    if (n % 2 == 0 || n % 3 == 0) return 0;
    uint64_t d = n - 1;
    // n-1 = d*2^s with d odd: n=13 gives 12 = 3*4, so s=2 and d=3.
    const int s = std::countr_zero(d);
    d >>= s;
    for (uint64_t a : mr_witnesses) {
        // A witness that divides n proves it composite unless the witness is n itself.
        if (n % a == 0) {
            if (n == a) continue;
            return 0;
        }
        uint64_t base = a % n, x = 1;
        for (uint64_t e = d; e; e >>= 1) {
            if (e & 1) x = mulmod_plain(x, base, n);
            base = mulmod_plain(base, base, n);
        }
        if (x == 1 || x == n - 1) continue;
        bool passed = false;
        // Up to s-1 further squarings must reach n-1, or this witness rules n out.
        for (int i = 1; i < s && !passed; ++i) {
            x = mulmod_plain(x, x, n);
            passed = x == n - 1;
        }
        if (!passed) return 0;
    }
    return 1;
}

}  // namespace numtheory
