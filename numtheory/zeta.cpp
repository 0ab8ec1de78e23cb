/*
 * Stores the first 80 zeta-zero ordinates and approximates later ones, so psi_score_cpu can sum a
 * truncated explicit formula over the first b zeros. zeta_zero_cpu reads the table and falls back
 * to gram_zero_k. psi_score_cpu evaluates the truncated psi at x and at x - 1 and returns the
 * difference.
 */
#include "numtheory/zeta.h"

#include <cmath>

#include "base/fma.h"

namespace numtheory {

// Ordinates of the first 80 nontrivial zeros as the program stores them
// (each the shortest decimal of its binary64 value; some differ from the
// published ordinates in late decimals, and these are what is printed).
const std::array<double, 80> zeta_zero_table = {
    14.134725141734693, 21.022039638771556, 25.01085758014569,  30.424876125859512, 32.93506158773919,
    37.58617815882567,  40.9187190121475,   43.327073280915,    48.00515088116716,  49.7738324776723,
    52.97032147771446,  56.44624769706325,  59.34704400260235,  60.83177852460981,  65.11254404808156,
    67.07981052949417,  69.54640171117398,  72.0671576744819,   75.70469069908393,  77.1448400688748,
    79.33737502024937,  82.91038085416046,  84.73549298107463,  87.42527461312523,  88.80911120763446,
    92.49189927059359,  94.65134404051967,  95.87063422824534,  98.83119421819316,  101.31785100695615,
    103.72553804047841, 105.44662305294787, 107.1686111842768,  111.02953554316997, 111.87465917722923,
    114.32022091545247, 116.22668032151901, 118.79078286621747, 121.37012500298043, 122.94682929423658,
    124.25681855451398, 127.51668387956441, 129.57870420082185, 131.08768853143098, 133.49773720299066,
    134.75651005082065, 138.1160420545338,  139.7362089521218,  141.12370740441574, 143.11184580891018,
    146.00098248739582, 147.42276534385,    150.05352042129357, 150.92525761289554, 153.02469379118895,
    156.11290929498261, 157.59759181898636, 158.8499883652049,  161.18896413895416, 163.03070968740818,
    165.5370691883925,  167.18443997199483, 169.09451541679127, 169.91197649859063, 173.41153652013568,
    174.75419152343878, 176.44143418857595, 178.37740777646874, 179.91648401840067, 182.20707848466574,
    184.87446784813073, 185.5987836784339,  187.22892229188204, 189.41575939377336, 192.0266563259788,
    193.07972660455036, 195.26539668049523, 196.87648184108406, 198.01530958517552, 201.26475117878275,
};

double gram_zero_k(int k) {
    // Zero gives 0, and a negative k gives 2πk, without the logarithm.
    if (k <= 0) return kTwoPi * k;
    const double c = k * kInvE;
    double w = std::log(c + 1);
    // Six Newton steps solve w·e^w = k/e, starting from log(c + 1).
    for (int i = 0; i < 6; ++i) {
        const double e = std::exp(w);
        // Newton's step for f(w) = w·e^w − c, with f′(w) = e^w(1 + w); fma forms w·e − c with one
        // rounding.
        w = w - base::fma(w, e, -c) / (e * (1 + w));
    }
    // With t = 2πk/w, e^w = k/(e·w) gives ln(t/(2πe)) = w, so (t/2π)·w = k as required.
    return (k * kTwoPi) / w;
}

double zeta_zero_cpu(int k) {
    // Indices 0–79 read the table; 80 and above, and negative indices, go to gram_zero_k.
    return k >= 0 && k < static_cast<int>(zeta_zero_table.size()) ? zeta_zero_table[static_cast<size_t>(k)]
                                                                  : gram_zero_k(k);
}

double psi_score_cpu(double x, int b) {
    const double m = std::log(x), r = std::log(x - 1);
    // The square roots come as exp(½·log), reusing the logarithms; x must exceed 1 for log(x − 1).
    const double sx = std::exp(0.5 * m), sy = std::exp(0.5 * r);
    const double a = sx + sx, bb = sy + sy;
    double p = x, q = x - 1;
    for (int j = 0; j < b; ++j) {
        const double g = zeta_zero_cpu(j);
        // g² + ¼ is |½ + ig|².
        const double w = base::fma(g, g, 0.25);
        const double u = g * m, v = g * r;
        const double gsu = g * std::sin(u), gsv = g * std::sin(v);
        const double tx = base::fma(std::cos(u), 0.5, gsu);
        const double ty = base::fma(std::cos(v), 0.5, gsv);
        // Each zero with its conjugate subtracts 2√x(½cos(g ln x) + g sin(g ln x))/(g² + ¼), the
        // real part of 2x^ρ/ρ.
        p = p - (a * tx) / w;
        q = q - (bb * ty) / w;
    }
    // With b ≤ 0 no zeros are summed and the result is x − (x − 1), that is 1.
    return p - q;
}

}  // namespace numtheory
