// is_prime_64 against the plain 128-bit-remainder Miller-Rabin, and
// sieve_range against primesieve (when installed) on three ranges, with the
// speed ratios printed at the end of the run; then, with primesieve, the
// whole height curve of sieve_range side by side with it (see sieve_curve).
//
//   numtheory_bench [--curve_runs=N] [--curve_only] [--no_curve] [benchmark flags]
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "numtheory/primality.h"
#include "numtheory/sieve.h"
#include "tests/reference/prime_plain.h"

#ifdef KESTROVA_HAVE_PRIMESIEVE
#include <primesieve.hpp>
#endif

using namespace numtheory;

namespace {

// The Benchmark module's inputs: 5, 11, 17, ... (200,000 of them).
const std::vector<uint64_t>& module_inputs() {
    static const std::vector<uint64_t> v = [] {
        std::vector<uint64_t> r(200000);
        for (size_t i = 0; i < r.size(); ++i) r[i] = 5 + 6 * i;
        return r;
    }();
    return v;
}

const std::vector<uint64_t>& random_odd() {
    static const std::vector<uint64_t> v = [] {
        std::mt19937_64 rng(2026);
        std::vector<uint64_t> r(200000);
        for (auto& x : r) x = rng() | 1 | (uint64_t{1} << 63);
        return r;
    }();
    return v;
}

template <int (*Test)(uint64_t), const std::vector<uint64_t>& (*Inputs)()>
void BM_prime(benchmark::State& state) {
    const auto& in = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Test(in[i]));
        if (++i == in.size()) i = 0;
    }
}

template <uint64_t Lo, uint64_t Hi>
void BM_sieve(benchmark::State& state) {
    for (auto _ : state) {
        int count = 0;
        PrimeArray p = sieve_range(Lo, Hi, count);
        benchmark::DoNotOptimize(p.get());
    }
}

#ifdef KESTROVA_HAVE_PRIMESIEVE
template <uint64_t Lo, uint64_t Hi>
void BM_primesieve(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint64_t> p;
        primesieve::generate_primes(Lo, Hi, &p);
        benchmark::DoNotOptimize(p.data());
    }
}
#endif

constexpr uint64_t k1e12 = 1000000000000, kTop = UINT64_MAX - 5000000;

BENCHMARK(BM_sieve<0, 5000000>)->Name("sieve_range/0..5e6")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sieve<k1e12, k1e12 + 5000000>)->Name("sieve_range/1e12..1e12+5e6")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sieve<kTop, UINT64_MAX>)->Name("sieve_range/2^64-5e6-1..2^64-1")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sieve<10000000, 10100000>)->Name("sieve_range/1e7..1e7+1e5")->Unit(benchmark::kMicrosecond);
#ifdef KESTROVA_HAVE_PRIMESIEVE
BENCHMARK(BM_primesieve<0, 5000000>)->Name("primesieve/0..5e6")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_primesieve<k1e12, k1e12 + 5000000>)->Name("primesieve/1e12..1e12+5e6")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_primesieve<kTop, UINT64_MAX>)->Name("primesieve/2^64-5e6-1..2^64-1")->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_prime<is_prime_64, module_inputs>)->Name("is_prime_64/module_inputs");
BENCHMARK(BM_prime<is_prime_64_plain, module_inputs>)->Name("plain_mr/module_inputs");
BENCHMARK(BM_prime<is_prime_64, random_odd>)->Name("is_prime_64/random_odd_64bit");
BENCHMARK(BM_prime<is_prime_64_plain, random_odd>)->Name("plain_mr/random_odd_64bit");

#ifdef KESTROVA_HAVE_PRIMESIEVE
// The curve: for every height (0, 10^6 .. 10^19 and the top of the 64-bit
// range) and both widths (10^5 and the 5,000,000 limit), sieve_range and
// primesieve's generate_primes run alternately `runs` times each in this
// process; the best time of each and their ratio are printed, ratio =
// sieve_range's time / primesieve's (lower is better). Each row's primes are
// compared with primesieve's: a mismatch fails the run.
// The times are this thread's processor time, so that other work on a
// shared machine (which preempts the pinned thread) does not count.
double thread_ms() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

int sieve_curve(int runs) {
    std::vector<uint64_t> heights = {0};
    for (uint64_t h = 1000000;; h *= 10) {
        heights.push_back(h);
        if (h > UINT64_MAX / 10) break;
    }
    const uint64_t widths[] = {100000, kSieveMaxWidth};
    std::printf(
        "\nsieve_range against primesieve::generate_primes, best of %d runs each (thread processor time),\n"
        "alternating in one process; ratio = ours / primesieve's\n",
        runs);
    std::printf("%-22s %9s %12s %12s %7s %9s\n", "lo", "width", "ours ms", "primesieve ms", "ratio", "primes");
    int failures = 0;
    double worst = 0;
    for (const uint64_t w : widths) {
        std::vector<uint64_t> los = heights;
        los.push_back(UINT64_MAX - w);
        for (const uint64_t lo : los) {
            const uint64_t hi = lo + w;
            double ours = 1e300, theirs = 1e300;
            bool same = true;
            int count = 0;
            for (int r = 0; r < runs; ++r) {
                const double t0 = thread_ms();
                PrimeArray p = sieve_range(lo, hi, count);
                const double t1 = thread_ms();
                std::vector<uint64_t> want;
                const double t2 = thread_ms();
                primesieve::generate_primes(lo, hi, &want);
                const double t3 = thread_ms();
                ours = std::min(ours, t1 - t0);
                theirs = std::min(theirs, t3 - t2);
                if (r == 0)
                    same =
                        p && static_cast<size_t>(count) == want.size() && std::equal(want.begin(), want.end(), p.get());
            }
            char name[32];
            if (lo == UINT64_MAX - w)
                std::snprintf(name, sizeof name, "2^64-1-%llu", static_cast<unsigned long long>(w));
            else
                std::snprintf(name, sizeof name, "%llu", static_cast<unsigned long long>(lo));
            const double ratio = ours / theirs;
            worst = std::max(worst, ratio);
            std::printf("%-22s %9llu %12.3f %12.3f %7.2f %9d%s\n", name, static_cast<unsigned long long>(w), ours,
                        theirs, ratio, count, same ? "" : "  MISMATCH");
            std::fflush(stdout);
            failures += !same;
        }
    }
    std::printf("worst ratio %.2f; %d mismatched rows\n", worst, failures);
    return failures ? 1 : 0;
}
#endif

// Keeps this process on one processor (the first it may run on), so that
// the side-by-side times are not split over cores.
int pin_to_one_cpu() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) {
            CPU_ZERO(&set);
            CPU_SET(c, &set);
            return sched_setaffinity(0, sizeof set, &set) == 0 ? c : -1;
        }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool curve = true, others = true;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--curve_runs=", 13) == 0)
            runs = std::max(1, std::atoi(argv[i] + 13));
        else if (std::strcmp(argv[i], "--curve_only") == 0)
            others = false;
        else if (std::strcmp(argv[i], "--no_curve") == 0)
            curve = false;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    const int cpu = pin_to_one_cpu();
    std::printf("pinned to processor %d\n", cpu);
    if (others)
        bench::run_with_ratios(argc, argv,
                               {{"is_prime_64 over plain Miller-Rabin (module inputs)", "is_prime_64/module_inputs",
                                 "plain_mr/module_inputs"},
                                {"is_prime_64 over plain Miller-Rabin (random odd 64-bit)",
                                 "is_prime_64/random_odd_64bit", "plain_mr/random_odd_64bit"},
                                {"sieve_range over primesieve [0, 5e6]", "sieve_range/0..5e6", "primesieve/0..5e6"},
                                {"sieve_range over primesieve [1e12, 1e12+5e6]", "sieve_range/1e12..1e12+5e6",
                                 "primesieve/1e12..1e12+5e6"},
                                {"sieve_range over primesieve [2^64-5e6-1, 2^64-1]", "sieve_range/2^64-5e6-1..2^64-1",
                                 "primesieve/2^64-5e6-1..2^64-1"}});
#ifdef KESTROVA_HAVE_PRIMESIEVE
    if (curve) return sieve_curve(runs);
#else
    (void)runs, (void)curve;
#endif
    return 0;
}
