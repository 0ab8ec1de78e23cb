// The number modules [1]-[5], run once from the command line with piped
// input. Long tables are compared with golden files (timings masked); the
// values the modules are known to print are checked explicitly as well.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// Runs module `key` once with `input`; the banner is checked and dropped.
std::string module_output(const char* key, const std::string& input) {
    // Each call builds its own Sandbox, so no files or state from one run reach the next, even
    // within a single test.
    Sandbox box;
    // The checks below use EXPECT rather than ASSERT, so a bad status, stray stderr text or a
    // wrong banner is reported but the output is still returned for the caller's own checks.
    const Result r = run(box, input, {key});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, banner().size()), banner());
    // If the output is shorter than the banner, the check above fails and this substr throws
    // std::out_of_range, because its start position is past the end.
    return r.out.substr(banner().size());
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// in "aaaa" counts 3. An empty part matches at every position, giving text.size() + 1.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The exact text module 1 prints before its first read, ending with the p_lo prompt and its
// trailing space. Exact-match tests append only what follows that prompt.
const std::string kPipelineHead = "\n" +
                                  cyan("-- Prime Pipeline ---------------------------------------------------\n") +
                                  "  Sieve prime exponents in [p_lo, p_hi], apply phi-filter,\n"
                                  "  compute Dn resonance score, rank Mersenne candidates.\n"
                                  "  Range limit: 5,000,000.\n\n" +
                                  yellow("  p_lo") + " ";
// The second prompt, printed only after p_lo has been accepted, so it shows up in a case's
// expected tail only when p_lo was valid.
const std::string kPhi = yellow("  p_hi") + " ";

std::string pipeline(const std::string& input) {
    // The sieve's elapsed time between "primes in" and "ms" changes from run to run, so it is
    // replaced by "#" before any golden or exact comparison.
    return mask(module_output("1", input), "primes in %.+ ms", "primes in # ms");
}

// Builds one ranked table row: the rank is right-aligned in four columns, e.g. rank 1 gives "  |
// 1 | ". The caller supplies the middle columns, and pass picks a green Y or a dim n for the last
// one.
std::string row(int rank, const char* rest, bool pass) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "  | %4d | ", rank);
    return buf + std::string(rest) + (pass ? green("Y") : dim("n")) + "  |\n";
}

}  // namespace

TEST(PrimePipeline, RanksTheExponents) {
    // Answers p_lo=2 and p_hi=31, then an empty line for the row count, which takes the default.
    const std::string out = pipeline("2\n31\n\n");
    expect_golden("pipeline_2_31.txt", out);
    EXPECT_TRUE(has(out, "  Found 11 primes in # ms\n"));
    // Rows are ordered by the fourth column, descending: 23 (2.025e+02) ranks above 29 (1.883e+02)
    // even though only 29 passes, and exponent 2 (3.478e+00) comes last at rank 11.
    EXPECT_TRUE(has(out, row(1, "       23 |   6.965179 |  0.965179 | 2.025e+02 | ", false)));
    EXPECT_TRUE(has(out, row(2, "       29 |   7.446883 |  0.446883 | 1.883e+02 | ", true)));
    EXPECT_TRUE(has(out, row(11, "        2 |   1.889769 |  0.889769 | 3.478e+00 | ", false)));
    // 4 of the 11 primes pass, printed as 36.4% (4/11 = 0.3636).
    EXPECT_TRUE(has(out, "  phi-filter: 4/11 passed (36.4%)\n  * Dn score x1.5 bonus for lower-half candidates.\n"));

    const std::string top3 = pipeline("2\n31\n3\n");
    // "  |    " matches only rows whose rank fits in one digit, since rank 10 leaves just three
    // spaces. So this counts exactly the rows when fewer than ten are asked for.
    EXPECT_EQ(count_of(top3, "  |    "), 3);
    // The third row is followed directly by the closing border, so the table stops at the
    // requested count.
    EXPECT_TRUE(has(top3, row(3, "       31 |   7.585473 |  0.585473 | 1.794e+02 | ", false) +
                              cyan("  +------+-----------+------------+-----------+-----------+------+\n")));
}

TEST(PrimePipeline, OnePrimeAndNone) {
    const std::string one = pipeline("2\n2\n\n");
    expect_golden("pipeline_2_2.txt", one);
    EXPECT_TRUE(has(one, "  phi-filter: 0/1 passed (0.0%)\n"));
    // [24, 28] holds no prime, so the output ends right after the count: no table and no
    // phi-filter line. The whole output is compared, so anything extra fails.
    EXPECT_EQ(pipeline("24\n28\n"), kPipelineHead + kPhi + "\n  Sieving [24, 28]...\n  Found 0 primes in # ms\n");
}

TEST(PrimePipeline, RefusalsAndCancels) {
    struct Case {
        const char* input;
        std::string tail;
    };
    const Case cases[] = {
        {"\n", "  Cancelled.\n"},
        {"5\n\n", kPhi + "  Cancelled.\n"},
        {"1\n", red("  p_lo must be >= 2\n")},
        {"0\n", red("  p_lo must be >= 2\n")},
        {"abc\n", red("  p_lo must be >= 2\n")},
        {"10\n9\n", kPhi + red("  p_hi < p_lo\n")},
    };
    // Whole-output equality also proves nothing is printed after the refusal or cancel. Case by
    // case: non-numeric text gets the same message as 0 or 1, and an empty p_hi cancels only after
    // p_lo was accepted.
    for (const Case& c : cases) EXPECT_EQ(pipeline(c.input), kPipelineHead + c.tail) << c.input;
}

TEST(PrimePipeline, WideRangeIsCapped) {
    // 6000000 - 2 exceeds 5,000,000, so p_hi becomes 2 + 5000000 = 5000002. The third answer, 1,
    // limits the table to one row.
    const std::string out = pipeline("2\n6000000\n1\n");
    EXPECT_TRUE(has(out, kPhi + red("  Range > 5M \xe2\x80\x94 capped at p_lo + 5000000\n") +
                             "\n  Sieving [2, 5000002]...\n  Found 348513 primes in # ms\n"));
    EXPECT_EQ(count_of(out, "  |    1 | "), 1);
    EXPECT_EQ(count_of(out, "  |    2 | "), 0);
}

TEST(PrimePipeline, TopNBelowOneOrTextShowsTwenty) {
    const std::string twenty = pipeline("2\n200\n\n");
    EXPECT_EQ(count_of(twenty, "  |   20 | "), 1);
    EXPECT_EQ(count_of(twenty, "  |   21 | "), 0);
    // A row count of 0, a negative count and text all give byte-for-byte the same output as an
    // empty answer and as an explicit 20.
    for (const char* n : {"0", "-5", "abc", "20"}) EXPECT_EQ(pipeline(std::string("2\n200\n") + n + "\n"), twenty) << n;
}

TEST(NumberAnalyzer, Numbers) {
    const char* numbers[] = {"2",        "7",  "11", "100",        "9999991",
                             "10000000", "61", "67", "1000000007", "18446744073709551557",
                             "",         "0",  "-1", "1"};
    std::string all;
    for (const char* n : numbers)
        all += std::string("=== ") + n + "\n" + mask(module_output("2", std::string(n) + "\n"), "(%.+ ms)", "(# ms)");
    expect_golden("analyzer.txt", all);

    auto analyze = [](const char* n) { return mask(module_output("2", std::string(n) + "\n"), "(%.+ ms)", "(# ms)"); };
    const std::string two = analyze("2");
    EXPECT_TRUE(has(two, "  12-witness Miller-Rabin:  " + green("PRIME") + "\n"));
    EXPECT_TRUE(has(two, "  n(2^p) [p=2]:  1.88976933\n  frac(n):         0.88976933  ->  phi-filter: " +
                             red("FAIL (upper half)") + "\n"));
    EXPECT_TRUE(has(two, "  psi-score (B=80):    " + yellow("1.060317") + "  (# ms)\n"));
    EXPECT_TRUE(has(two, "  M_2 = 2^2-1 = 3  ->  " + green("MERSENNE PRIME") + "\n"));
    // A fractional part of 0.49311967 is reported as a pass in the lower half, unlike n=2's
    // 0.88976933 above.
    EXPECT_TRUE(has(analyze("7"), "0.49311967  ->  phi-filter: " + green("PASS (lower half)")));
    // 11 is prime but 2047 = 23 * 89, so the Mersenne check reports composite.
    EXPECT_TRUE(has(analyze("11"), "  M_11 = 2^11-1 = 2047  ->  " + red("composite") + "\n"));
    const std::string hundred = analyze("100");
    EXPECT_TRUE(has(hundred, yellow("-0.125015")));
    const std::string m = "\x1b[1;35m";
    // The factors of 100 are listed with repetition, 2 2 5 5, each number in its own bold magenta
    // span.
    EXPECT_TRUE(has(hundred, "  Factors: " + sgr("1;35", "2") + " " + sgr("1;35", "2") + " " + sgr("1;35", "5") + " " +
                                 sgr("1;35", "5") + "\n"));
    EXPECT_FALSE(has(analyze("9999991"), "Factors"));
    EXPECT_FALSE(has(analyze("10000000"), "Factors"));
    EXPECT_TRUE(has(analyze("61"), "  M_61 = 2^61-1 = 2305843009213693951  ->  " + green("MERSENNE PRIME") + "\n"));
    // 2^67 - 1 does not fit in 64 bits, so no value or verdict is printed, only the referral text.
    EXPECT_TRUE(has(analyze("67"), "  M_67 = 2^67-1  (too large for 64-bit; use fennimore.exe)\n"));
    const std::string big = analyze("1000000007");
    // 1000000007 exceeds 1e9, so the psi-score is skipped. Its Mersenne number is also reported as
    // too large.
    EXPECT_TRUE(has(big, "  psi-score: skipped (n > 1e9)\n  M_1000000007 = 2^1000000007-1  (too large"));
    EXPECT_TRUE(has(analyze(""), "  Cancelled.\n"));
    EXPECT_TRUE(has(analyze("0"), red("  n must be >= 2\n")));
    const std::string minus = analyze("-1");
    // "-1" is read as an unsigned 64-bit value and wraps to 18446744073709551615, which is then
    // treated as a very large n.
    EXPECT_TRUE(has(minus, white("n = 18446744073709551615")));
    EXPECT_TRUE(has(minus, "skipped (n > 1e9)"));
    EXPECT_FALSE(has(minus, "Factors"));
}

TEST(MersenneExplorer, TableAndPredictions) {
    // The single newline answers the one page-break prompt; the table and the predictions then
    // finish.
    const std::string out = module_output("3", "\n");
    expect_golden("mersenne.txt", out);
    EXPECT_TRUE(has(out, "  |  1 |          2 |   1.889769 |  0.889769 |  " + dim("no ") + "   | 3.478e+00 |\n"));
    EXPECT_TRUE(has(out, "  |  4 |          7 |   4.493120 |  0.493120 |  " + green("YES") + "   | 2.428e+01 |\n"));
    EXPECT_TRUE(has(out, "  | 51 |  136279841 |  39.372377 |  0.372377 |  " + green("YES") + "   | 8.395e+08 |\n"));
    EXPECT_EQ(count_of(out, "[Enter for next page]"), 1);
    // The first page ends after the row for exponent 21701. The "..." line and the page prompt are
    // followed, with no newline, by the next page's border.
    EXPECT_TRUE(has(out, "21701 |  21.199283 |  0.199283 |  " + green("YES") + "   | 2.191e+04 |\n" + cyan("  ...") +
                             "\n  " + dim("[Enter for next page]") + " \x1b[1;36m  +----+"));
    // 20 of the 51 exponents pass: 20/51 = 0.392.
    EXPECT_TRUE(
        has(out, "  phi-filter pass rate: " + yellow("20/51 = 39.2%") + "  (expected 50% random; actual 67%)\n\n"));
    EXPECT_TRUE(has(out, "  |  +1 |   40.0000 | 184354626          | ~5.5496e+07            |\n"));
    EXPECT_TRUE(has(out, "  |  +4 |   43.0000 | 780938728          | ~2.3509e+08            |\n"));
    // From prediction +5 onward, the exponent column shows a power of ten instead of an exact
    // value.
    EXPECT_TRUE(has(out, "  |  +5 |   44.0000 | ~10^9.102          |"));
    EXPECT_TRUE(has(out, "  | +14 |   53.0000 | ~10^10.982         | ~2.8914e+10            |\n"));
    // End of input at the page break: the table still completes.
    EXPECT_EQ(module_output("3", ""), out);
}

TEST(ZetaZeros, RowCounts) {
    struct Case {
        const char* typed;
        int rows;
    };
    // The expected row counts below show the pattern: a number N gives N+1 rows, capped at 500.
    // Empty, -1 and the 15-digit number give 20; "abc" gives 1, like 0; the 14-digit number
    // reaches the cap.
    const Case cases[] = {{"", 20},
                          {"0", 1},
                          {"79", 80},
                          {"80", 81},
                          {"499", 500},
                          {"500", 500},
                          {"100000", 500},
                          {"-1", 20},
                          {"abc", 1},
                          {"123456789012345", 20},
                          {"12345678901234", 500}};
    std::string all;
    for (const Case& c : cases) {
        const std::string out = module_output("4", std::string(c.typed) + "\n");
        // Only the default, 80 and 499 outputs go into the golden file. Every case is still
        // checked by its row count.
        if (c.typed == std::string("") || c.typed == std::string("80") || c.typed == std::string("499"))
            all += std::string("=== ") + c.typed + "\n" + out;
        char want[32];
        // Row indices start at 0, so a case passes when index rows-1 is present and index rows is
        // absent. For "79": "  |   79 | " must appear and "  |   80 | " must not.
        std::snprintf(want, sizeof want, "  | %4d | ", c.rows - 1);
        EXPECT_TRUE(has(out, want)) << c.typed;
        std::snprintf(want, sizeof want, "  | %4d | ", c.rows);
        EXPECT_FALSE(has(out, want)) << c.typed;
    }
    expect_golden("zeta.txt", all);
    const std::string twenty = module_output("4", "\n");
    EXPECT_TRUE(has(twenty, "  |    0 | " + green("             14.134725141735") + " | exact           |\n"));
    EXPECT_TRUE(has(twenty, "  |   19 | " + green("             77.144840068875") + " | exact           |\n"));
    const std::string eighty = module_output("4", "80\n");
    // Index 80 is printed in yellow and marked as a Gram approximation, unlike the green, exact
    // rows 0 through 19.
    EXPECT_TRUE(has(eighty, "  |   80 | " + yellow("            203.046916390636") + " | Gram approx     |\n"));
    EXPECT_TRUE(has(module_output("4", "499\n"), "  |  499 | " + yellow("            811.932402656576")));
}

TEST(Benchmark, ThirteenMeasurementsAndAFixedAccumulator) {
    std::string out = module_output("5", "");
    // Each yellow timing field, including its number and unit, becomes "<t>", so the golden file
    // and the lines below hold no timings.
    out = mask(out, "\x1b[1;33m% *%d+.%d{3} %[num]s\x1b[0m", "<t>");
    // The sum of millions of cos, exp, log and pow results: MinGW-w64's C
    // library rounds some of them differently from glibc, so on Windows only
    // the number's shape is checked.
    if (windows()) out = mask(out, "acc = %d+.%d{3}  (", "acc = 539383633133980032.000  (");
    expect_golden("benchmark.txt", out);
    const char* lines[] = {
        "  1.  fibonacci_real(n)                     <t>   (2000K)\n",
        "  2.  prime_product_index(n, beta)          <t>   (2000K)\n",
        "  3.  D_n(n,beta,r,k,Omega,base)            <t>   (1000K)\n",
        "  4.  n_of_2p(p)                            <t>   (2000K)\n",
        "  5.  phi_filter(p)                         <t>   (2000K)\n",
        "  6.  gram_zero_k(k)  [6-iter Newton]       <t>   (500K)\n",
        "  7.  zeta_zero_cpu(k)  [table+Gram]        <t>   (500K)\n",
        "  8.  psi_score_cpu(x, B=80)                <t>   (2K)\n",
        "  9.  is_prime_64  [12-witness MR]          <t>   (200K)\n",
        "  10. dn_score_mersenne(p)                  <t>   (2000K)\n",
        "  11. sieve_range([1e7, 1e7+100K])          <t>  (6241 primes)\n",
        "  12. phi_filter_batch (51 exp x100K)       <t>   (5100K)\n",
        "  13. Gram + Dn pipeline (100K)             <t>   (100K)\n",
    };
    std::string body = "  Running " + yellow("13") + " benchmarks...\n\n";
    for (const char* l : lines) body += l;
    // After masking, the accumulator line must match exactly. On Windows this holds only because
    // the line above rewrote the value to this one.
    EXPECT_TRUE(has(
        out, body + "\n  " + dim("volatile acc = 539383633133980032.000  (prevents dead-code elimination)") + "\n"));
}
