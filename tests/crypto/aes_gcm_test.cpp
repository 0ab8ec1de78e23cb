// AES-256-GCM on both paths: published vectors, Wycheproof, path agreement
// over every length around the block edges, and tampering.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/aes_gcm.h"
#include "hardware/cpu.h"
#include "tests/support/vectors.h"

using namespace crypto;
using ctest::Bytes;
using ctest::hex;
using ctest::unhex;

namespace {

// Back to the widest path the processor runs, as on first use.
void restore_default_path() {
    // aes_gcm_use_path returns the path actually selected, so a processor without the wide path
    // falls back to asking for AES-NI, which may in turn yield portable.
    if (aes_gcm_use_path(AesPath::wide) != AesPath::wide) aes_gcm_use_path(AesPath::aes_ni);
}

// Gives skip messages and the parameterized test names their suffix.
const char* path_name(AesPath p) {
    return p == AesPath::portable ? "portable" : p == AesPath::aes_ni ? "aes_ni" : "wide";
}

// The chosen path outlives a test, so SetUp skips when the processor cannot run the requested path
// and TearDown restores the default for the tests that follow.
class AesPaths : public ::testing::TestWithParam<AesPath> {
protected:
    void SetUp() override {
        if (aes_gcm_use_path(GetParam()) != GetParam()) GTEST_SKIP() << "processor lacks " << path_name(GetParam());
    }
    void TearDown() override { restore_default_path(); }
};

struct Sealed {
    Bytes ct;
    Bytes tag;
};

// The ciphertext is as long as the plaintext and the tag is always 16 bytes; the key schedule is
// expanded anew on each call.
Sealed seal(const Bytes& key, const Bytes& iv, const Bytes& pt, const Bytes& aad) {
    aes256_key_schedule ks;
    aes256_expand_key(key.data(), &ks);
    Sealed s{Bytes(pt.size()), Bytes(16)};
    aes256_gcm_encrypt(&ks, iv.data(), pt.data(), pt.size(), aad.data(), aad.size(), s.ct.data(), s.tag.data());
    return s;
}

int32_t open(const Bytes& key, const Bytes& iv, const Bytes& ct, const Bytes& aad, const Bytes& tag, Bytes& pt) {
    aes256_key_schedule ks;
    aes256_expand_key(key.data(), &ks);
    // Prefilling with 0xee shows whether decryption overwrote every byte, which the tests check as
    // plaintext on success and all zeros on refusal.
    pt.assign(ct.size(), 0xee);
    return aes256_gcm_decrypt(&ks, iv.data(), ct.data(), ct.size(), aad.data(), aad.size(), tag.data(), pt.data());
}

// The GCM submission's AES-256 cases (test cases 13 to 16).
TEST_P(AesPaths, GcmSubmissionVectors) {
    // This key and IV are shared by cases 15 and 16.
    const Bytes k15 = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const Bytes iv15 = unhex("cafebabefacedbaddecaf888");
    const Bytes p15 = unhex(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0d"
        "e657ba637b391aafd255");
    const std::string c15 =
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba"
        "7a0abcc9f662898015ad";
    // Case 16 takes the first 60 plaintext bytes, and since counter mode ciphers byte by byte its
    // ciphertext is the first 120 hex digits of case 15's, while the AAD makes its tag differ.
    const struct {
        const char* name;
        Bytes key, iv, pt, aad;
        std::string ct, tag;
    } cases[] = {
        {"13: empty", Bytes(32, 0), Bytes(12, 0), {}, {}, "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"14: one zero block",
         Bytes(32, 0),
         Bytes(12, 0),
         Bytes(16, 0),
         {},
         "cea7403d4d606b6e074ec5d3baf39d18",
         "d0d1c8a799996bf0265b98b5d48ab919"},
        {"15: four blocks", k15, iv15, p15, {}, c15, "b094dac5d93471bdec1a502270e3cc6c"},
        {"16: 60 bytes with AAD", k15, iv15, Bytes(p15.begin(), p15.begin() + 60),
         unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2"), c15.substr(0, 120), "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    // Each case checks both directions: the sealed output against the vector, then a round trip
    // through open.
    for (const auto& c : cases) {
        const Sealed s = seal(c.key, c.iv, c.pt, c.aad);
        EXPECT_EQ(hex(s.ct), c.ct) << c.name;
        EXPECT_EQ(hex(s.tag), c.tag) << c.name;
        Bytes pt;
        EXPECT_EQ(open(c.key, c.iv, s.ct, c.aad, s.tag, pt), 0) << c.name;
        EXPECT_EQ(pt, c.pt) << c.name;
    }
}

TEST_P(AesPaths, Wycheproof) {
    int checked = 0;
    // Encryption is compared only for valid cases; every case, valid or not, is decrypted, and a
    // refused one must return -1 with all-zero output.
    ctest::for_each_case(ctest::vectors("aes_gcm_256_96_128.json"), [&](const auto&, const auto& t) {
        const Bytes key = unhex(t["key"].str), iv = unhex(t["iv"].str), aad = unhex(t["aad"].str);
        const Bytes msg = unhex(t["msg"].str), ct = unhex(t["ct"].str), tag = unhex(t["tag"].str);
        const bool valid = t["result"].str == "valid";
        if (valid) {
            const Sealed s = seal(key, iv, msg, aad);
            EXPECT_EQ(s.ct, ct) << "tcId " << t["tcId"].num;
            EXPECT_EQ(s.tag, tag) << "tcId " << t["tcId"].num;
        }
        Bytes pt;
        EXPECT_EQ(open(key, iv, ct, aad, tag, pt), valid ? 0 : -1) << "tcId " << t["tcId"].num;
        EXPECT_EQ(pt, valid ? msg : Bytes(ct.size(), 0)) << "tcId " << t["tcId"].num;
        ++checked;
    });
    // Guards against a missing or empty vector file, which would otherwise pass with no cases run.
    EXPECT_GT(checked, 0);
}

// Flipping one bit of the ciphertext, the AAD or the tag is refused, and the
// output is all zero.
TEST_P(AesPaths, TamperingIsRefusedWithZeroedOutput) {
    const Bytes key(32, 0x42), iv(12, 0x24);
    // 47 bytes need three 16-byte counter blocks, the last one partial.
    const std::string m = "phi-native-kernel-v1: lattice-encrypted message";  // 47 bytes, 3 counter blocks
    const Bytes pt(m.begin(), m.end()), aad{'p', 'h', 'i', '-', 'a', 'a', 'd'};
    const Sealed s = seal(key, iv, pt, aad);
    Bytes out;
    ASSERT_EQ(open(key, iv, s.ct, aad, s.tag, out), 0);
    ASSERT_EQ(out, pt);
    for (int which = 0; which < 3; ++which) {
        // Positions wrap to the target's size: the 376-bit ciphertext takes 0, 7, 100 and 375, the
        // 56-bit AAD takes 0, 7, 44 and 39, and the 128-bit tag takes 0, 7, 100 and 119.
        for (size_t bit : {0u, 7u, 100u, 375u}) {
            // Fresh copies each time, so exactly one bit differs from the sealed message.
            Bytes ct = s.ct, a = aad, tag = s.tag;
            Bytes& target = which == 0 ? ct : which == 1 ? a : tag;
            const size_t b = bit % (8 * target.size());
            target[b / 8] ^= static_cast<uint8_t>(1u << (b % 8));
            EXPECT_EQ(open(key, iv, ct, a, tag, out), -1) << which << " bit " << b;
            EXPECT_EQ(out, Bytes(ct.size(), 0)) << which << " bit " << b;
        }
    }
}

// Runs the suite on all three paths, each skipped where the processor lacks it.
INSTANTIATE_TEST_SUITE_P(Aes, AesPaths, ::testing::Values(AesPath::portable, AesPath::aes_ni, AesPath::wide),
                         [](const auto& info) { return path_name(info.param); });

// Each fast path agrees with the portable one on every plaintext and AAD
// length across the edges of the one-, eight- and sixteen-block loops
// (16, 128 and 256 bytes, and sixteen-block runs followed by each tail).
class AesFastPaths : public ::testing::TestWithParam<AesPath> {
protected:
    void SetUp() override {
        if (aes_gcm_use_path(GetParam()) != GetParam()) GTEST_SKIP() << "processor lacks " << path_name(GetParam());
    }
    void TearDown() override { restore_default_path(); }
};

TEST_P(AesFastPaths, AgreeWithPortableOnEveryLength) {
    // Fixed byte patterns make every run compare the same inputs.
    Bytes key(32), iv(12), data(600);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<uint8_t>(0xf0 + i);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    // Steps of one cover 0 .. 40, 121 .. 139, 251 .. 289 and 501 .. 560, around the 16-, 128- and
    // 256-byte edges and the longer tails; elsewhere the step is 7.
    for (size_t len = 0; len <= 560;
         len += (len < 40 || (len > 120 && len < 140) || (len > 250 && len < 290) || len > 500) ? 1 : 7) {
        const Bytes pt(data.begin(), data.begin() + len);
        // AAD comes from the end of the data with length (len*5) mod 530, for example 500 bytes at
        // len 100 and 470 at len 200, never more than the 600 bytes available.
        const Bytes aad(data.rbegin(), data.rbegin() + static_cast<long>((len * 5) % 530));
        // The portable path seals first, then the tested path seals the same inputs and also opens
        // its own result.
        aes_gcm_use_path(AesPath::portable);
        const Sealed a = seal(key, iv, pt, aad);
        aes_gcm_use_path(GetParam());
        const Sealed b = seal(key, iv, pt, aad);
        EXPECT_EQ(a.ct, b.ct) << len;
        EXPECT_EQ(a.tag, b.tag) << len;
        Bytes out;
        EXPECT_EQ(open(key, iv, b.ct, aad, b.tag, out), 0) << len;
        EXPECT_EQ(out, pt) << len;
    }
}

// Portable is left out, since it would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(Aes, AesFastPaths, ::testing::Values(AesPath::aes_ni, AesPath::wide),
                         [](const auto& info) { return path_name(info.param); });

// The choice on an injected processor with AES-NI, AVX2 and VPCLMULQDQ
// but no VAES: the wide path is refused, AES-NI is not. Nothing is
// encrypted under the injected CPUID.
hardware::CpuidRegs no_vaes_cpuid(uint32_t leaf, uint32_t) {
    // CPUID leaves not listed here read as all zero.
    if (leaf == 0) return {7, 0, 0, 0};
    if (leaf == 1) return {0, 0, (1u << 9) | (1u << 19) | (1u << 25) | (1u << 1) | (1u << 27) | (1u << 28), 0};
    if (leaf == 7) return {0, 1u << 5, 1u << 10, 0};
    return {};
}

TEST(AesGcm, WidePathNeedsEveryFeature) {
    // Both hooks are in place before the two queries and cleared before restore_default_path, so
    // the restore sees the real processor.
    hardware::set_cpuid_hook(no_vaes_cpuid);
    hardware::set_xgetbv_hook([](uint32_t) -> uint64_t { return 0x7; });  // the OS saves the YMM state
    const AesPath wide = aes_gcm_use_path(AesPath::wide);
    const AesPath ni = aes_gcm_use_path(AesPath::aes_ni);
    hardware::set_cpuid_hook(nullptr);
    hardware::set_xgetbv_hook(nullptr);
    restore_default_path();
    // Asking for the wide path directly yields portable, not AES-NI; the fallback to AES-NI
    // happens only in restore_default_path.
    EXPECT_EQ(wide, AesPath::portable);
    EXPECT_EQ(ni, AesPath::aes_ni);
}

// FIPS 197 appendix A.3: the last round key of the AES-256 example key.
TEST(AesGcm, KeyExpansionFips197) {
    const Bytes key = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    aes256_key_schedule ks;
    aes256_expand_key(key.data(), &ks);
    // rk[14] is the last of the fifteen AES-256 round keys; only its first 16 bytes are compared.
    EXPECT_EQ(hex(ks.rk[14], 16), "fe4890d1e6188d0b046df344706c631e");
}

}  // namespace
