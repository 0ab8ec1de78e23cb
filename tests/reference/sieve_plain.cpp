#include "tests/reference/sieve_plain.h"

#include <cmath>
#include <cstdlib>

#include "numtheory/primality.h"

namespace numtheory {

namespace {

// Odd primes up to `limit` by a plain sieve of Eratosthenes.
bool small_sieving_primes(uint32_t limit, uint32_t*& out, int& count) {
    count = 0;
    out = nullptr;
    if (limit < 3) return true;
    auto* composite = static_cast<unsigned char*>(std::calloc(limit + 1, 1));
    if (!composite) return false;
    for (uint64_t i = 3; i * i <= limit; i += 2)
        if (!composite[i])
            for (uint64_t j = i * i; j <= limit; j += 2 * i) composite[j] = 1;
    int total = 0;
    for (uint32_t i = 3; i <= limit; i += 2) total += !composite[i];
    out = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (total ? total : 1)));
    if (!out) {
        std::free(composite);
        return false;
    }
    for (uint32_t i = 3; i <= limit; i += 2)
        if (!composite[i]) out[count++] = i;
    std::free(composite);
    return true;
}

}  // namespace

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

    // Sieving primes run to ceil(sqrt(hi)) + 1. Past 2^20 the candidates that
    // survive the small primes are settled by the exact primality test
    // instead: the same primes, without enumerating primes up to 2^32.
    const uint64_t limit = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(hi)))) + 1;
    constexpr uint64_t kSieveLimit = uint64_t{1} << 20;
    uint32_t* primes = nullptr;
    int nprimes = 0;
    if (!small_sieving_primes(static_cast<uint32_t>(limit < kSieveLimit ? limit : kSieveLimit), primes, nprimes))
        return nullptr;
    base::MallocArray<uint32_t> primes_owner(primes);
    for (int i = 0; i < nprimes; ++i) {
        const uint64_t p = primes[i];
        const uint64_t sq = p * p;  // p < 2^21: no wraparound
        uint64_t start = lo % p == 0 ? lo : lo + (p - lo % p);
        if (start < lo) continue;  // the first multiple does not fit in 64 bits
        if (start < sq) start = sq;
        for (uint64_t m = start; m <= hi; m += p) {
            flag[m - lo] = 1;
            if (hi - m < p) break;
        }
    }
    const bool test_survivors = limit > kSieveLimit;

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
