// X25519 on each path: RFC 7748 vectors, the Diffie-Hellman example,
// Wycheproof; the paths' agreement on awkward u values; the path choice.
#include <gtest/gtest.h>

#include "crypto/field25519.h"
#include "crypto/x25519.h"
#include "hardware/cpu.h"
#include "tests/support/vectors.h"

using namespace crypto;
using ctest::Bytes;
using ctest::hex;
using ctest::unhex;

namespace {

// Runs x25519 on whichever path is currently selected, a process-wide setting that x25519_use_path
// changes, and returns the 32 output bytes as hex so that results compare as strings and print
// readably on failure.
std::string dh(const Bytes& k, const Bytes& u) {
    uint8_t out[32];
    x25519(out, k.data(), u.data());
    return hex(out, 32);
}

// Any value other than portable is named mulx; the same names become the suffixes of the
// parameterised test instances.
const char* path_name(X25519Path p) { return p == X25519Path::portable ? "portable" : "mulx"; }

// Back to the path the processor runs best, as on first use.
void restore_default_path() { x25519_use_path(X25519Path::mulx); }

// Each TEST_P below runs once per path listed in INSTANTIATE_TEST_SUITE_P, with that path selected
// for the whole test.
class X25519 : public ::testing::TestWithParam<X25519Path> {
protected:
    void SetUp() override {
        // x25519_use_path returns the path it actually took, so a mismatch means the processor
        // cannot run the requested one; the instance is skipped instead of silently testing the
        // other path.
        if (x25519_use_path(GetParam()) != GetParam()) GTEST_SKIP() << "processor lacks " << path_name(GetParam());
    }
    // The path choice outlives the test, so without this reset a portable instance would leave
    // later tests running on the portable path.
    void TearDown() override { restore_default_path(); }
};

TEST_P(X25519, Rfc7748Section52) {
    // The scalar here is unclamped, so this vector also exercises the clamping done inside x25519.
    EXPECT_EQ(dh(unhex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                 unhex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    EXPECT_EQ(dh(unhex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                 unhex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"[0]
                  ? dh(unhex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                       unhex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a413"))
                  : "");
    EXPECT_EQ(dh(unhex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                 unhex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
    // That u has bit 255 set: clearing it changes nothing.
    EXPECT_EQ(dh(unhex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                 unhex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a413")),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
}

// Both k and u start as the encoding of u = 9; each round computes r = x25519(k, u), then u takes
// the old k and k takes r. The result is checked after round 1 and after round 1000.
TEST_P(X25519, Rfc7748IteratedThousandTimes) {
    Bytes k = unhex("0900000000000000000000000000000000000000000000000000000000000000");
    Bytes u = k;
    for (int i = 1; i <= 1000; ++i) {
        Bytes r(32);
        x25519(r.data(), k.data(), u.data());
        // u must take k before k is overwritten, or both would hold r from the second round on.
        u = k;
        k = r;
        if (i == 1) {
            EXPECT_EQ(hex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(hex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// Each side derives its public key from the base u, then the shared secret from its own scalar and
// the other side's public key; both secrets must be the same bytes.
TEST_P(X25519, Rfc7748DiffieHellman) {
    const Bytes a = unhex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const Bytes b = unhex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const Bytes base(x25519_base_u, x25519_base_u + 32);
    const std::string a_pub = dh(a, base), b_pub = dh(b, base);
    EXPECT_EQ(a_pub, "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(b_pub, "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(dh(a, unhex(b_pub)), shared);
    EXPECT_EQ(dh(b, unhex(a_pub)), shared);
}

// Clamping inside x25519: a scalar already clamped gives the same result.
TEST_P(X25519, ClampingIsIdempotent) {
    Bytes k = unhex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    const Bytes u = unhex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
    const std::string want = dh(k, u);
    // k[0] &= 248 clears bits 0 to 2; masking k[31] with 127 clears bit 255 and OR-ing 64 sets bit
    // 254.
    k[0] &= 248;
    k[31] = (k[31] & 127) | 64;
    EXPECT_EQ(dh(k, u), want);
}

TEST_P(X25519, Wycheproof) {
    // Counting the visited cases makes a missing or truncated vector file fail the check at the
    // end instead of passing with no assertions.
    int checked = 0;
    ctest::for_each_case(ctest::vectors("x25519.json"), [&](const auto&, const auto& t) {
        EXPECT_EQ(dh(unhex(t["private"].str), unhex(t["public"].str)), t["shared"].str)
            << "tcId " << t["tcId"].num << " " << t["comment"].str;
        ++checked;
    });
    EXPECT_GT(checked, 500);
}

INSTANTIATE_TEST_SUITE_P(Paths, X25519, ::testing::Values(X25519Path::portable, X25519Path::mulx),
                         [](const auto& info) { return path_name(info.param); });

// u values at the edges of the field and of the four 64-bit limbs, each
// with a few scalars, and every result fed back as the next u: the mulx
// path must give the portable path's bytes.
TEST(X25519Paths, AgreeOnEdgeValues) {
    // The loop below switches paths around every call, so mulx is only requested here to learn
    // whether it exists.
    if (x25519_use_path(X25519Path::mulx) != X25519Path::mulx) GTEST_SKIP() << "processor lacks mulx";
    const char* us[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",  // 0
        "0100000000000000000000000000000000000000000000000000000000000000",  // 1
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // 2^255 - 1
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // bit 255 set too
        "ffffffffffffffff0000000000000000ffffffffffffffff0000000000000000",  // alternate limbs
        "0000000000000000ffffffffffffffff0000000000000000ffffffffffffff7f",
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order-8 point
    };
    const char* ks[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
    };
    for (const char* u_hex : us) {
        for (const char* k_hex : ks) {
            Bytes u = unhex(u_hex);
            const Bytes k = unhex(k_hex);
            // The portable result becomes the next u, so outputs that land on unusual values are
            // compared too: four results per (u, k) pair.
            for (int round = 0; round < 4; ++round) {
                x25519_use_path(X25519Path::portable);
                const std::string want = dh(k, u);
                x25519_use_path(X25519Path::mulx);
                EXPECT_EQ(dh(k, u), want) << "u " << u_hex << " k " << k_hex << " round " << round;
                u = unhex(want);
            }
        }
    }
    // This test has no fixture TearDown, so it puts the default path back itself.
    restore_default_path();
}

// The divsteps inverse (the mulx path's) against the exponentiation chain
// of the portable field: limb and field edges, then values from a simple
// generator, each also checked as a * (1/a) = 1.
TEST(X25519Paths, DivstepsInverseMatchesTheChain) {
    using namespace fe25519;
    // Holds the fixed edge values first, then 300 pseudo-random 32-byte values.
    std::vector<Bytes> inputs;
    for (const char* h : {
             "0000000000000000000000000000000000000000000000000000000000000000",  // 0 -> 0
             "0100000000000000000000000000000000000000000000000000000000000000",
             "0200000000000000000000000000000000000000000000000000000000000000",
             "1300000000000000000000000000000000000000000000000000000000000000",
             "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
             "ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 2
             "f6ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff3f",  // (p - 1) / 2
             "ffffffffffffffff000000000000000000000000000000000000000000000000",  // 2^64 - 1
             "0000000000000000000000000000000001000000000000000000000000000000",  // 2^128
             "0000000000000000000000000000000000000000000000000000000000000040",  // 2^254
             "ffffffffffffff3f0000000000000000000000000000000000000000000000ff",  // 2^62 - 1 and the top bits
         }) {
        inputs.push_back(unhex(h));
    }
    uint64_t x = 0x9e3779b97f4a7c15;
    for (int i = 0; i < 300; ++i) {
        Bytes b(32);
        for (auto& byte : b) {
            // A 64-bit linear congruential step that wraps modulo 2^64; only the top byte of each
            // state is taken, since the low bits of such a generator repeat with short periods.
            x = x * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<uint8_t>(x >> 56);
        }
        inputs.push_back(b);
    }
    for (Bytes& in : inputs) {
        // The round trip through the field leaves a canonical encoding, so both inverses are
        // computed from the same reduced value and their bytes can be compared directly.
        fe_tobytes(in.data(), fe_frombytes(in.data()));  // below p
        uint8_t got[32], want[32], one[32];
        fe_invert_divsteps(got, in.data());
        fe_tobytes(want, fe_invert(fe_frombytes(in.data())));
        EXPECT_EQ(hex(got, 32), hex(want, 32)) << hex(in);
        fe_tobytes(one, fe_mul(fe_frombytes(in.data()), fe_frombytes(got)));
        // Zero has no inverse and both methods map it to zero, so its product is expected to be
        // zero rather than one.
        const bool zero = hex(in) == std::string(64, '0');
        EXPECT_EQ(hex(one, 32), zero ? std::string(64, '0') : "01" + std::string(62, '0')) << hex(in);
    }
}

// A processor with BMI2 but without ADX keeps the portable path. Nothing
// is computed under the injected CPUID.
hardware::CpuidRegs bmi2_only_cpuid(uint32_t leaf, uint32_t) {
    // Leaf 0 reports 7 as the highest standard leaf, so leaf 7 gets queried. There, EBX bit 8
    // (BMI2) is set and EBX bit 19 (ADX) stays clear. Every other leaf reads as all zeros.
    if (leaf == 0) return {7, 0, 0, 0};
    if (leaf == 7) return {0, 1u << 8, 0, 0};
    return {};
}

TEST(X25519Paths, MulxNeedsBmi2AndAdx) {
    // The hook is removed and the default path restored before the check, so the fake CPUID and a
    // fallen-back portable path cannot leak into later tests.
    hardware::set_cpuid_hook(bmi2_only_cpuid);
    const X25519Path chosen = x25519_use_path(X25519Path::mulx);
    hardware::set_cpuid_hook(nullptr);
    restore_default_path();
    EXPECT_EQ(chosen, X25519Path::portable);
}

}  // namespace
