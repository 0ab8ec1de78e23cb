/*
 * Reads a range [p_lo, p_hi], sieves its primes, scores each one as a Mersenne exponent, ranks
 * them, and prints the top N in a framed table followed by the phi-filter pass count. Both bounds
 * come through read_bound, which ends the screen on an empty line or Ctrl-C. The range width is
 * capped at kSieveMaxWidth before sieving. The prime array is released once scoring has copied
 * what it needs into the records, so ranking and printing read only the records.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <span>

#include "base/decimal.h"
#include "base/memory.h"
#include "modules/modules.h"
#include "modules/shared/screen.h"
#include "numtheory/ranking.h"
#include "numtheory/sieve.h"
#include "platform/platform.h"

namespace modules {

using namespace ::numtheory;

namespace {

// The border row of the table; it is printed above and below the header and once more after the
// last row.
constexpr const char* kFrame = "  +------+-----------+------------+-----------+-----------+------+\n";

// Reads a bound; false (after "Cancelled.") on an empty line, and on Ctrl-C.
bool read_bound(const char* prompt, uint64_t& v) {
    char buf[64];
    console::prompt_line(Style::bold_yellow, prompt, buf, sizeof buf);
    if (console::interrupted()) return false;
    if (!buf[0]) {
        out("  Cancelled.\n");
        return false;
    }
    v = base::decimal_to_u64(buf);
    return true;
}

}  // namespace

void prime_rank_pipeline() {
    console::section_rule("-- Prime Pipeline ---------------------------------------------------");
    out("  Sieve prime exponents in [p_lo, p_hi], apply phi-filter,\n"
        "  compute Dn resonance score, rank Mersenne candidates.\n"
        "  Range limit: 5,000,000.\n\n");
    uint64_t lo, hi;
    if (!read_bound("  p_lo", lo)) return;
    if (lo < 2) {
        styled(Style::bold_red, "  p_lo must be >= 2\n");
        return;
    }
    if (!read_bound("  p_hi", hi)) return;
    if (hi < lo) {
        styled(Style::bold_red, "  p_hi < p_lo\n");
        return;
    }
    // The width is capped rather than the input refused. For example, with p_lo = 10 the new p_hi
    // becomes 10 + kSieveMaxWidth.
    if (hi - lo > kSieveMaxWidth) {
        styled(Style::bold_red, "  Range > 5M \xe2\x80\x94 capped at p_lo + 5000000\n");
        hi = lo + kSieveMaxWidth;
    }
    out("\n  Sieving [%" PRIu64 ", %" PRIu64 "]...\n", lo, hi);

    int count = 0;
    const double t0 = platform::perf_seconds();
    PrimeArray primes = sieve_range(lo, hi, count);
    const double t1 = platform::perf_seconds();
    if (!primes) {
        styled(Style::bold_red, "  Sieve failed.\n");
        return;
    }
    out("  Found %d primes in %.2f ms\n", count, (t1 - t0) * 1000.0);
    // With no primes the screen stops here, which also keeps the zero-size malloc and the division
    // by count in the summary from being reached.
    if (count == 0 || console::interrupted()) return;
    // The records hold one RankedExponent per prime found, and MallocArray owns that block.
    base::MallocArray<RankedExponent> rec(static_cast<RankedExponent*>(std::malloc(sizeof(RankedExponent) * count)));
    if (!rec) return;
    const std::span<RankedExponent> records(rec.get(), static_cast<size_t>(count));
    // Each prime is scored into the record at the same index. The return value is printed at the
    // end as the phi-filter pass count.
    const int passes = score_exponents(std::span<const uint64_t>(primes.get(), records.size()), records);
    primes.reset();
    if (console::interrupted()) return;
    rank_by_score(records);

    char buf[64];
    console::prompt_line(Style::bold_yellow, "  Top N to show (Enter = 20)", buf, sizeof buf);
    if (console::interrupted()) return;
    // An empty line gives 20. So does any non-positive entry, through the check below.
    int32_t rows = buf[0] ? base::decimal_to_i32(buf) : 20;
    if (rows < 1) rows = 20;

    out("\n");
    styled(Style::bold_cyan, "%s  | Rank |     p     |   n(2^p)   |  frac(n)  |   Dn*     | phi  |\n%s", kFrame,
           kFrame);
    // Showing min(rows, count) rows means a request for more rows than there are primes prints
    // every prime, and never reads past the records.
    for (int i = 0; i < std::min(rows, count); ++i) {
        const RankedExponent& r = rec[i];
        out("  | %4d | %9" PRIu64 " | %10.6f | %9.6f | %9.3e | %s%s%s  |\n", i + 1, r.p, r.n, r.frac, r.score,
            console::sgr(r.passed ? Style::bold_green : Style::dim), r.passed ? "Y" : "n", console::kReset);
    }
    styled(Style::bold_cyan, "%s", kFrame);
    // The pass share is a percentage of all primes found; for example, 30 of 120 prints 25.0%.
    out("  phi-filter: %d/%d passed (%.1f%%)\n  * Dn score x1.5 bonus for lower-half candidates.\n", passes, count,
        passes * 100.0 / count);
}

}  // namespace modules
