// is_prime_64 against the plain 128-bit-remainder Miller-Rabin, and
// sieve_range, with the speed ratios printed at the end of the run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "numtheory/primes.h"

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

void BM_sieve(benchmark::State& state) {
    const uint64_t lo = static_cast<uint64_t>(state.range(0)), hi = static_cast<uint64_t>(state.range(1));
    for (auto _ : state) {
        int count = 0;
        PrimeArray p = sieve_range(lo, hi, count);
        benchmark::DoNotOptimize(p.get());
    }
}

BENCHMARK(BM_prime<is_prime_64, module_inputs>)->Name("is_prime_64/module_inputs");
BENCHMARK(BM_prime<is_prime_64_plain, module_inputs>)->Name("plain_mr/module_inputs");
BENCHMARK(BM_prime<is_prime_64, random_odd>)->Name("is_prime_64/random_odd_64bit");
BENCHMARK(BM_prime<is_prime_64_plain, random_odd>)->Name("plain_mr/random_odd_64bit");
BENCHMARK(BM_sieve)->Args({0, 5000000})->Name("sieve_range/0..5e6")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sieve)->Args({10000000, 10100000})->Name("sieve_range/1e7..1e7+1e5")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv,
        {{"is_prime_64 over plain Miller-Rabin (module inputs)", "is_prime_64/module_inputs", "plain_mr/module_inputs"},
         {"is_prime_64 over plain Miller-Rabin (random odd 64-bit)", "is_prime_64/random_odd_64bit",
          "plain_mr/random_odd_64bit"}});
}
