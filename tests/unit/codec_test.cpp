/*
 * Tests the codec's escape-based RLE stage, its entropy classifier and the framed
 * ww_compress/ww_decompress pair. Checks use fixed token lists, quoted sizes and statistics, round
 * trips over many generated inputs, and malformed frames that must decode to nothing. As the
 * quoted bytes show, a frame starts with a 5-byte header: the strategy byte, then the input length
 * in four little-endian bytes, so 2048 reads 00 08 00 00. Both codec calls return a length where 0
 * means failure, and the helpers resize their buffers to it.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/wuwei.h"

using namespace codec;

namespace {

using Bytes = std::vector<uint8_t>;

// Allows 3 bytes per input byte plus 8, because a lone 0xFE alone becomes a three-byte token.
Bytes rle(const Bytes& in) {
    Bytes out(3 * in.size() + 8);
    size_t n = 0;
    EXPECT_TRUE(rle_encode(in.data(), in.size(), out.data(), out.size(), n));
    out.resize(n);
    return out;
}

// A `cap` of 0 means a generous 4n + 64. A rejected input yields an empty frame.
Bytes compress(const Bytes& src, uint8_t strategy, size_t cap = 0) {
    Bytes frame(cap ? cap : 4 * src.size() + 64);
    const size_t n = ww_compress(src.data(), src.size(), frame.data(), frame.size(), strategy);
    frame.resize(n);
    return frame;
}

Bytes decompress(const Bytes& frame, size_t cap = 4096) {
    Bytes out(cap);
    out.resize(ww_decompress(frame.data(), frame.size(), out.data(), out.size()));
    return out;
}

// Every byte value appears 8 times, so the entropy is exactly 8 bits.
Bytes sequential() {
    Bytes b(2048);
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>(k % 256);
    return b;
}
// Runs of 8 equal bytes over the values 0 to 31, giving an entropy of 5 bits with 7 of every 8
// neighbouring pairs equal.
Bytes stairs() {
    Bytes b(2048);
    for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>((k % 256) / 8);
    return b;
}
Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

// Each input must encode to exactly the listed tokens and decode back to itself. Runs of three or
// more, and any 0xFE, become escape, byte, count with the count capped at 255, so 300 nines split
// into 255 and 45.
TEST(Rle, Tokens) {
    struct Case {
        Bytes in, out;
    };
    const Case cases[] = {
        {{7, 7}, {7, 7}},           // a pair stays two literals
        {{7, 7, 7}, {0xFE, 7, 3}},  // three make a run token
        {{0xFE}, {0xFE, 0xFE, 1}},  // the escape byte is never a literal
        {{0xFE, 0xFE}, {0xFE, 0xFE, 2}},
        {{1, 2, 2, 3}, {1, 2, 2, 3}},
        {Bytes(300, 9), {0xFE, 9, 255, 0xFE, 9, 45}},
        {Bytes(255, 0xFE), {0xFE, 0xFE, 255}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rle(c.in), c.out);
        Bytes back(4096);
        size_t n = 0;
        ASSERT_TRUE(rle_decode(c.out.data(), c.out.size(), back.data(), back.size(), n));
        back.resize(n);
        EXPECT_EQ(back, c.in);
    }
}

TEST(Rle, DecodeEdges) {
    struct Case {
        Bytes in, out;
    };
    // An escape without two bytes after it is copied literally rather than rejected.
    const Case cases[] = {
        {{1, 0xFE}, {1, 0xFE}},  // escape in the last position: a literal
        {{0xFE, 5}, {0xFE, 5}},  // in the second-to-last: a literal too
        {{0xFE, 5, 0}, {}},      // a run of zero copies adds nothing
    };
    for (const Case& c : cases) {
        Bytes back(16);
        size_t n = 0;
        ASSERT_TRUE(rle_decode(c.in.data(), c.in.size(), back.data(), back.size(), n));
        back.resize(n);
        EXPECT_EQ(back, c.out);
    }
    // Decoding a run of 5 into 4 bytes fails. Encoding fails too, because the leading 0xFE alone
    // needs 3 bytes and the output holds only 2.
    Bytes small(4);
    size_t n = 0;
    const Bytes run = {0xFE, 1, 5};
    EXPECT_FALSE(rle_decode(run.data(), run.size(), small.data(), small.size(), n));
    EXPECT_FALSE(rle_encode(run.data(), run.size(), small.data(), 2, n));
}

TEST(Classifier, QuotedCorpora) {
    const ww_stats seq = ww_classify(sequential().data(), 2048, 1.0f);
    EXPECT_EQ(seq.h, 8.0f);
    EXPECT_NEAR(seq.corr, 0.997f, 0.0005f);
    EXPECT_EQ(seq.rep, 0.0f);
    EXPECT_EQ(seq.strategy, 0);
    for (float hint : {0.0f, 0.5f, 1.0f}) {
        const ww_stats st = ww_classify(stairs().data(), 2048, hint);
        EXPECT_EQ(st.h, 5.0f);
        EXPECT_EQ(st.corr, 1.0f);
        EXPECT_NEAR(st.rep, 0.875f, 0.0005f);  // 1792 of 2047 pairs
        EXPECT_EQ(st.strategy, 1);
        EXPECT_EQ(ww_classify(sequential().data(), 2048, hint).strategy, 0);
    }
    const Bytes zeros(2048, 0);
    const ww_stats z = ww_classify(zeros.data(), 2048, 0.3f);
    EXPECT_EQ(z.h, 0.0f);
    // Checks that zero entropy is +0 rather than -0.
    EXPECT_FALSE(std::signbit(z.h));
    EXPECT_EQ(z.strategy, 1);
    // The gate: entropy 7.25 is raw only once the hint lowers the threshold.
    Bytes mixed;
    // 97 is odd, so the 152 products modulo 256 are all distinct, giving an entropy of log2(152),
    // about 7.25 bits.
    for (int v = 0; v < 152; ++v) mixed.push_back(static_cast<uint8_t>(v * 97));
    const float h = ww_classify(mixed.data(), mixed.size(), 0).h;
    EXPECT_GT(h, 7.0f);
    EXPECT_LT(h, 7.5f);
    EXPECT_NE(ww_classify(mixed.data(), mixed.size(), 0.0f).strategy, 0);
    EXPECT_EQ(ww_classify(mixed.data(), mixed.size(), 1.0f).strategy, 0);
}

TEST(Compress, QuotedFrames) {
    const Bytes seq = compress(sequential(), 0);
    // Raw strategy 0 gives the 5-byte header plus the 2048 input bytes.
    EXPECT_EQ(seq.size(), 2053u);
    EXPECT_EQ(seq[0], 0);
    EXPECT_EQ(compress(stairs(), 1).size(), 1030u);
    const Bytes z = compress(Bytes(2048, 0), 1);
    EXPECT_EQ(z.size(), 34u);
    EXPECT_EQ(Bytes(z.begin(), z.begin() + 5), (Bytes{1, 0x00, 0x08, 0, 0}));
    EXPECT_EQ(decompress(z), Bytes(2048, 0));

    // A payload that does not fit falls back to raw, byte 0 = 0.
    const Bytes rnd = random_bytes(2048, 7);
    // Random bytes end up stored raw and need 2053 bytes, so a capacity of 2052 yields nothing.
    EXPECT_TRUE(compress(rnd, 3, 2052).empty());
    const Bytes raw = compress(rnd, 3, 2053);
    ASSERT_EQ(raw.size(), 2053u);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(decompress(raw), rnd);

    Bytes out(16);
    // Returns 0 for empty input, for an output too small for a header plus 4 raw bytes, and for
    // strategy 5.
    EXPECT_EQ(ww_compress(rnd.data(), 0, out.data(), out.size(), 1), 0u);
    EXPECT_EQ(ww_compress(rnd.data(), 4, out.data(), 4, 0), 0u);
    EXPECT_EQ(ww_compress(rnd.data(), 4, out.data(), out.size(), 5), 0u);
}

TEST(Compress, EveryStrategyRoundTrips) {
    // Fixed seeds make every generated input the same on each run.
    std::mt19937 rng(2026);
    std::vector<Bytes> inputs;
    for (size_t n : {1u, 2u, 3u, 17u, 255u, 256u, 1000u, 2048u, 4096u}) {
        inputs.push_back(random_bytes(n, static_cast<uint32_t>(n)));
        Bytes runs, ramp(n), fe(n);
        while (runs.size() < n)
            runs.insert(runs.end(), 1 + rng() % 600, static_cast<uint8_t>(rng() % 4 ? rng() : 0xFE));
        runs.resize(n);
        for (size_t i = 0; i < n; ++i) {
            ramp[i] = static_cast<uint8_t>(i * 3 + i / 7);
            // About two bytes in three are 0xFE, and the rest are its neighbours 0xFF and 0xFD.
            fe[i] = rng() % 3 ? 0xFE : static_cast<uint8_t>(rng() % 2 ? 0xFF : 0xFD);
        }
        inputs.push_back(runs);
        inputs.push_back(ramp);
        inputs.push_back(fe);
    }
    for (int extra = 0; extra < 200; ++extra) {
        const size_t n = 1 + rng() % 3000;
        Bytes b(n);
        uint8_t v = static_cast<uint8_t>(rng());
        for (auto& x : b) {
            // A slowly drifting value that one time in five steps by 0 to 8 or by 0xFE, which is
            // -2 modulo 256.
            if (rng() % 5 == 0) v = static_cast<uint8_t>(v + (rng() % 3 == 0 ? 0xFE : rng() % 9));
            x = v;
        }
        inputs.push_back(b);
    }
    for (const Bytes& in : inputs)
        for (uint8_t s = 0; s <= 4; ++s) {
            const Bytes frame = compress(in, s);
            ASSERT_FALSE(frame.empty());
            ASSERT_EQ(decompress(frame), in) << "strategy " << int(s) << " n " << in.size();
        }
}

TEST(Decompress, RejectsMalformedFrames) {
    const Bytes good = compress(stairs(), 1);
    auto with = [&](size_t at, uint8_t v) {
        Bytes f = good;
        f[at] = v;
        return f;
    };
    struct Case {
        const char* name;
        Bytes frame;
        size_t cap;
    };
    const Case cases[] = {
        {"empty", {}, 4096},
        {"shorter than the header", {1, 0, 8, 0}, 4096},
        {"length above the output capacity", with(2, 0x11), 4096},
        {"length above a small capacity", good, 2047},
        {"strategy 5", with(0, 5), 4096},
        {"strategy 255", with(0, 255), 4096},
        {"no payload", {1, 0, 8, 0, 0}, 4096},
        {"raw payload longer than the capacity",
         [] {
             // A raw header declaring 4 bytes, followed by 9 payload bytes and a capacity of 8.
             Bytes f{0, 4, 0, 0, 0};
             f.resize(5 + 9, 1);
             return f;
         }(),
         8},
        {"runs that expand past the scratch", {3, 1, 0, 0, 0, 0xFE, 9, 255, 0xFE, 9, 255, 0xFE, 9, 255}, 4096},
        {"runs that expand past the output", {3, 8, 0, 0, 0, 0xFE, 9, 200}, 100},
        {"strategy 2 second stage past the output", {2, 2, 0, 0, 0, 0xFE, 0xFE, 3, 1, 255}, 100},
    };
    for (const Case& c : cases) {
        Bytes out(c.cap);
        EXPECT_EQ(ww_decompress(c.frame.data(), c.frame.size(), out.data(), out.size()), 0u) << c.name;
    }
}

#include "lattice/lattice.h"

// The seal section (the first 1024 bytes of the slot image) of a lattice
// right after the phi-Weyl fill: about 7.10 bits, smoothness 0.20,
// repetition 0.01; Balanced Path below a hint of about 0.81, raw above.
TEST(Classifier, SealSectionOfAFreshFill) {
    // Fills every slot and then takes the first 1024 bytes of the image, which are the first 128
    // doubles.
    lattice::Lattice L{};
    lattice::lattice_fill(L, lattice::kMaxSlots);
    const auto image = lattice::lattice_image(L);
    const Bytes section(image.begin(), image.begin() + 1024);

    const ww_stats low = ww_classify(section.data(), section.size(), 0.80f);
    EXPECT_NEAR(low.h, 7.10f, 0.005f);
    EXPECT_NEAR(low.corr, 0.20f, 0.005f);
    EXPECT_NEAR(low.rep, 0.01f, 0.005f);
    EXPECT_EQ(low.strategy, 4);
    // Raw would be 5 + 1024 = 1029 bytes, so strategy 4 saves one byte.
    EXPECT_EQ(compress(section, low.strategy).size(), 1028u);
    const ww_stats high = ww_classify(section.data(), section.size(), 0.82f);
    EXPECT_EQ(high.strategy, 0);
    EXPECT_EQ(compress(section, high.strategy).size(), 1029u);
}

TEST(LatticeImage, LittleEndianBytesOfTheSlots) {
    lattice::Lattice L{};
    // Each slot is 8 bytes in little-endian order, so the sign and exponent bytes come last: 0xF0
    // and 0x3F for slot 0, and 0x04 and 0xC0 for slot 1 at bytes 14 and 15.
    L.slots[0] = 1.0;   // 0x3FF0000000000000
    L.slots[1] = -2.5;  // 0xC004000000000000
    EXPECT_EQ(lattice::lattice_image_byte(L, 0), 0x00);
    EXPECT_EQ(lattice::lattice_image_byte(L, 6), 0xF0);
    EXPECT_EQ(lattice::lattice_image_byte(L, 7), 0x3F);
    EXPECT_EQ(lattice::lattice_image_byte(L, 14), 0x04);
    EXPECT_EQ(lattice::lattice_image_byte(L, 15), 0xC0);
    EXPECT_EQ(lattice::lattice_image(L).size(), 8u * 4096);
    EXPECT_EQ(lattice::lattice_image(L)[15], 0xC0);
    // The image covers only the `n` live slots at 8 bytes each. A value-initialised Lattice covers
    // all 4096.
    L.n = 1;
    EXPECT_EQ(lattice::lattice_image(L).size(), 8u);
    L.n = 0;
    EXPECT_TRUE(lattice::lattice_image(L).empty());
}
