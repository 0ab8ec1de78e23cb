#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "numtheory/factors.h"
#include "numtheory/primality.h"
#include "numtheory/ranking.h"
#include "numtheory/scores.h"
#include "numtheory/sieve.h"
#include "numtheory/zeta.h"
#include "tests/reference/prime_plain.h"
#include "tests/reference/sieve_plain.h"

using namespace numtheory;

namespace {

using u128 = unsigned __int128;

// An independent reference: Miller-Rabin over the seven bases known to be
// exact below 2^64, written plainly with 128-bit remainders.
uint64_t powmod(uint64_t b, uint64_t e, uint64_t m) {
    uint64_t r = 1 % m;
    b %= m;
    while (e) {
        if (e & 1) r = static_cast<uint64_t>(static_cast<u128>(r) * b % m);
        b = static_cast<uint64_t>(static_cast<u128>(b) * b % m);
        e >>= 1;
    }
    return r;
}

bool reference_prime(uint64_t n) {
    if (n < 2) return false;
    for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
        if (n % p == 0) return n == p;
    uint64_t d = n - 1;
    int s = 0;
    while (d % 2 == 0) d /= 2, ++s;
    for (uint64_t a : {2ull, 325ull, 9375ull, 28178ull, 450775ull, 9780504ull, 1795265022ull}) {
        uint64_t x = powmod(a, d, n);
        if (x == 0 || x == 1 || x == n - 1) continue;
        bool ok = false;
        for (int i = 1; i < s && !ok; ++i) {
            x = static_cast<uint64_t>(static_cast<u128>(x) * x % n);
            ok = x == n - 1;
        }
        if (!ok) return false;
    }
    return true;
}

bool trial_division_prime(uint64_t n) {
    if (n < 2) return false;
    for (uint64_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

std::vector<char> eratosthenes(uint32_t limit) {
    std::vector<char> prime(limit + 1, 1);
    prime[0] = prime[1] = 0;
    for (uint64_t i = 2; i * i <= limit; ++i)
        if (prime[i])
            for (uint64_t j = i * i; j <= limit; j += i) prime[j] = 0;
    return prime;
}

}  // namespace

TEST(IsPrime64, QuotedCases) {
    struct Case {
        uint64_t n;
        int prime;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {2, 1},
        {3, 1},
        {5, 1},
        {37, 1},
        {41, 1},
        {4, 0},
        {9, 0},
        {25, 0},
        {3215031751u, 0},
        {341550071728321u, 0},
        {2305843009213693951u, 1},
        {(1ull << 59) - 1, 0},
        {18446744073709551557u, 1},
        {18446744073709551615u, 0},
        // Strong pseudoprimes to the first bases, Carmichael numbers, prime squares
        // and semiprimes of large primes.
        {2047, 0},
        {1373653, 0},
        {25326001, 0},
        {2152302898747u, 0},
        {3474749660383u, 0},
        {3825123056546413051u, 0},
        {561, 0},
        {41041, 0},
        {4294967291ull * 4294967291ull, 0},
        {4294967291ull * 4294967279ull, 0},
        {3037000493ull * 3037000453ull, 0},
        {1000000007, 1},
        {59 * 59, 0},
        {59 * 61, 0},
        {53, 1},
        {59, 1},
        {3481 + 2, 0},
        {3491, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_prime_64(c.n), c.prime) << c.n;
        EXPECT_EQ(is_prime_64_plain(c.n), c.prime) << c.n;
    }
}

TEST(IsPrime64, AgreesWithASieveBelowTwoToTheTwenty) {
    const auto prime = eratosthenes(1u << 20);
    for (uint32_t n = 0; n <= (1u << 20); ++n) ASSERT_EQ(is_prime_64(n), prime[n]) << n;
}

TEST(IsPrime64, AgreesWithTrialDivisionAroundTwoToThe32) {
    for (uint64_t n = (1ull << 32) - 3000; n <= (1ull << 32) + 3000; ++n)
        ASSERT_EQ(is_prime_64(n), trial_division_prime(n)) << n;
}

TEST(IsPrime64, AgreesWithAnIndependentTestNearTheTop) {
    const uint64_t starts[] = {(1ull << 62) - 20000, (1ull << 63) - 20000, (1ull << 63) + 1,
                               18446744073709551615ull - 40000};
    for (uint64_t s : starts)
        for (uint64_t n = s; n < s + 40000 && n >= s; ++n) ASSERT_EQ(is_prime_64(n) == 1, reference_prime(n)) << n;
    std::mt19937_64 rng(42);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t n = rng() | 1;
        ASSERT_EQ(is_prime_64(n) == 1, reference_prime(n)) << n;
    }
}

TEST(SieveRange, Ranges) {
    struct Case {
        uint64_t lo, hi;
        bool ok;
        int count;
    };
    const Case cases[] = {
        {0, 30, true, 10},
        {2, 2, true, 1},
        {0, 1, true, 0},
        {24, 28, true, 0},
        {30, 20, false, 0},
        {0, 5000001, false, 0},
        {0, 5000000, true, 348513},
        {10000000, 10100000, true, 6241},
        {18446744073709551615u, 18446744073709551615u, true, 0},
    };
    for (const Case& c : cases) {
        int count = -1;
        PrimeArray p = sieve_range(c.lo, c.hi, count);
        EXPECT_EQ(static_cast<bool>(p), c.ok) << c.lo << ".." << c.hi;
        EXPECT_EQ(count, c.count) << c.lo << ".." << c.hi;
    }
    int count;
    PrimeArray p = sieve_range(0, 30, count);
    const uint64_t want[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], want[i]);
}

TEST(SieveRange, MatchesTheTestOnEveryKindOfRange) {
    // Small (full sieve), middle (sieving primes up to the root) and high
    // ranges (survivors settled by the primality test), including the very
    // top where multiples would wrap around.
    const uint64_t starts[] = {0, 999000, 1ull << 40, (1ull << 41) - 7, 1ull << 62, 18446744073709551615ull - 30000};
    for (uint64_t lo : starts) {
        const uint64_t hi = lo + 30000;
        int count;
        PrimeArray p = sieve_range(lo, hi, count);
        ASSERT_TRUE(p);
        std::vector<uint64_t> want;
        for (uint64_t v = lo; v <= hi && v >= lo; ++v)
            if (reference_prime(v)) want.push_back(v);
        ASSERT_EQ(static_cast<size_t>(count), want.size()) << lo;
        for (int i = 0; i < count; ++i) ASSERT_EQ(p[i], want[static_cast<size_t>(i)]) << lo;
    }
}

namespace {

// sieve_range (or, given a method, sieve_range_by) against the plain sieve.
::testing::AssertionResult same_as_plain_sieve(uint64_t lo, uint64_t hi, const SieveMethod* method = nullptr) {
    int count = -1, plain_count = -1;
    const PrimeArray p = method ? sieve_range_by(*method, lo, hi, count) : sieve_range(lo, hi, count);
    const PrimeArray want = sieve_range_plain(lo, hi, plain_count);
    if (static_cast<bool>(p) != static_cast<bool>(want) || (p && count != plain_count))
        return ::testing::AssertionFailure()
               << lo << ".." << hi
               << (method ? *method == SieveMethod::sieve_to_root ? " (sieved to the root)" : " (survivors tested)"
                          : "")
               << ": " << (p ? count : -1) << " primes, plain " << (want ? plain_count : -1);
    for (int i = 0; i < count; ++i)
        if (p[i] != want[i])
            return ::testing::AssertionFailure()
                   << lo << ".." << hi << " #" << i << ": " << p[i] << ", plain " << want[i];
    return ::testing::AssertionSuccess();
}

}  // namespace

// The wheel sieve against the plain byte sieve, prime by prime. The ranges
// aim at the places a wheel sieve goes wrong: the first bytes (0, 1 and the
// primes 2, 3, 5 that have no bit), the presieved primes 7 .. 157 and the
// first sieved one 163, squares of primes (where crossing off starts: 47,
// 53, 157, 163, 1021, 1031, and 8191 and 8209 either side of the cut-over from
// segment-carried to whole-array sieving primes), wide ranges ending on a
// product of two such primes (crossed off at the last byte, well after the
// first multiple), ranges over segment boundaries (32768 bytes of 30
// numbers) from odd and even starts, hi = (2^20 + 1)^2 (the first square
// past the primes the plain sieve itself crosses off), the top of the 64-bit
// range where multiples would wrap, and the width limit either way.
TEST(SieveRange, WheelSieveMatchesThePlainSieve) {
    constexpr uint64_t kMax = UINT64_MAX, kPastPlainList = 1099513724929;  // (2^20 + 1)^2
    const struct {
        uint64_t lo, hi;
    } ranges[] = {
        {0, 0},
        {0, 1},
        {1, 1},
        {2, 2},
        {0, 2},
        {3, 5},
        {4, 6},
        {0, 6},
        {1, 7},
        {7, 7},
        {8, 10},
        {24, 28},
        {29, 31},
        {30, 30},
        {31, 59},
        {47, 53},
        {49, 49},
        {48, 50},
        {53, 53},
        {0, 100},
        {1, 1000},
        {2209, 2209},
        {2809, 2809},
        {2779, 2839},
        {2808, 2810},
        {149, 173},
        {157, 157},
        {163, 163},
        {24649, 24649},
        {26569, 26569},
        {24600, 26600},
        {25591, 25591},
        {0, 30000},
        {1042441, 1042441},
        {1042440, 1063162},
        {1062961, 1062961},
        {67092481, 67092481},
        {67092480, 67387681},
        {67387681, 67387681},
        {983040 - 61, 983040 + 61},
        {1, 983101},
        {2, 983102},
        {29, 2 * 983040 + 31},
        {30, 3 * 983040 + 30},
        {999999, 5999999},
        {1000000, 6000000},
        {1000000000000, 1000005000000},
        {67239919 - 5000000, 67239919},
        {67469771 - 5000000, 67469771},  // 8191 * 8209, 8209 * 8219
        {kPastPlainList - 1000, kPastPlainList - 1},
        {kPastPlainList - 1000, kPastPlainList + 1000},
        {kPastPlainList, kPastPlainList + 100000},
        {(1ull << 62) + 1, (1ull << 62) + 100001},
        {kMax, kMax},
        {kMax - 1, kMax - 1},
        {kMax - 58, kMax - 58},
        {kMax - 100, kMax},
        {kMax - 100, kMax - 1},
        {kMax - 5000000, kMax},
        {kMax - 5000001, kMax},
        {0, 5000001},
        {7, 5000007},
        {8, 5000009},
        {30, 20},
        {1, 0},
        {kMax, 0},
        {kMax, kMax - 1},
    };
    for (const auto& r : ranges) ASSERT_TRUE(same_as_plain_sieve(r.lo, r.hi));
}

TEST(SieveRange, WheelSieveMatchesThePlainSieveOnRandomRanges) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 600; ++n) {
        const uint64_t lo = rng() >> (20 + rng() % 44);
        ASSERT_TRUE(same_as_plain_sieve(lo, lo + rng() % 5000));
    }
}

// Both methods against the plain sieve on ranges that straddle the height
// where sieve_range switches from one to the other, for random widths: the
// switch is found by bisection on sieve_method, so the test follows the
// cost estimate wherever it puts it.
TEST(SieveRange, BothMethodsMatchThePlainSieveAroundTheSwitch) {
    std::mt19937_64 rng(30);
    const uint64_t widths[] = {0, 1, rng() % 2000, rng() % 20000, rng() % 20000, 100000};
    for (const uint64_t w : widths) {
        // The least hi whose range of width w is tested rather than sieved.
        uint64_t below = w + 2, above = UINT64_MAX;
        ASSERT_EQ(sieve_method(below - w, below), SieveMethod::sieve_to_root);
        ASSERT_EQ(sieve_method(above - w, above), SieveMethod::test_survivors);
        while (above - below > 1) {
            const uint64_t mid = below + (above - below) / 2;
            (sieve_method(mid - w, mid) == SieveMethod::sieve_to_root ? below : above) = mid;
        }
        for (int n = 0; n < 4; ++n) {
            const uint64_t hi = above - 2 * w - 30 + rng() % (4 * w + 61);
            for (const SieveMethod m : {SieveMethod::sieve_to_root, SieveMethod::test_survivors})
                ASSERT_TRUE(same_as_plain_sieve(hi - w, hi, &m)) << "width " << w << ", switch at hi = " << above;
            ASSERT_TRUE(same_as_plain_sieve(hi - w, hi));
        }
    }
}

// Sieving to the root past 65536^2, where the sieving primes are made a
// segment at a time: each window holds p^2 or p * q (q the next prime) for a
// sieving prime p, a composite only p crosses off, so a prime the segments
// lose or misplace shows as a false prime. The p lie at the start of the
// made primes (65537 on), on either side of their segment boundaries
// (multiples of 983040 numbers from 65520) and at random up to 10^8.
TEST(SieveRange, SievingToTheRootFindsEverySievingPrime) {
    std::vector<uint64_t> starts = {65537, 65536 + 983040 - 100, 65520 + 983040 - 60, 65520 + 2 * 983040 - 60};
    std::mt19937_64 rng(65537);
    for (int n = 0; n < 8; ++n) starts.push_back(65537 + rng() % 100000000);
    const SieveMethod sieve = SieveMethod::sieve_to_root;
    for (uint64_t p : starts) {
        while (!is_prime_64(p)) ++p;
        uint64_t q = p + 1;
        while (!is_prime_64(q)) ++q;
        const uint64_t w = rng() % 3000;
        ASSERT_TRUE(same_as_plain_sieve(p * p - w, p * p + rng() % 3000, &sieve)) << p;
        ASSERT_TRUE(same_as_plain_sieve(p * q - w, p * q + rng() % 3000, &sieve)) << p << " * " << q;
    }
    // Wide ranges, where sieving primes below the width cross off several
    // multiples each and those above it one at most.
    for (const uint64_t lo : {uint64_t{4295098369} - 400000, uint64_t{999999000000}, uint64_t{31415926535897}})
        ASSERT_TRUE(same_as_plain_sieve(lo, lo + 1000000, &sieve)) << lo;
}

// The primality test of survivors at the top of the 64-bit range, where
// the range's last multiples would wrap, for random widths up to the limit's
// twentieth and both methods' shared bounds checks.
TEST(SieveRange, TopOfTheRangeMatchesThePlainSieve) {
    std::mt19937_64 rng(64);
    for (int n = 0; n < 6; ++n) {
        const uint64_t w = rng() % 250000, hi = UINT64_MAX - rng() % 3000;
        ASSERT_TRUE(same_as_plain_sieve(hi - w, hi));
    }
}

TEST(LatticeCoordinate, QuotedValues) {
    EXPECT_EQ(n_of_2p(0), -1.0);
    EXPECT_EQ(n_of_2p(1), 0.44934924163994977);
    EXPECT_EQ(n_of_2p(2), 1.8897693320525062);
    EXPECT_EQ(n_of_2p(7), 4.493119672290299);
    EXPECT_EQ(n_of_2p(136279841), 39.37237650041694);
    EXPECT_FALSE(phi_filter(0));
    EXPECT_TRUE(phi_filter(1));
    EXPECT_FALSE(phi_filter(2));
    EXPECT_TRUE(phi_filter(7));
    EXPECT_EQ(phi_filter_batch(mersenne_exponents), 20);
}

TEST(DnScore, QuotedValues) {
    EXPECT_EQ(fibonacci_real(0), -0.5527864045000421);
    EXPECT_EQ(fibonacci_real(1), 1.3416407864998736);
    EXPECT_EQ(fibonacci_real(2), 0.7888543819998317);
    EXPECT_EQ(dn_score_mersenne(0), 0.0);
    EXPECT_NEAR(dn_score_mersenne(1), 1.189, 0.0005);
    EXPECT_NEAR(dn_score_mersenne(521), 3.537e3, 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%9.3e", dn_score_mersenne(136279841));
    EXPECT_STREQ(buf, "8.395e+08");
}

TEST(TrialFactors, Table) {
    const struct {
        uint64_t m;
        std::vector<uint64_t> want;
    } cases[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {97, {97}},
        {100, {2, 2, 5, 5}},
        {2047, {23, 89}},
        {999999, {3, 3, 3, 7, 11, 13, 37}},
        {uint64_t{1} << 63, std::vector<uint64_t>(63, 2)},
        // 100003 is prime and above the divisors tried: its square stays whole.
        {10000600009u, {10000600009u}},
        {2 * 10000600009u, {2, 10000600009u}},
    };
    for (const auto& c : cases) {
        const TrialFactors f = trial_factors(c.m);
        EXPECT_EQ(std::vector<uint64_t>(f.list().begin(), f.list().end()), c.want) << c.m;
    }
}

// The rows of the pipeline over [2, 31] (tests/e2e/golden/pipeline_2_31.txt):
// p, frac(n) and Dn* as printed, and the phi-filter column.
TEST(Ranking, ThePipelinesOrderOverTwoToThirtyOne) {
    const std::vector<uint64_t> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
    std::vector<RankedExponent> rec(primes.size());
    EXPECT_EQ(score_exponents(primes, rec), 4);
    rank_by_score(rec);
    const struct {
        uint64_t p;
        const char* frac;
        const char* score;
        int32_t passed;
    } want[] = {
        {23, "0.965179", "2.025e+02", 0}, {29, "0.446883", "1.883e+02", 1}, {31, "0.585473", "1.794e+02", 0},
        {19, "0.568149", "9.723e+01", 0}, {17, "0.337013", "8.004e+01", 1}, {13, "0.779537", "7.370e+01", 0},
        {11, "0.432384", "5.700e+01", 1}, {7, "0.493120", "3.642e+01", 1},  {5, "0.793901", "1.776e+01", 0},
        {3, "0.732361", "8.611e+00", 0},  {2, "0.889769", "3.478e+00", 0},
    };
    ASSERT_EQ(rec.size(), std::size(want));
    for (size_t i = 0; i < rec.size(); ++i) {
        char frac[32], score[32];
        std::snprintf(frac, sizeof frac, "%9.6f", rec[i].frac);
        std::snprintf(score, sizeof score, "%9.3e", rec[i].score);
        EXPECT_EQ(rec[i].p, want[i].p) << "rank " << i + 1;
        EXPECT_STREQ(frac + std::strspn(frac, " "), want[i].frac) << want[i].p;
        EXPECT_STREQ(score, want[i].score) << want[i].p;
        EXPECT_EQ(rec[i].passed, want[i].passed) << want[i].p;
    }
}

TEST(Ranking, ExponentZeroHasNoCoordinate) {
    RankedExponent r;
    const uint64_t zero[] = {0};
    EXPECT_EQ(score_exponents(zero, {&r, 1}), 0);
    EXPECT_EQ(r.n, -1.0);
    EXPECT_EQ(r.frac, 0.0);
    EXPECT_EQ(r.score, 0.0);
}

TEST(PrimeProductIndex, WrapsIntoTheTable) {
    struct Case {
        double n, beta, prime;
    };
    const Case cases[] = {
        {0, 0, 2},
        {49.9, 0, 229},
        {50, 0, 2},
        {0.6, 0.5, 3},
        {-1, 0, 229},
        {-50, 0, 2},
        // Far outside the table's reach: still an entry of it, never a read past it.
        {-51, 0, 229},
        {-1e300, 0, 0},
        {1e300, 0, 0},
        {NAN, 0, 0},
    };
    for (const Case& c : cases) {
        const double got = prime_product_index(c.n, c.beta);
        if (c.prime)
            EXPECT_EQ(got, c.prime) << c.n;
        else
            EXPECT_NE(std::find(small_primes_50.begin(), small_primes_50.end(), static_cast<uint32_t>(got)),
                      small_primes_50.end())
                << c.n;
    }
}

TEST(ZetaZeros, GramApproximationAndTable) {
    char buf[40];
    auto twelve = [&](double v) {
        std::snprintf(buf, sizeof buf, "%.12f", v);
        return std::string(buf);
    };
    EXPECT_EQ(gram_zero_k(0), 0.0);
    EXPECT_EQ(twelve(gram_zero_k(-1)), "-6.283185307180");
    EXPECT_EQ(twelve(gram_zero_k(80)), "203.046916390636");
    EXPECT_EQ(twelve(gram_zero_k(81)), "204.852433073364");
    EXPECT_EQ(twelve(gram_zero_k(100)), "238.366655362516");
    EXPECT_EQ(twelve(gram_zero_k(499)), "811.932402656576");
    EXPECT_EQ(zeta_zero_cpu(0), 14.134725141734693);
    EXPECT_EQ(zeta_zero_cpu(79), 201.26475117878275);
    EXPECT_EQ(zeta_zero_cpu(80), gram_zero_k(80));
    EXPECT_EQ(zeta_zero_cpu(-3), gram_zero_k(-3));
}

TEST(ZetaZeros, PsiScore) {
    struct Case {
        double x;
        const char* score;
    };
    const Case cases[] = {{2, "1.060317"},    {7, "0.960728"},       {97, "2.379986"},
                          {100, "-0.125015"}, {1000003, "1.022249"}, {1e9, "1.000204"}};
    for (const Case& c : cases) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6f", psi_score_cpu(c.x, 80));
        EXPECT_STREQ(buf, c.score) << c.x;
    }
}
