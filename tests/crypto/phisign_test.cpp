// The Edwards group and PhiSign: group identities, the scheme's own decode
// rules, answers computed independently from the scheme's definition, and
// rejection of tampered signatures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/edwards25519.h"
#include "crypto/phisign.h"
#include "crypto/scalar25519.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"
#include "tests/reference/edwards_plain.h"
#include "tests/support/vectors.h"

using namespace crypto;
using ctest::Bytes;
using ctest::hex;
using ctest::unhex;

namespace {

std::string encode(const ge_point& p) {
    uint8_t b[32];
    ge_encode(b, &p);
    return hex(b, 32);
}

const std::string kBaseEnc = "5866666666666666666666666666666666666666666666666666666666666666";
const std::string kIdentityEnc = "0100000000000000000000000000000000000000000000000000000000000000";

TEST(Edwards, BasePointAndOrder) {
    const ge_point b = ge_base();
    EXPECT_EQ(encode(b), kBaseEnc);
    uint8_t one[32] = {1};
    ge_point p;
    ge_scalarmult_plain(&p, one, &b);
    EXPECT_EQ(encode(p), kBaseEnc);
    const Bytes l = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    ge_scalarmult_plain(&p, l.data(), &b);
    EXPECT_EQ(encode(p), kIdentityEnc);
}

TEST(Edwards, AdditionAgreesWithDoublingAndScalars) {
    const ge_point b = ge_base();
    ge_point sum, dbl, three_a, three_b;
    ge_add(&sum, &b, &b);
    ge_double(&dbl, &b);
    EXPECT_EQ(encode(sum), encode(dbl));
    ge_add(&three_a, &sum, &b);
    uint8_t three[32] = {3};
    ge_scalarmult_plain(&three_b, three, &b);
    EXPECT_EQ(encode(three_a), encode(three_b));
    const ge_point id = ge_identity();
    ge_add(&sum, &b, &id);
    EXPECT_EQ(encode(sum), kBaseEnc);
}

TEST(Edwards, DecodeRules) {
    const struct {
        const char* name;
        std::string enc;
        int32_t rc;
        std::string reencoded;
    } cases[] = {
        {"base point", kBaseEnc, 0, kBaseEnc},
        {"identity", kIdentityEnc, 0, kIdentityEnc},
        {"y = 2 has no x", "0200000000000000000000000000000000000000000000000000000000000000", -1, ""},
        // y = p + 1 is taken as 1; x = 0 with the sign bit set is kept as 0.
        {"non-canonical y", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", 0, kIdentityEnc},
        {"x = 0 with sign bit", "0100000000000000000000000000000000000000000000000000000000000080", 0, kIdentityEnc},
    };
    for (const auto& c : cases) {
        ge_point p;
        const Bytes in = unhex(c.enc);
        EXPECT_EQ(ge_decode(&p, in.data()), c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(encode(p), c.reencoded) << c.name;
        }
    }
}

TEST(Edwards, ScalarReduction) {
    uint8_t out[32];
    Bytes in(64, 0xff);
    sc_reduce(out, in.data());
    EXPECT_EQ(hex(out, 32), "000f9c44e31106a447938568a71b0ed065bef517d273ecce3d9a307c1b419903");
    in.assign(64, 0);
    const Bytes l = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    std::memcpy(in.data(), l.data(), 32);
    sc_reduce(out, in.data());
    EXPECT_EQ(hex(out, 32), std::string(64, '0'));
}

const std::string kL = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";

// Scalars around the edges of the signed radix-16 and window recodings:
// digits at 8 (each one carries), 7, 15, long carry chains, bit 254 set,
// bit 255 set (never read), the group order and its neighbours.
const char* const kEdgeScalars[] = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0100000000000000000000000000000000000000000000000000000000000000",
    "0800000000000000000000000000000000000000000000000000000000000000",
    "8888888888888888888888888888888888888888888888888888888888888888",
    "7777777777777777777777777777777777777777777777777777777777777777",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "0000000000000000000000000000000000000000000000000000000000000040",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "f8ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff4f",
    "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
    "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
    "eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
    "3f1e5b0c9a8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c4d3e2f",
};

TEST(Edwards, BaseTableMultiplicationMatchesThePlainOne) {
    const ge_point b = ge_base();
    for (const char* k : kEdgeScalars) {
        const Bytes s = unhex(k);
        ge_point want, got;
        ge_scalarmult_plain(&want, s.data(), &b);
        ge_scalarmult_base(&got, s.data());
        EXPECT_EQ(encode(got), encode(want)) << k;
    }
}

// The small-order points (the identity, order 2, 4 and 8) and a point with
// both a small-order and a large-order part: the decoder takes them all,
// and the windowed and verification code must treat them like any other.
const char* const kOddPoints[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
};

ge_point decoded(const std::string& enc) {
    ge_point p;
    const Bytes b = unhex(enc);
    EXPECT_EQ(ge_decode(&p, b.data()), 0) << enc;
    return p;
}

TEST(Edwards, DoubleScalarMultiplicationMatchesThePlainOne) {
    const ge_point b = ge_base();
    std::vector<ge_point> points;
    for (const char* e : kOddPoints) points.push_back(decoded(e));
    ge_point mixed, three_b;
    const uint8_t three[32] = {3};
    ge_scalarmult_plain(&three_b, three, &b);
    ge_add(&mixed, &three_b, &points.back());
    points.push_back(mixed);
    points.push_back(b);
    for (const ge_point& a : points) {
        for (const char* sa : kEdgeScalars) {
            for (const char* sb : {kEdgeScalars[0], kEdgeScalars[5], kEdgeScalars[6], kEdgeScalars[13]}) {
                const Bytes x = unhex(sa), y = unhex(sb);
                ge_point xa, yb, want, got;
                ge_scalarmult_plain(&xa, x.data(), &a);
                ge_scalarmult_plain(&yb, y.data(), &b);
                ge_add(&want, &xa, &yb);
                ge_double_scalarmult_vartime(&got, x.data(), &a, y.data());
                EXPECT_EQ(encode(got), encode(want)) << encode(a) << " " << sa << " " << sb;
            }
        }
    }
}

phisign_keypair keypair(const Bytes& seed) {
    phisign_keypair kp{};
    std::memcpy(kp.bytes, seed.data(), 32);
    phisign_keygen(&kp);
    return kp;
}

Bytes sign(const phisign_keypair& kp, const std::string& m) {
    Bytes sig(64);
    EXPECT_EQ(phisign_sign(sig.data(), &kp, m.data(), m.size()), 0);
    return sig;
}

int32_t verify(const Bytes& sig, const phisign_keypair& kp, const std::string& m) {
    return phisign_verify(sig.data(), kp.bytes + 32, m.data(), m.size());
}

// Computed from the scheme's definition with plain integer arithmetic:
// seed 00 01 .. 1f.
TEST(PhiSign, KnownAnswers) {
    Bytes seed(32);
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(i);
    const phisign_keypair kp = keypair(seed);
    EXPECT_EQ(hex(kp.bytes + 32, 32), "c63de10679e1d39d89404e3f95f47dc2466c5b64d1229a8f98edeed1710c5025");
    EXPECT_EQ(hex(sign(kp, "")),
              "636307cb31607a92238a8dc378cc2d78942657c99773d479577039999b60dc06"
              "3b28fe3c79b349a925c105fbf8895a5c4004f341a4538ca21b229d1ee43c8608");
    EXPECT_EQ(hex(sign(kp, "abc")),
              "6e444cd12592e2e30a715a62f8446e6b821e0c58d34cf0b78191a996df2a19b3"
              "93bf3ba00c7d848da08df7e94c7176bae8ef9d7bb0ebe98cd9d6c43b9901e70b");
}

TEST(PhiSign, SignVerifyAndRejections) {
    const phisign_keypair kp = keypair(Bytes(32, 0x5a));
    const phisign_keypair other = keypair(Bytes(32, 0xa5));
    const std::string m = "phi-native boot record";
    const Bytes sig = sign(kp, m);
    EXPECT_EQ(sign(kp, m), sig) << "deterministic";
    EXPECT_EQ(verify(sig, kp, m), 0);
    EXPECT_EQ(verify(sign(kp, ""), kp, ""), 0) << "empty message";

    Bytes bad_r = sig;
    bad_r[0] ^= 0xff;
    Bytes bad_s = sig;
    bad_s[40] ^= 0x01;
    Bytes no_point = sig;
    std::memcpy(no_point.data(), unhex("02" + std::string(62, '0')).data(), 32);
    EXPECT_EQ(verify(bad_r, kp, m), -1) << "R inverted in byte 0";
    EXPECT_EQ(verify(bad_s, kp, m), -1) << "S changed";
    EXPECT_EQ(verify(no_point, kp, m), -1) << "R encodes no point";
    EXPECT_EQ(verify(sig, kp, m + "x"), -1) << "one byte appended";
    EXPECT_EQ(verify(sig, other, m), -1) << "another key";
    uint8_t not_a_key[32] = {2};
    EXPECT_EQ(phisign_verify(sig.data(), not_a_key, m.data(), m.size()), -1) << "public key encodes no point";
}

// Verification as the scheme defines it: both products by the plain
// double-and-add, R decoded, the two encodings compared.
int32_t reference_verify(const Bytes& sig, const Bytes& pub, const std::string& m) {
    ge_point a, r;
    if (ge_decode(&a, pub.data()) != 0) return -1;
    uint8_t k_hash[64], k[32];
    sha256x2_parts({{sig.data(), 32}, {pub.data(), 32}, {m.data(), m.size()}}, k_hash);
    sc_reduce(k, k_hash);
    const ge_point neg_a{fe25519::fe_neg(a.X), a.Y, a.Z, fe25519::fe_neg(a.T)};
    const ge_point b = ge_base();
    ge_point sb, ka, p;
    ge_scalarmult_plain(&sb, sig.data() + 32, &b);
    ge_scalarmult_plain(&ka, k, &neg_a);
    ge_add(&p, &sb, &ka);
    if (ge_decode(&r, sig.data()) != 0) return -1;
    return encode(p) == encode(r) ? 0 : -1;
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// S + l: the same point, a different S (S is not range-checked).
Bytes plus_l(Bytes s) {
    const Bytes l = unhex(kL);
    unsigned carry = 0;
    for (size_t i = 0; i < 32; ++i) {
        carry += s[i] + l[i];
        s[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
    return s;
}

// The fast verification reaches the reference's verdict on every
// combination of public keys (a real one, the small-order points), R
// encodings (the real R and its sign flipped, every encoding of the
// identity including y = p + 1 and a set sign bit, the other small-order
// points) and S values (the real one, 0, S + l, bit 255 set).
TEST(PhiSign, VerificationAgreesWithTheDefinition) {
    const phisign_keypair kp = keypair(Bytes(32, 0x3c));
    const std::string m = "lattice checkpoint";
    const Bytes sig = sign(kp, m);
    const Bytes real_r(sig.begin(), sig.begin() + 32), real_s(sig.begin() + 32, sig.end());
    Bytes flipped_r = real_r;
    flipped_r[31] ^= 0x80;
    Bytes s_bit255 = real_s;
    s_bit255[31] |= 0x80;
    std::vector<Bytes> pubs = {Bytes(kp.bytes + 32, kp.bytes + 64)};
    std::vector<Bytes> rs = {real_r,
                             flipped_r,
                             unhex("0100000000000000000000000000000000000000000000000000000000000080"),
                             unhex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
                             unhex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
                             unhex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")};
    for (const char* e : kOddPoints) {
        pubs.push_back(unhex(e));
        rs.push_back(unhex(e));
    }
    const std::vector<Bytes> ss = {real_s, Bytes(32, 0), plus_l(real_s), s_bit255};
    int accepted = 0;
    for (const Bytes& pub : pubs)
        for (const Bytes& r : rs)
            for (const Bytes& s : ss) {
                const Bytes candidate = concat(r, s);
                const int32_t want = reference_verify(candidate, pub, m);
                EXPECT_EQ(phisign_verify(candidate.data(), pub.data(), m.data(), m.size()), want)
                    << "pub " << hex(pub) << " R " << hex(r) << " S " << hex(s);
                accepted += want == 0;
            }
    // The real signature (S, S + l, S with bit 255) and, under the identity
    // key with S = 0, every encoding of the identity are among the accepted.
    EXPECT_GE(accepted, 3 + 4);
}

// The Edwards public key and the X25519 public key of the same clamped
// scalar are different encodings of related points.
TEST(PhiSign, EdwardsKeyDiffersFromMontgomeryKey) {
    const Bytes seed(32, 0x11);
    const phisign_keypair kp = keypair(seed);
    uint8_t h[64], u[32];
    sha256x2(seed.data(), 32, h);
    h[0] &= 248;
    h[31] = (h[31] & 63) | 64;
    x25519(u, h, x25519_base_u);
    EXPECT_NE(hex(u, 32), hex(kp.bytes + 32, 32));
}

}  // namespace
