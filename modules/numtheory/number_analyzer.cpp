/*
 * Prompts for one integer n and prints a run of number-theory reports on it, each as soon as it is
 * computed. The reports are the Miller-Rabin verdict, the n(2^p) value with its phi-filter result,
 * the Dn score, and a timed psi score when n is at most 1e9. For small composites it also prints
 * the trial factors. A composite stops after the psi stage, while a prime goes on to test 2^n-1
 * when that fits in 64 bits.
 */
#include <cinttypes>
#include <cmath>
#include <span>

#include "base/decimal.h"
#include "modules/modules.h"
#include "modules/shared/screen.h"
#include "numtheory/factors.h"
#include "numtheory/primality.h"
#include "numtheory/scores.h"
#include "numtheory/zeta.h"
#include "platform/platform.h"

namespace modules {

using namespace ::numtheory;

namespace {

// The trial factors, a space between each two.
void print_factors(uint64_t m) {
    out("  Factors: ");
    const TrialFactors f = trial_factors(m);
    const std::span<const uint64_t> factors = f.list();
    for (size_t i = 0; i < factors.size(); ++i) {
        styled(Style::bold_magenta, "%" PRIu64, factors[i]);
        if (i + 1 < factors.size()) out(" ");
    }
    out("\n");
}

}  // namespace

void number_analyzer() {
    console::section_rule("-- Number Analyzer --------------------------------------------------");
    out("  Miller-Rabin primality, phi-lattice coordinate,\n  Dn resonance score, psi prime-counting score.\n\n");
    char buf[64];
    console::prompt_line(Style::bold_yellow, "  n", buf, sizeof buf);
    if (console::interrupted()) return;
    if (!buf[0]) {
        out("  Cancelled.\n");
        return;
    }
    const uint64_t n = base::decimal_to_u64(buf);
    // 0 and 1 are neither prime nor composite, so none of the reports below apply to them.
    if (n <= 1) {
        styled(Style::bold_red, "  n must be >= 2\n");
        return;
    }
    out("\n  ");
    styled(Style::bold_white, "n = %" PRIu64, n);
    out("\n\n");

    // The verdict is kept in `prime`, because the factor listing and the Mersenne step below both
    // branch on it.
    const bool prime = is_prime_64(n);
    out("  12-witness Miller-Rabin:  ");
    if (prime)
        styled(Style::bold_green, "PRIME");
    else
        styled(Style::bold_red, "COMPOSITE");
    out("\n");

    const double v = n_of_2p(n);
    // A negative n_of_2p result is treated as no value, and both lattice lines are left out.
    // Otherwise frac is the fractional part; for example, v = 12.375 gives frac = 0.375.
    if (v >= 0) {
        const double frac = v - std::floor(v);
        out("  n(2^p) [p=%" PRIu64 "]:  %.8f\n", n, v);
        out("  frac(n):         %.8f  ->  phi-filter: ", frac);
        if (phi_filter(n))
            styled(Style::bold_green, "PASS (lower half)");
        else
            styled(Style::bold_red, "FAIL (upper half)");
        out("\n");
    }

    out("  Dn resonance score:  ");
    styled(Style::bold_yellow, "%.6e", dn_score_mersenne(n));
    out("\n");

    // Above 1e9 the psi score is not computed. Below it, the call is bracketed by two perf_seconds
    // readings, and their difference is printed in milliseconds.
    if (n > 1000000000u) {
        out("  psi-score: skipped (n > 1e9)\n");
    } else {
        const double t0 = platform::perf_seconds();
        const double s = psi_score_cpu(static_cast<double>(n), 80);
        const double t1 = platform::perf_seconds();
        out("  psi-score (B=80):    ");
        styled(Style::bold_yellow, "%.6f", s);
        out("  (%.1f ms)\n", (t1 - t0) * 1000.0);
        out("  ");
        styled(Style::dim, "(psi > 0.5 suggests prime; psi ~ 1.0 = strong signal)");
        out("\n");
        // Trial factors are listed only for composites under 1e7, and only inside the psi branch,
        // so n above 1e9 never reaches them.
        if (!prime && n < 10000000u) print_factors(n);
    }
    // Everything after this point concerns prime n only.
    if (!prime) return;

    // For n up to 62 the shift stays inside the 64-bit word. For example, n = 7 gives m = 128 - 1
    // = 127, which is then tested with the same Miller-Rabin call.
    if (n <= 62) {
        const uint64_t m = (uint64_t{1} << n) - 1;
        out("  M_%" PRIu64 " = 2^%" PRIu64 "-1 = %" PRIu64 "  ->  ", n, n, m);
        if (is_prime_64(m))
            styled(Style::bold_green, "MERSENNE PRIME");
        else
            styled(Style::bold_red, "composite");
        out("\n");
    } else {
        out("  M_%" PRIu64 " = 2^%" PRIu64 "-1  (too large for 64-bit; use fennimore.exe)\n", n, n);
    }
}

}  // namespace modules
