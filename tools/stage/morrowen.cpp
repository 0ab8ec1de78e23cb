// Stage 2 beside Kestrova: a resonance classifier over N slots. It runs on
// the CPU (no GPU is used) and says so. Usage:
//   morrowen.exe --N <slots> --steps <steps> [--seed <hex>]
// Exit status 0 on success, 2 for a missing or malformed argument.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lattice/lattice.h"

namespace {

constexpr uint64_t kMaxN = 1u << 24;
constexpr uint64_t kMaxSteps = 1u << 20;
constexpr uint64_t kMaxWork = uint64_t{1} << 31;  // slot-steps, about two seconds

int usage(const char* why, const char* what) {
    std::printf("morrowen: %s%s\n", why, what);
    std::printf("usage: morrowen.exe --N <1..%" PRIu64 "> --steps <1..%" PRIu64 "> [--seed <hex, 1-32 digits>]\n",
                kMaxN, kMaxSteps);
    return 2;
}

// A plain decimal number in [1, max], nothing else.
bool parse_count(std::string_view s, uint64_t max, uint64_t& v) {
    if (s.empty() || s.size() > 20) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > max) return false;
    }
    return v >= 1;
}

// 1 to 32 hex digits (an optional 0x), folded into 64 bits.
bool parse_seed(std::string_view s, uint64_t& v) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    if (s.empty() || s.size() > 32) return false;
    v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = (v << 4 | (v >> 60)) ^ static_cast<uint64_t>(d);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t n = 0, steps = 0, seed = 0;
    bool have_n = false, have_steps = false, have_seed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a != "--N" && a != "--steps" && a != "--seed") return usage("unknown argument: ", argv[i]);
        if (i + 1 >= argc) return usage("missing value for ", argv[i]);
        const char* v = argv[++i];
        if (a == "--N") {
            if (!(have_n = parse_count(v, kMaxN, n))) return usage("malformed --N value: ", v);
        } else if (a == "--steps") {
            if (!(have_steps = parse_count(v, kMaxSteps, steps))) return usage("malformed --steps value: ", v);
        } else if (!(have_seed = parse_seed(v, seed))) {
            return usage("malformed --seed value: ", v);
        }
    }
    if (!have_n) return usage("missing ", "--N");
    if (!have_steps) return usage("missing ", "--steps");
    if (n * steps > kMaxWork) return usage("too much work for one run: ", "lower --N or --steps");

    // Slot i starts at frac(i x phi) shifted by the seed's fraction, then
    // takes `steps` resonance steps; lambda slots end below 1/2.
    const double shift = have_seed ? static_cast<double>(seed >> 11) * 0x1p-53 : 0.0;
    uint64_t lambda = 0;
    double sum = 0.0;
    for (uint64_t i = 0; i < n; ++i) {
        double x = lattice::phi_frac(static_cast<int32_t>(i)) + shift;
        x -= std::floor(x);
        for (uint64_t s = 0; s < steps; ++s) x = lattice::resonance_step(x);
        lambda += x < 0.5;
        sum += x;
    }
    const uint64_t sigma = n - lambda;
    std::printf("morrowen: dual-slot resonance classifier on the CPU (no GPU in use)\n");
    std::printf("  slots %" PRIu64 ", steps %" PRIu64 ", seed %s", n, steps, have_seed ? "" : "none\n");
    if (have_seed) std::printf("0x%016" PRIx64 "\n", seed);
    std::printf("  lambda (x < 1/2): %" PRIu64 "   sigma (x >= 1/2): %" PRIu64 "   mean %.6f\n", lambda, sigma,
                sum / static_cast<double>(n));
    std::printf("  verdict: %s\n", lambda > sigma ? "lambda-dominant" : sigma > lambda ? "sigma-dominant" : "balanced");
    return 0;
}
