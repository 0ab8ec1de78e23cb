// is_prime_64 against the plain 128-bit-remainder Miller-Rabin, and
// sieve_range against primesieve (when installed) on three ranges, with the
// speed ratios printed at the end of the run.
#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv,
        {{"is_prime_64 over plain Miller-Rabin (module inputs)", "is_prime_64/module_inputs", "plain_mr/module_inputs"},
         {"is_prime_64 over plain Miller-Rabin (random odd 64-bit)", "is_prime_64/random_odd_64bit",
          "plain_mr/random_odd_64bit"},
         {"sieve_range over primesieve [0, 5e6]", "sieve_range/0..5e6", "primesieve/0..5e6"},
         {"sieve_range over primesieve [1e12, 1e12+5e6]", "sieve_range/1e12..1e12+5e6", "primesieve/1e12..1e12+5e6"},
         {"sieve_range over primesieve [2^64-5e6-1, 2^64-1]", "sieve_range/2^64-5e6-1..2^64-1",
          "primesieve/2^64-5e6-1..2^64-1"}});
}
