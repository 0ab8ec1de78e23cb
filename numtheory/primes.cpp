#include "numtheory/primes.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/fma.h"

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

uint64_t mulmod_plain(uint64_t a, uint64_t b, uint64_t n) {
    return static_cast<uint64_t>((static_cast<u128>(a) * b) % n);
}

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

}  // namespace

int is_prime_64(uint64_t n) {
    // Most composites have a small factor: testing the primes up to 229
    // answers them before any exponentiation.
    if (n < 2) return 0;
    if (n % 2 == 0) return n == 2;
    for (size_t i = 0; i < kOddDivisors.size(); ++i)
        if (n * kOddDivisors[i].inverse <= kOddDivisors[i].limit) return n == small_primes_50[i + 1];
    if (n < 233 * 233) return 1;
    // Now no witness divides n and each is below it. Base 2 alone first
    // (it settles nearly every composite), then the other eleven together.
    uint64_t d = n - 1;
    const int s = std::countr_zero(d);
    d >>= s;
    const Mont ar(n);
    const uint64_t* w = mr_witnesses.data();
    return strong_probable_prime<1>(ar, w, d, s) && strong_probable_prime<6>(ar, w + 1, d, s) &&
           strong_probable_prime<5>(ar, w + 7, d, s);
}

// The twelve-witness test step by step, every product reduced by a
// 128-by-64-bit division.
int is_prime_64_plain(uint64_t n) {
    if (n < 2) return 0;
    if (n == 2 || n == 3) return 1;
    if (n % 2 == 0 || n % 3 == 0) return 0;
    uint64_t d = n - 1;
    const int s = std::countr_zero(d);
    d >>= s;
    for (uint64_t a : mr_witnesses) {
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
        for (int i = 1; i < s && !passed; ++i) {
            x = mulmod_plain(x, x, n);
            passed = x == n - 1;
        }
        if (!passed) return 0;
    }
    return 1;
}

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

PrimeArray sieve_range(uint64_t lo, uint64_t hi, int& count) {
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

double n_of_2p(uint64_t p) {
    double x = static_cast<double>(p) * kLn2;
    x = x / kLnPhi;
    const double l = std::log(x);
    if (l > 0) return l / kLnPhi - kHalfInvPhi;
    return -1.0;
}

bool phi_filter(uint64_t p) {
    const double n = n_of_2p(p);
    return n >= 0 && n - std::floor(n) < 0.5;
}

double fibonacci_real(double x) {
    const double v = std::pow(kPhi, x) / kSqrt5;
    const double w = std::pow(kInvPhi, x);
    const double c = std::cos(x * kPi);
    return base::fma(-w, c, v);
}

double prime_product_index(double n, double beta) {
    // floor(n + beta) as a 32-bit integer, then (i + 50) mod 50. Values
    // outside the 32-bit range (and NaN) are held at its ends, and the index
    // is always taken in 0..49 so that no value reads outside the table.
    const double f = std::floor(n + beta);
    const int32_t i = f >= 2147483647.0 ? INT32_MAX : f >= -2147483648.0 ? static_cast<int32_t>(f) : INT32_MIN;
    int32_t idx = static_cast<int32_t>((static_cast<int64_t>(i) + 50) % 50);
    if (idx < 0) idx += 50;
    return small_primes_50[static_cast<size_t>(idx)];
}

double D_n(double n, double beta, double r, double k, double omega, double base) {
    const double m = n + beta;
    double f = fibonacci_real(m);
    if (!(f >= kFloor)) f = kFloor;
    const double p = prime_product_index(m, 0);
    double e = p * (std::pow(base, m) * (kPhi * f)) * omega;
    if (e < kFloor) e = kFloor;
    return std::sqrt(e) * std::pow(r, k);
}

double dn_score_mersenne(uint64_t p) {
    const double n = n_of_2p(p);
    if (n < 0) return 0.0;
    const double k = (n + 1.0) * 0.125;
    return D_n(n, 0, std::fabs(n - std::floor(n)), k, 1, 2);
}

int phi_filter_batch(std::span<const uint64_t> exponents) {
    int passed = 0;
    for (uint64_t p : exponents) passed += phi_filter(p);
    return passed;
}

}  // namespace numtheory
