// Module [G]: the four corpora, their strategies and round trips. The jitter
// word, the hint and the statistics of the generator's corpus are fresh
// random values and are masked.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// Swaps the generator's three random fields (the jitter word, the hint and its bit count, and the
// CSPRNG row's statistics) for '#', so a whole screen can be compared with a fixed text; the
// entropy pattern takes 7.8x or 7.9x and both become "7.9#".
std::string masked(const std::string& out) {
    std::string s = mask(out, "jitter=0x%h{16}", "jitter=0x#");
    s = mask(s, "hint         : %d.%d{4}  (lowers non-action threshold by %d.%d{3} bits)",
             "hint         : #  (lowers non-action threshold by # bits)");
    return mask(s, "CSPRNG output     (high-entropy)     7.%[89]%d  0.%d{3}  0.%d{3}",
                "CSPRNG output     (high-entropy)     7.9#  #  #");
}

// Builds the whole [G] screen after the banner, masked as masked() leaves it; only the lattice row
// varies, and it is passed without its trailing [OK], which is appended here like the other rows'
// marks.
std::string expected(const std::string& lattice_row) {
    const std::string ok = green("[OK]");
    return cyan(
               "\n+================================================================+\n"
               "|  [G] Wu-Wei Fold26 Codec  --  Lattice-Adaptive Compression    |\n"
               "+================================================================+\n") +
           "\n"
           "  Lattice CSPRNG seeded  (jitter=0x#)\n"
           "  Resonance hint         : #  (lowers non-action threshold by # bits)\n\n"
           "  Corpus                             H-bits   Corr    Rep  Strategy                            Ratio  RT\n"
           "  " +
           std::string(90, '-') + "\n" + lattice_row + ok + "\n" +
           "  Sequential 0..255 (correlated)       8.00  0.997  0.000  Non-Action      (raw)               1.00x  " +
           ok + "\n" +
           "  Repeated pattern  (repetitive)       5.00  1.000  0.875  Flowing River   (delta->rle x2)     1.99x  " +
           ok + "\n" +
           "  CSPRNG output     (high-entropy)     7.9#  #  #  Non-Action      (raw)               1.00x  " + ok +
           "\n" + "\n  " + bold("Kernel codec role:") +
           "\n"
           "    Kernel image sections  -> wu-wei fold -> Noise_XX AEAD encrypt\n"
           "    Entropy pool snapshots -> phi-CSPRNG state -> wu-wei fold -> sealed\n"
           "    Noise_XX payloads      -> ww_compress -> AES-256-GCM (module [F])\n"
           "    Log streams            -> streaming fold26 64KB chunks, O(1) mem\n\n"
           "  " +
           bold("Lattice-first wu-wei:") +
           "\n"
           "    phi[4096] resonance hint biases the entropy gate threshold\n"
           "    Data nature guides transform; lattice biases the decision.\n"
           "    Non-action when entropy is maximal -- wu-wei: do not force.\n\n";
}

// The lattice row for an all-zero lattice: 0.00 bits of entropy and full repetition, so delta->rle
// twice shrinks it 60.24 times.
const std::string kZeroLattice =
    "  Lattice snapshot (smooth DBL)        0.00  1.000  1.000  Flowing River   (delta->rle x2)    60.24x  ";

}  // namespace

TEST(WuWeiCodec, StartUpLatticeIsZeros) {
    Sandbox box;
    // Runs module g directly with empty input, so the output should be only the banner and this
    // one screen.
    const Result r = run(box, "", {"g"});
    EXPECT_EQ(r.status, 0);
    // Exact equality, not a search: nothing may appear beyond the expected screen.
    EXPECT_EQ(masked(r.out), banner() + expected(kZeroLattice));
}

TEST(WuWeiCodec, SeededLatticeAndShortLattice) {
    Sandbox box;
    // A seeded lattice is busy data; a lattice of one zero slot repeats it.
    const Result r = run(box, "7\nseed\nexit\n\ng\n\n7\nreset 1\nexit\n\ng\n\nq\n");
    // The session prints the [G] screen twice, with menu text around each, so both checks search
    // the output instead of comparing it whole.
    const std::string out = masked(r.out);
    // After seeding, the lattice has 6.49 bits of entropy, gets the single delta->rle pass and
    // grows slightly (0.99x).
    EXPECT_NE(
        out.find(expected(
            "  Lattice snapshot (smooth DBL)        6.49  0.305  0.003  Balanced Path   (delta->rle)        0.99x  ")),
        std::string::npos);
    EXPECT_NE(out.find(expected(kZeroLattice)), std::string::npos);
}
