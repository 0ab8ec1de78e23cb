// Module [H]: self-tests, signing, tamper detection and the seal. Keys,
// signatures and the jitter word are fresh random values and are masked;
// every verdict is compared exactly.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

std::string masked(const std::string& out) {
    // The 16-hex-digit jitter word is fresh on each run, so it is masked first.
    std::string s = mask(out, "jitter=0x%h{16}", "jitter=0x#");
    // Keys and signatures are printed as 32 hex digits followed by "...". Each of these, wherever
    // it follows ": ", becomes "#...".
    return mask(s, ": %h{32}...", ": #...");
}

// Builds the module's whole output after the banner. Only the first lines of the H4 seal block
// depend on the lattice, so the caller passes those in as seal.
std::string expected(const std::string& seal) {
    const std::string ok = green("[OK]"), rejected = green("[OK \xe2\x80\x94 rejected]");
    return "\n" +
           cyan(
               "+================================================================+\n"
               "|  [H] Ed25519 PhiSign  --  Lattice-Keyed Twisted Edwards Sign  |\n"
               "+================================================================+\n") +
           "\n"
           "  Lattice CSPRNG seeded  (jitter=0x#)\n\n"
           "  " +
           bold("H0  Sanity: 1*B == B") +
           "\n"
           "    enc1[0]=58 enc1[31]=66 : " +
           ok +
           "\n\n"
           "  " +
           bold("H0b Decode round-trip") +
           "\n"
           "    ge_decode rc=0 enc match: " +
           ok +
           "\n\n"
           "  " +
           bold("H1  PhiSign keygen  (a*B on twisted Edwards)") +
           "\n"
           "    priv   : #...\n"
           "    pub    : #...\n\n"
           "  " +
           bold("H2  Sign & Verify") +
           "\n"
           "    msg    : \"phi-kernel-v1.0: lattice-signed boot record\"\n"
           "    sig R  : #...\n"
           "    sig S  : #...\n"
           "    verify : " +
           ok +
           "\n\n"
           "  " +
           bold("H3  Tamper detection") +
           "\n"
           "    corrupt sig  : " +
           rejected +
           "  (expected FAIL)\n"
           "    corrupt msg  : " +
           rejected +
           "  (expected FAIL)\n\n"
           "  " +
           bold("H4  Wu-Wei Seal  (ww_compress \xe2\x86\x92 PhiSign)") + "\n" + seal +
           "    seal sig : #...\n"
           "    seal     : " +
           ok +
           "\n\n"
           "  " +
           bold("Chain of trust:") +
           "\n"
           "    phi[4096] lattice \xe2\x86\x92 HKDF-PRK \xe2\x86\x92 PhiCSPRNG \xe2\x86\x92 priv scalar\n"
           "    priv \xe2\x86\x92 clamp \xe2\x86\x92 H(priv) \xe2\x86\x92 a scalar + prefix\n"
           "    pub  = a * B  (twisted Edwards basepoint mult)\n"
           "    sign = (R=r*B, S=(r+H(R||pub||msg)*a) mod l)\n"
           "    wu-wei: ww_compress(kernel_section) \xe2\x86\x92 phisign(compressed)\n"
           "    data guides its own codec path; lattice seals the result.\n\n";
}

}  // namespace

TEST(PhiSignModule, ZeroLattice) {
    Sandbox box;
    // The module key is the only argument and no input is given. The fresh sandbox's lattice
    // compresses its 1024-byte section to 22 bytes.
    const Result r = run(box, "", {"h"});
    EXPECT_EQ(r.status, 0);
    // The comparison is exact apart from the masked random fields, so every verdict line and its
    // order is checked.
    EXPECT_EQ(masked(r.out), banner() + expected("    section  : lattice[0..1023] (1024 bytes)\n"
                                                 "    strategy : Flowing River   (delta->rle x2)\n"
                                                 "    ww size  : 1024 \xe2\x86\x92 22 bytes  (46.55x)\n"));
}

TEST(PhiSignModule, ShortLatticeAndTwoRunsDiffer) {
    Sandbox box;
    // Opens the Lattice Shell, runs reset 100 and exits it, then runs [H] twice from the menu with
    // Enter at each pause, and quits.
    const Result r = run(box, "7\nreset 100\nexit\n\nh\n\nh\n\nq\n");
    const std::string out = masked(r.out);
    const std::string run_text = expected(
        "    section  : lattice[0..799] (800 bytes)\n"
        "    strategy : Flowing River   (delta->rle x2)\n"
        "    ww size  : 800 \xe2\x86\x92 19 bytes  (42.11x)\n");
    const size_t first = out.find(run_text);
    ASSERT_NE(first, std::string::npos);
    // The same masked text must appear a second time, searched from one character past the first
    // match.
    EXPECT_NE(out.find(run_text, first + 1), std::string::npos);
    // Fresh keys each run.
    auto pubs = [&] {
        std::vector<std::string> v;
        // Searches the unmasked output. The 45 characters are the 13-character label plus the 32
        // hex digits that follow it.
        for (size_t at = r.out.find("    pub    : "); at != std::string::npos; at = r.out.find("    pub    : ", at + 1))
            v.push_back(r.out.substr(at, 45));
        return v;
    }();
    ASSERT_EQ(pubs.size(), 2u);
    // Two runs give two public-key lines, and they must differ, since each run draws new keys.
    EXPECT_NE(pubs[0], pubs[1]);
}
