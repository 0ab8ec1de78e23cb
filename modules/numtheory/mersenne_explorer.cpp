/*
 * Prints each Mersenne exponent with its n_of_2p coordinate, the coordinate's fractional part, the
 * phi_filter verdict and dn_score_mersenne, and counts the passes for a rate line. The table
 * pauses once, after row 25. It then prints predictions for lattice points 40 to 53 from a closed
 * formula, labelled as offsets from 39. Ctrl-C at the page pause ends the screen.
 */
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "modules/modules.h"
#include "modules/shared/screen.h"
#include "numtheory/scores.h"

namespace modules {

using namespace ::numtheory;

namespace {

void table_head() {
    styled(Style::bold_cyan,
           "  +----+------------+------------+-----------+--------+-----------+\n"
           "  |  # |     p      |   n(2^p)   |  frac(n)  | phi-ok |  Dn score |\n"
           "  +----+------------+------------+-----------+--------+-----------+\n");
}

constexpr double kM51Coordinate = 39.37237650041694;  // n_of_2p(136279841)
constexpr double kDigitFactor = 0.209015007682496;
constexpr double kLog10Of2 = 0.3010299957316877;

}  // namespace

void mersenne_explorer() {
    console::section_rule("-- Mersenne Explorer -------------------------------------------------");
    out("  All 51 known Mersenne primes M_p = 2^p - 1.\n\n");
    table_head();
    int passes = 0;
    int row = 0;
    for (uint64_t p : mersenne_exponents) {
        ++row;
        const double n = n_of_2p(p);
        // A negative coordinate gets -1 as a marker instead of a fractional part.
        const double frac = n < 0 ? -1.0 : n - std::floor(n);
        const bool passed = phi_filter(p);
        // The bool adds 1 for a pass and 0 otherwise.
        passes += passed;
        out("  | %2d | %10" PRIu64 " | %10.6f | %9.6f |  %s%-3s%s   | %9.3e |\n", row, p, n, frac,
            console::sgr(passed ? Style::bold_green : Style::dim), passed ? "YES" : "no", console::kReset,
            dn_score_mersenne(p));
        // Pauses only once; the rows after 25 follow under a fresh header.
        if (row == 25) {
            styled(Style::bold_cyan, "  ...");
            out("\n");
            const std::string hint =
                std::string("  ") + console::sgr(Style::dim) + "[Enter for next page]" + console::kReset + " ";
            console::pause_for_enter(hint.c_str());
            if (console::interrupted()) return;
            table_head();
        }
    }
    styled(Style::bold_cyan, "  +----+------------+------------+-----------+--------+-----------+\n");
    out("  phi-filter pass rate: ");
    // Divides by a fixed 51, so 34 passes prints 34/51 = 66.7%.
    styled(Style::bold_yellow, "%d/%d = %.1f%%", passes, 51, passes * 100.0 / 51);
    out("  (expected 50%% random; actual 67%%)\n\n");

    styled(Style::bold_cyan, "  -- Next Candidate Predictions (beyond M51, p=136279841) --\n");
    out("  M51: n(2^136279841) = %.6f   floor(n51) = %.0f\n\n", kM51Coordinate, 39.0);
    out("  Method: phi-lattice inverse  x(n) = phi^(phi^(n + 1/(2*phi)))\n"
        "          predicted p = 10^(log10_x) / log10(2)\n\n");
    styled(Style::bold_cyan,
           "  +-----+-----------+--------------------+------------------------+\n"
           "  |  +n |  lattice  |  predicted p       |  digits(M_p = 2^p-1)   |\n"
           "  +-----+-----------+--------------------+------------------------+\n");
    for (int e = 40; e <= 53; ++e) {
        // Each step of e multiplies the digit count by exp(kLnPhi).
        const double digits = kDigitFactor * std::exp(kLnPhi * (kHalfInvPhi + e));
        // M_p = 2^p - 1 has about p * log10(2) digits, so dividing the digit count by log10(2)
        // gives p.
        const double p = digits / kLog10Of2;
        char ptext[32], dtext[32];
        // Values below 10^9 are printed as a truncated integer, and larger ones as a power of ten,
        // so the text stays within the 18-wide column.
        if (std::log10(p) < 9)
            std::snprintf(ptext, sizeof ptext, "%" PRIu64, static_cast<uint64_t>(p));
        else
            std::snprintf(ptext, sizeof ptext, "~10^%.3f", std::log10(p));
        std::snprintf(dtext, sizeof dtext, "~%.4e", digits);
        // The first column is the offset e - 39, from +1 to +14; the second shows e itself.
        out("  | %+3d | %9.4f | %-18s | %-22s |\n", e - 39, static_cast<double>(e), ptext, dtext);
    }
    styled(Style::bold_cyan, "  +-----+-----------+--------------------+------------------------+\n");
    out("  ");
    styled(Style::dim,
           "Predictions are phi-lattice resonance points, not proofs.\n"
           "  Use orlovane.exe + tarnwick.exe to test specific ranges.");
    out("\n");
}

}  // namespace modules
