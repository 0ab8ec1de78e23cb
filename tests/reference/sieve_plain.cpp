#include "tests/reference/sieve_plain.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "numtheory/primality.h"

namespace numtheory {

PrimeArray sieve_range_plain(uint64_t lo, uint64_t hi, int& count) {
    count = 0;
    if (hi < lo || hi - lo > kSieveMaxWidth) return nullptr;
    const uint64_t width = hi - lo;
    uint64_t cap = 8 * (width / 50 + 64);
    PrimeArray out(static_cast<uint64_t*>(std::malloc(cap * sizeof(uint64_t))));
    base::MallocArray<unsigned char> flag(static_cast<unsigned char*>(std::calloc(width + 1, 1)));
    if (!out || !flag) return nullptr;

    for (uint64_t v = lo + (lo & 1); v <= hi && v >= lo; v += 2) {
        if (v >= 4) flag[v - lo] = 1;
        if (hi - v < 2) break;
    }

    // Sieving primes run to ceil(sqrt(hi)) + 1, at most kSievingPrimeMax;
    // past it the candidates that survive are settled by the exact
    // primality test. The list is the product's (from 7 on: 3 and 5 are
    // crossed off here, 2 above); a wrong entry in it shows in the low
    // ranges, where the product sieves those numbers themselves and this
    // plain crossing-off does not share its faults.
    const uint64_t limit = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(hi)))) + 1;
    base::MallocArray<uint32_t> sieving;
    size_t nsieving = 0;
    if (!sieving_primes(static_cast<uint32_t>(limit < kSievingPrimeMax ? limit : kSievingPrimeMax), sieving, nsieving))
        return nullptr;
    const auto cross_off = [&](uint64_t p) {
        const uint64_t sq = p * p;  // p < 2^21: no wraparound
        uint64_t start = lo % p == 0 ? lo : lo + (p - lo % p);
        if (start < lo) return;  // the first multiple does not fit in 64 bits
        if (start < sq) start = sq;
        for (uint64_t m = start; m <= hi; m += p) {
            flag[m - lo] = 1;
            if (hi - m < p) break;
        }
    };
    cross_off(3);
    cross_off(5);
    for (size_t i = 0; i < nsieving; ++i) cross_off(sieving[i]);
    const bool test_survivors = limit > kSievingPrimeMax;

    for (uint64_t i = 0; i <= width; ++i) {
        const uint64_t v = lo + i;
        if (v < 2 || flag[i]) continue;
        if (test_survivors && !is_prime_64(v)) continue;
        if (static_cast<uint64_t>(count) >= cap - 1) {
            cap *= 2;
            auto* grown = static_cast<uint64_t*>(std::realloc(out.get(), cap * sizeof(uint64_t)));
            if (!grown) return nullptr;
            out.release();
            out.reset(grown);
        }
        out[count++] = v;
    }
    return out;
}

}  // namespace numtheory
