/*
 * Times library functions through measure, which brackets a lambda with perf_seconds readings and
 * prints the mean time per call through report. The sieve is timed inline because its line shows a
 * prime count instead of a per-call time. Every result is folded into the volatile g_acc, whose
 * total is printed last. Ctrl-C is checked before each measurement, before the sieve and before
 * the final line, so an interrupted run prints no further results.
 */
#include <cinttypes>

#include "modules/modules.h"
#include "modules/shared/screen.h"
#include "numtheory/primality.h"
#include "numtheory/scores.h"
#include "numtheory/sieve.h"
#include "numtheory/zeta.h"
#include "platform/platform.h"

namespace modules {

using namespace ::numtheory;

namespace {

// Every result is added here, so no loop can be optimised away; its value
// does not depend on the timings.
volatile double g_acc = 0.0;

// A read and a write of the volatile on every call, so each computed value has to be produced.
void add(double v) { g_acc = g_acc + v; }

// One result line: the mean time per call with a unit that fits it.
void report(const char* label, double seconds, long calls) {
    // For example, 0.5 s over 2,000,000 calls is 0.25 us, printed as 250 ns. 2 s over 1,000 calls
    // is 2000 us, printed as 2 ms.
    const double us = seconds * 1000000.0 / static_cast<double>(calls);
    double value = us;
    const char* unit = "us";
    if (us < 1) {
        value = us * 1000;
        unit = "ns";
    } else if (us >= 1000) {
        value = us / 1000;
        unit = "ms";
    }
    out("  %-42s", label);
    styled(Style::bold_yellow, "%8.3f %s", value, unit);
    // Integer division, so 2,000 calls prints "2K" and 5,100,000 prints "5100K".
    out("   (%ldK)\n", calls / 1000);
}

// Times `body` (which makes `calls` calls) and prints its line; after
// Ctrl-C, nothing (the check comes between measurements, never inside one).
template <class F>
void measure(const char* label, long calls, F body) {
    if (console::interrupted()) return;
    const double t0 = platform::perf_seconds();
    body();
    const double t1 = platform::perf_seconds();
    report(label, t1 - t0, calls);
}

// r^k for the D_n measurement: pow(r, 1) is r exactly.
constexpr double kDnR = 0.8348735037923568;
constexpr double kDnK = 1.0;

}  // namespace

void benchmark() {
    console::section_rule("-- Benchmark ---------------------------------------------------------");
    out("  Quick timing of all 13 prime library functions.\n\n");
    out("  Running ");
    styled(Style::bold_yellow, "13");
    out(" benchmarks...\n\n");
    g_acc = 0.0;

    measure("1.  fibonacci_real(n)", 2000000, [] {
        // Two calls per iteration with i stepping by 2 give 2,000,000 calls in all; x cycles
        // through 0 to 63.
        for (long i = 0; i < 2000000; i += 2) {
            const double x = static_cast<double>(i % 64);
            add(fibonacci_real(x));
            add(fibonacci_real(x + 1));
        }
    });
    measure("2.  prime_product_index(n, beta)", 2000000, [] {
        for (long i = 0; i < 2000000; ++i) add(prime_product_index(static_cast<double>(i % 32), 0.5));
    });
    measure("3.  D_n(n,beta,r,k,Omega,base)", 1000000, [] {
        for (long i = 0; i < 1000000; ++i) add(D_n(static_cast<double>(i % 16), 0, kDnR, kDnK, 1, 2));
    });
    measure("4.  n_of_2p(p)", 2000000, [] {
        // The argument p runs from 2 to 10001 and then wraps around.
        for (long i = 0; i < 2000000; ++i) add(n_of_2p(2 + static_cast<uint64_t>(i % 10000)));
    });
    measure("5.  phi_filter(p)", 2000000, [] {
        for (long i = 0; i < 2000000; ++i) add(phi_filter(2 + static_cast<uint64_t>(i % 10000)) ? 1 : 0);
    });
    measure("6.  gram_zero_k(k)  [6-iter Newton]", 500000, [] {
        for (long i = 0; i < 500000; ++i) add(gram_zero_k(1 + static_cast<int>(i % 10000)));
    });
    measure("7.  zeta_zero_cpu(k)  [table+Gram]", 500000, [] {
        for (long i = 0; i < 500000; ++i) add(zeta_zero_cpu(static_cast<int>(i % 10000)));
    });
    measure("8.  psi_score_cpu(x, B=80)", 2000, [] {
        for (long i = 0; i < 2000; ++i) add(psi_score_cpu(1000000.0 + static_cast<double>(i), 80));
    });
    // Each input has the form 5 + 6i, so every one is 5 mod 6.
    measure("9.  is_prime_64  [12-witness MR]", 200000, [] {
        for (long i = 0; i < 200000; ++i) add(is_prime_64(5 + 6 * static_cast<uint64_t>(i)));
    });
    measure("10. dn_score_mersenne(p)", 2000000, [] {
        // Indexing with i % 51 requires mersenne_exponents to hold at least 51 entries.
        for (long i = 0; i < 2000000; ++i) add(dn_score_mersenne(mersenne_exponents[static_cast<size_t>(i % 51)]));
    });

    if (console::interrupted()) return;
    int count = 0;
    const double t0 = platform::perf_seconds();
    // The returned object is released with reset() inside the timed span, so freeing it is
    // counted; only count is kept.
    sieve_range(10000000, 10100000, count).reset();
    const double t1 = platform::perf_seconds();
    out("  %-42s", "11. sieve_range([1e7, 1e7+100K])");
    styled(Style::bold_yellow, "%8.3f ms", (t1 - t0) * 1000.0);
    out("  (%d primes)\n", count);

    // 51 exponents times 100,000 passes gives the 5,100,000 calls reported; add runs only when the
    // filter passes.
    measure("12. phi_filter_batch (51 exp x100K)", 5100000, [] {
        for (long pass = 0; pass < 100000; ++pass)
            for (uint64_t p : mersenne_exponents)
                if (phi_filter(p)) add(1);
    });
    // Each iteration makes two calls, so the printed mean time is per iteration, not per call.
    measure("13. Gram + Dn pipeline (100K)", 100000, [] {
        for (long i = 0; i < 100000; ++i) {
            add(zeta_zero_cpu(static_cast<int>(i % 200)));
            add(dn_score_mersenne(13 + 7 * static_cast<uint64_t>(i)));
        }
    });

    if (console::interrupted()) return;
    out("\n  ");
    // The cast reads the volatile once for printing.
    styled(Style::dim, "volatile acc = %.3f  (prevents dead-code elimination)", static_cast<double>(g_acc));
    out("\n");
}

}  // namespace modules
