// is_prime_64: trial division by the primes up to 229, then Miller-Rabin
// to the twelve witnesses that settle every 64-bit number.
//
// The choices and what each costs:
// - Trial division first: one multiplication and one comparison per prime
//   (a divisibility test by the inverse, no division), and most composites
//   stop here before any exponentiation.
// - Montgomery products: two multiplications per product instead of a
//   128-by-64-bit division, for a setup of one 64-bit remainder and one
//   128-bit one per n.
// - Base 2 alone first, then the other eleven in two lockstep groups: a
//   composite nearly always fails base 2 and costs one exponentiation; a
//   prime pays for all twelve, their independent chains overlapping in the
//   multiplier.
#include "numtheory/primality.h"

#include <cstddef>
#include <cstdint>

namespace numtheory {

namespace {

using u128 = unsigned __int128;

// Montgomery arithmetic modulo an odd n with R = 2^64: a product costs two
// multiplications and no division.
struct Mont {
    uint64_t n;
    uint64_t ninv;  // n^-1 mod 2^64
    uint64_t one;   // R mod n
    uint64_t r2;    // R^2 mod n

    explicit Mont(uint64_t m) : n(m) {
        uint64_t x = m;  // Newton: each step doubles the correct low bits
        for (int i = 0; i < 5; ++i) x *= 2 - m * x;
        ninv = x;
        one = (0 - m) % m;
        r2 = static_cast<uint64_t>((static_cast<u128>(one) * one) % m);
    }
    // t * R^-1 mod n for t < n * 2^64, without overflow: the low halves of
    // t and q*n cancel exactly.
    uint64_t reduce(u128 t) const {
        const uint64_t q = static_cast<uint64_t>(t) * ninv;
        const uint64_t qn_hi = static_cast<uint64_t>((static_cast<u128>(q) * n) >> 64);
        const uint64_t t_hi = static_cast<uint64_t>(t >> 64);
        return t_hi >= qn_hi ? t_hi - qn_hi : t_hi - qn_hi + n;
    }
    uint64_t mul(uint64_t a, uint64_t b) const { return reduce(static_cast<u128>(a) * b); }
    uint64_t to(uint64_t a) const { return mul(a, r2); }
};

// Strong-probable-prime tests of n to the K bases a[0..K-1], run in lockstep:
// the exponent is the same for every base, so the K independent chains of
// products overlap in the multiplier instead of waiting on each other.
template <int K>
bool strong_probable_prime(const Mont& ar, const uint64_t* a, uint64_t d, int s) {
    const uint64_t one = ar.one, minus_one = ar.n - ar.one;
    uint64_t x[K], b[K];
    for (int k = 0; k < K; ++k) x[k] = one, b[k] = ar.to(a[k]);
    for (uint64_t e = d; e; e >>= 1) {
        if (e & 1)
            for (int k = 0; k < K; ++k) x[k] = ar.mul(x[k], b[k]);
        for (int k = 0; k < K; ++k) b[k] = ar.mul(b[k], b[k]);
    }
    for (int k = 0; k < K; ++k) {
        uint64_t y = x[k];
        if (y == one || y == minus_one) continue;
        bool passed = false;
        for (int i = 1; i < s && !passed; ++i) {
            y = ar.mul(y, y);
            passed = y == minus_one;
        }
        if (!passed) return false;
    }
    return true;
}

// For each odd prime p of the small table: p^-1 mod 2^64 and the largest
// multiple quotient, so that p divides n exactly when n * p^-1 <= (2^64-1)/p
// (one multiplication instead of a division).
struct Divisor {
    uint64_t inverse, limit;
};
constexpr std::array<Divisor, 49> kOddDivisors = [] {
    std::array<Divisor, 49> t{};
    for (size_t i = 1; i < small_primes_50.size(); ++i) {
        const uint64_t p = small_primes_50[i];
        uint64_t x = p;
        for (int k = 0; k < 5; ++k) x *= 2 - p * x;
        t[i - 1] = {x, UINT64_MAX / p};
    }
    return t;
}();

// The exponentiations, for an n that no witness divides and each is below.
// Base 2 alone first (it settles nearly every composite), then the other
// eleven together. Out of line: the trial division that calls it, where
// most calls end, then saves and restores no registers.
[[gnu::noinline]] int miller_rabin(uint64_t n) {
    uint64_t d = n - 1;
    const int s = __builtin_ctzll(d);  // d is not 0 (n > 2): no zero case to test
    d >>= s;
    const Mont ar(n);
    const uint64_t* w = mr_witnesses.data();
    return strong_probable_prime<1>(ar, w, d, s) && strong_probable_prime<6>(ar, w + 1, d, s) &&
           strong_probable_prime<5>(ar, w + 7, d, s);
}

}  // namespace

int is_prime_64(uint64_t n) {
    // Most composites have a small factor: testing the primes up to 229
    // answers them before any exponentiation.
    if (n < 2) return 0;
    if (n % 2 == 0) return n == 2;
    for (size_t i = 0; i < kOddDivisors.size(); ++i)
        if (n * kOddDivisors[i].inverse <= kOddDivisors[i].limit) return n == small_primes_50[i + 1];
    if (n < 233 * 233) return 1;
    return miller_rabin(n);
}

}  // namespace numtheory
