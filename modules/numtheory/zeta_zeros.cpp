/*
 * Prints the imaginary parts t_k of zeta zeros for k = 0..K, with K chosen by the user. Rows for k
 * up to 79 read zeta_zero_table, and larger k come from gram_zero_k. Each row is coloured and
 * labelled by its source.
 */
#include <algorithm>

#include "base/decimal.h"
#include "modules/modules.h"
#include "modules/shared/screen.h"
#include "numtheory/zeta.h"

namespace modules {

using namespace ::numtheory;

void zeta_zeros() {
    console::section_rule("-- Zeta Zeros --------------------------------------------------------");
    out("  Non-trivial zeros of zeta(s) on critical line s = 1/2 + it.\n"
        "  k=0..79 exact; k>=80 Gram approximation (6-iter Newton/W).\n\n");
    char buf[16];
    console::prompt_line(Style::bold_yellow, "  Show k=0..K (Enter = 19)", buf, sizeof buf);
    if (console::interrupted()) return;
    int rows = 20;
    if (buf[0]) {
        const int32_t k = base::decimal_to_i32(buf);
        // A negative K keeps the default of 20 rows, and K above 499 is cut to 499. For example, K
        // = 5 gives 6 rows and K = 1000 gives 500.
        if (k >= 0) rows = std::min(k, 499) + 1;
    }
    constexpr const char* kFrame = "  +------+------------------------------+-----------------+\n";
    out("\n");
    styled(Style::bold_cyan, "%s  |   k  |  t_k  (imaginary part)       |  source         |\n%s", kFrame, kFrame);
    for (int k = 0; k < rows; ++k) {
        // The table is indexed only for k <= 79, so every larger k goes to gram_zero_k.
        const bool exact = k <= 79;
        out("  | %4d | %s%28.12f%s | %-15s |\n", k, console::sgr(exact ? Style::bold_green : Style::bold_yellow),
            exact ? zeta_zero_table[static_cast<size_t>(k)] : gram_zero_k(k), console::kReset,
            exact ? "exact" : "Gram approx");
    }
    styled(Style::bold_cyan, "%s", kFrame);
    out("  psi_score_cpu(x, B) uses zeros k=0..B-1.  B=80 fast, B=500 accurate.\n");
}

}  // namespace modules
