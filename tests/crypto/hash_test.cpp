// SHA-256 (both compression paths), HMAC-SHA256, HKDF and sha256x2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "crypto/sha256.h"
#include "tests/support/vectors.h"

using namespace crypto;
using ctest::Bytes;
using ctest::hex;
using ctest::unhex;

namespace {

// sha_hex hashes the string's bytes in one shot under whichever compression path is currently
// selected, and returns lowercase hex.
std::string sha_hex(const std::string& m) {
    uint8_t d[32];
    sha256(m.data(), m.size(), d);
    return hex(d, 32);
}

// HMAC's definition pads a short key with zeros and hashes a key longer than
// the 64-byte block: both give the 32-byte key this API takes.
Bytes as_hmac_key(const Bytes& k) {
    Bytes out(32, 0);
    // The 131-byte keys of the RFC cases take the hashing branch. A 20-byte key such as 0x0b × 20
    // is copied, leaving 12 zero bytes at the end.
    if (k.size() > 64)
        sha256(k.data(), k.size(), out.data());
    else
        std::copy(k.begin(), k.end(), out.begin());
    return out;
}

// The suite runs every test once per compression path. SetUp selects the path and skips when
// sha256_use_path reports a different path in use. TearDown asks for sha_ni again, ignoring the
// result, so tests after this suite don't stay on portable.
class ShaPaths : public ::testing::TestWithParam<ShaPath> {
protected:
    void SetUp() override {
        if (sha256_use_path(GetParam()) != GetParam()) GTEST_SKIP() << "processor lacks the SHA extensions";
    }
    void TearDown() override { sha256_use_path(ShaPath::sha_ni); }
};

// The million-byte message runs well over fifteen thousand compression blocks through the selected
// path. The other messages cover empty input, one partial block and messages of two blocks.
TEST_P(ShaPaths, Fips180Examples) {
    EXPECT_EQ(sha_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha_hex("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopq"
                      "rsmnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    EXPECT_EQ(sha_hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// 55 bytes pad within one block; 56 and 63 need a second padding block; 64
// is one full block and a padding block.
TEST_P(ShaPaths, PaddingBoundaries) {
    // Padding appends 0x80 and an 8-byte length. So 119 + 9 = 128 still fits in two blocks, 120
    // needs a third, and 128 is two full blocks plus one padding block.
    const struct {
        size_t n;
        const char* digest;
    } cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {128, "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha_hex(std::string(c.n, 'a')), c.digest) << c.n;
}

// Fed in uneven pieces (one byte at a time, across block edges, several
// blocks at once) the digest is the one-shot digest.
TEST_P(ShaPaths, StreamingInAnyPieces) {
    // The 1000-byte message is built from i * 131 + 7 truncated to char, so its bytes vary. 1000
    // is not a multiple of any piece size, so std::min trims the last piece; with 64, that is 15
    // full pieces and one of 40 bytes.
    std::string m;
    for (int i = 0; i < 1000; ++i) m += static_cast<char>(i * 131 + 7);
    uint8_t want[32];
    sha256(m.data(), m.size(), want);
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        sha256_ctx c;
        sha256_init(&c);
        for (size_t off = 0; off < m.size(); off += piece)
            sha256_update(&c, m.data() + off, std::min(piece, m.size() - off));
        uint8_t got[32];
        sha256_final(&c, got);
        EXPECT_EQ(hex(got, 32), hex(want, 32)) << piece;
    }
}

// The name generator gives each instance a readable suffix, portable or sha_ni, instead of the
// parameter's index.
INSTANTIATE_TEST_SUITE_P(Hash, ShaPaths, ::testing::Values(ShaPath::portable, ShaPath::sha_ni),
                         [](const auto& info) { return info.param == ShaPath::portable ? "portable" : "sha_ni"; });

TEST(Hmac, Rfc4231) {
    const struct {
        Bytes key;
        std::string data;
        const char* mac;
    } cases[] = {
        {Bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Bytes{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), std::string(50, '\xdd'), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, 0xaa),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        uint8_t mac[32];
        // Every RFC key goes through as_hmac_key, because this API takes only a 32-byte key. The
        // last two cases use 131-byte keys that are hashed first.
        hmac_sha256(as_hmac_key(c.key).data(), c.data.data(), c.data.size(), mac);
        EXPECT_EQ(hex(mac, 32), c.mac) << c.data;
    }
}

TEST(Hmac, Wycheproof) {
    int checked = 0;
    ctest::for_each_case(ctest::vectors("hmac_sha256.json"), [&](const auto&, const auto& t) {
        const Bytes key = unhex(t["key"].str), msg = unhex(t["msg"].str), tag = unhex(t["tag"].str);
        uint8_t mac[32];
        hmac_sha256(as_hmac_key(key).data(), msg.data(), msg.size(), mac);
        // Only the first tag.size() bytes of the MAC are compared, so a truncated tag matches when
        // it is a prefix. Cases marked invalid are expected not to match.
        const bool match = std::memcmp(mac, tag.data(), tag.size()) == 0;
        EXPECT_EQ(match, t["result"].str == "valid") << "tcId " << t["tcId"].num;
        ++checked;
    });
    // A missing or empty vector file would otherwise pass without checking anything.
    EXPECT_GT(checked, 0);
}

// The whole output of HKDF-Expand, block by block, the way the generator
// chains them (each block written over the previous one).
Bytes hkdf(const Bytes& salt, const Bytes& ikm, const Bytes& info, size_t size) {
    // hkdf does an extract step and then chains expand blocks, passing nullptr for the first
    // block's previous block and the counter i as one byte. For 42 bytes the loop runs twice (64
    // bytes) and resize trims to 42; for 82 it runs three times (96 bytes).
    uint8_t prk[32];
    hkdf_extract(as_hmac_key(salt).data(), ikm.data(), ikm.size(), prk);
    Bytes okm;
    uint8_t t[32];
    for (int i = 1; okm.size() < size; ++i) {
        hkdf_expand_block(prk, i == 1 ? nullptr : t, info.data(), info.size(), static_cast<uint8_t>(i), t);
        okm.insert(okm.end(), t, t + 32);
    }
    okm.resize(size);
    return okm;
}

TEST(Hkdf, Rfc5869) {
    const struct {
        Bytes ikm, salt, info;
        size_t len;
        const char* prk;
        const char* okm;
    } cases[] = {
        {Bytes(22, 0x0b), unhex("000102030405060708090a0b0c"), unhex("f0f1f2f3f4f5f6f7f8f9"), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f"
               "303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f"),
         unhex("606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f"
               "909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf"),
         unhex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
               "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"),
         82, "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600"
         "c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {Bytes(22, 0x0b), Bytes{}, Bytes{}, 42, "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    // Each case checks the PRK on its own before the whole OKM, so a failure shows whether extract
    // or expand is at fault.
    for (const auto& c : cases) {
        uint8_t prk[32];
        hkdf_extract(as_hmac_key(c.salt).data(), c.ikm.data(), c.ikm.size(), prk);
        EXPECT_EQ(hex(prk, 32), c.prk);
        EXPECT_EQ(hex(hkdf(c.salt, c.ikm, c.info, c.len)), c.okm);
    }
}

TEST(Hkdf, Wycheproof) {
    int checked = 0;
    ctest::for_each_case(ctest::vectors("hkdf_sha256.json"), [&](const auto&, const auto& t) {
        // The vector's size field is converted from a number to size_t to become the output length
        // passed to hkdf.
        const Bytes okm =
            hkdf(unhex(t["salt"].str), unhex(t["ikm"].str), unhex(t["info"].str), static_cast<size_t>(t["size"].num));
        EXPECT_EQ(hex(okm), t["okm"].str) << "tcId " << t["tcId"].num;
        ++checked;
    });
    // A missing or empty vector file would otherwise pass without checking anything.
    EXPECT_GT(checked, 0);
}

TEST(Sha256x2, DomainSeparatedHalves) {
    uint8_t out[64];
    sha256x2("", 0, out);
    // The expected halves differ from the plain SHA-256 digests of "" and "abc" checked in
    // Fips180Examples. So neither half is simply the message's own digest.
    EXPECT_EQ(hex(out, 64),
              "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"
              "4bf5122f344554c53bde2ebb8cd2b7e3d1600ad631c385a5d7cce23c7785459a");
    sha256x2("abc", 3, out);
    EXPECT_EQ(hex(out, 64),
              "609f6e36d2405585188d5cfd761f407c7cc46a7d3f314c88270469dde315fcd1"
              "1e18834c426d00e57788444cb3ccd62c771b420c095bb0c4e040a8c122c4570d");
}

}  // namespace
