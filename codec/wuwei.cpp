/*
 * Provides a byte codec built from two reversible transforms, a wrapping byte delta and an
 * escape-based run-length code, plus a classifier that picks which chain of them to apply.
 * ww_compress writes a five-byte header, runs the chosen chain through two heap scratch buffers
 * and puts the last stage's output in the frame's payload. ww_decompress reads the header and
 * undoes the same chain in reverse, again through scratch buffers, checking each stage against its
 * destination's capacity.
 */
#include "codec/wuwei.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/bytes.h"
#include "base/memory.h"

namespace codec {

namespace {

using Scratch = base::MallocArray<uint8_t>;

// Wraps a malloc block in the MallocArray owner; every caller tests the result for null before
// using it.
Scratch scratch(size_t size) { return Scratch(static_cast<uint8_t*>(std::malloc(size))); }

}  // namespace

// Each output byte is the difference from the previous input byte modulo 256, and the first byte
// is kept as it is: 10 12 11 becomes 10 02 FF.
void delta_encode(const uint8_t* in, size_t n, uint8_t* out) {
    uint8_t prev = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = in[i];  // read before writing: in and out may be the same
        out[i] = i == 0 ? x : static_cast<uint8_t>(x - prev);
        prev = x;
    }
}

// A running sum modulo 256 undoes delta_encode: 10 02 FF gives 10, 12, 11.
void delta_decode(const uint8_t* in, size_t n, uint8_t* out) {
    uint8_t acc = 0;
    for (size_t i = 0; i < n; ++i) {
        acc = i == 0 ? in[0] : static_cast<uint8_t>(acc + in[i]);
        out[i] = acc;
    }
}

// Runs of three or more equal bytes, and every 0xFE byte whatever its run, become the triple
// escape, value, count; other bytes are copied. Three 0xAA then 0x07 give FE AA 03 07, and a lone
// 0xFE gives FE FE 01, so no literal 0xFE reaches the output and the decoder can read each escape
// as a triple.
bool rle_encode(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& written) {
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        const uint8_t v = in[i];
        size_t j = 1;
        while (i + j < n && in[i + j] == v && j <= 254) ++j;
        if (j > 2 || v == kEscape) {
            // o never exceeds cap, so cap - o cannot wrap; on failure written is left untouched.
            if (cap - o < 3) return false;
            out[o++] = kEscape;
            out[o++] = v;
            out[o++] = static_cast<uint8_t>(j);
            i += j;
        } else {
            if (cap - o < 1) return false;
            out[o++] = v;
            ++i;
        }
    }
    written = o;
    return true;
}

// An escape with two bytes after it expands to count copies of the value. An escape too close to
// the end is copied as a literal, which rle_encode never produces.
bool rle_decode(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& written) {
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        if (in[i] == kEscape && i + 2 < n) {
            const size_t count = in[i + 2];
            // Checked before the memset, so a count larger than the space left fails instead of
            // writing past cap.
            if (cap - o < count) return false;
            std::memset(out + o, in[i + 1], count);
            o += count;
            i += 3;
        } else {
            if (cap - o < 1) return false;
            out[o++] = in[i++];
        }
    }
    written = o;
    return true;
}

// Gathers a byte histogram and adjacent-pair statistics in one pass, then tries fixed gates in
// order. For 100 110 110 with hint 0: h is about 0.92 bits, corr is 1 and rep is 0.5; h is under
// the 7.5 gate and corr reaches 0.7, so strategy 1 is chosen.
ww_stats ww_classify(const uint8_t* data, size_t n, float hint) {
    ww_stats s{0.0f, 0.0f, 0.0f, 0};
    size_t count[256] = {};
    size_t smooth = 0, same = 0;
    for (size_t i = 0; i < n; ++i) {
        ++count[data[i]];
        if (i > 0) {
            const int d = static_cast<int>(data[i]) - static_cast<int>(data[i - 1]);
            smooth += (d < 0 ? -d : d) <= 32;
            same += d == 0;
        }
    }
    // Shannon entropy over the nonzero counts; empty input leaves h at 0 because every count is
    // zero.
    for (size_t c : count) {
        if (!c) continue;
        const float p = static_cast<float>(c) / static_cast<float>(n);
        s.h = s.h - p * std::log2(p);
    }
    // With fewer than two bytes there are no pairs, and corr and rep stay 0.
    if (n >= 2) {
        s.corr = static_cast<float>(smooth) / static_cast<float>(n - 1);
        s.rep = static_cast<float>(same) / static_cast<float>(n - 1);
    }
    // A hint of 1 lowers the raw gate from 7.5 to 7.0 bits per byte.
    const float threshold = 7.5f - 0.5f * hint;
    if (s.h >= threshold)
        s.strategy = 0;
    else if (s.corr >= 0.7f)
        s.strategy = 1;
    else if (s.rep >= 0.6f)
        s.strategy = 2;
    else if (s.corr >= 0.4f || s.h <= 4.5f)
        s.strategy = 3;
    else
        s.strategy = 4;
    return s;
}

size_t ww_compress(const uint8_t* src, size_t n, uint8_t* out, size_t cap, uint8_t strategy) {
    if (cap < kFrameHeader || n == 0 || strategy > 4) return 0;
    out[0] = strategy;
    const uint32_t n32 = static_cast<uint32_t>(n);
    base::store_le32(out + 1, n32);
    // Keeps 3n + 64 from overflowing size_t. If this returns 0, the header has already been
    // written to out.
    if (n > (SIZE_MAX - 64) / 3) return 0;
    const size_t room = 3 * n + 64;
    Scratch a = scratch(room), b = scratch(room);
    if (!a || !b) return 0;
    uint8_t* payload = out + kFrameHeader;
    const size_t pcap = cap - kFrameHeader;

    // Stores the source unchanged and rewrites the strategy byte to 0, so the decoder sees a raw
    // frame whatever strategy was asked for; returns 0 when even the raw bytes do not fit.
    auto raw = [&]() -> size_t {
        if (n > pcap) return 0;
        std::memcpy(payload, src, n);
        out[0] = 0;
        return n + kFrameHeader;
    };
    if (strategy == 0) return raw();

    // Intermediate results go to the scratch buffers (an RLE of m bytes is
    // at most 3m bytes); the last RLE writes into the payload. A payload
    // that does not fit falls back to raw.
    size_t len = n, written = 0;
    bool ok = true;
    switch (strategy) {
    case 1:
        delta_encode(src, n, a.get());
        // The return is not checked because the scratch buffers are large enough; len becomes the
        // size of the RLE output.
        rle_encode(a.get(), n, b.get(), room, len);
        // Runs the delta in place over b, which works because delta_encode reads each byte before
        // writing it.
        delta_encode(b.get(), len, b.get());
        ok = rle_encode(b.get(), len, payload, pcap, written);
        break;
    case 2:
        rle_encode(src, n, a.get(), room, len);
        delta_encode(a.get(), len, a.get());
        ok = rle_encode(a.get(), len, payload, pcap, written);
        break;
    default:  // 3 and 4: the same chain under two labels
        delta_encode(src, n, a.get());
        ok = rle_encode(a.get(), n, payload, pcap, written);
        break;
    }
    return ok ? written + kFrameHeader : raw();
}

// Undoes each chain in reverse order: RLE decode, then delta decode, then for strategies 1 and 2 a
// second RLE decode. Every stage is bounded by its destination's capacity.
size_t ww_decompress(const uint8_t* frame, size_t size, uint8_t* out, size_t cap) {
    if (size < kFrameHeader) return 0;
    const size_t l = base::load_le32(frame + 1);
    if (l > cap) return 0;
    const uint8_t strategy = frame[0];
    if (strategy > 4) return 0;
    // The scratch size comes from the declared length; an RLE stage that would exceed it makes
    // rle_decode fail, and the frame is rejected.
    const size_t room = 4 * l + 64;
    Scratch a = scratch(room), b = scratch(room);
    if (!a || !b) return 0;
    const uint8_t* payload = frame + kFrameHeader;
    const size_t plen = size - kFrameHeader;

    size_t la = 0, lo = 0;
    switch (strategy) {
    case 0:
        if (plen > cap) return 0;
        std::memcpy(out, payload, plen);
        return plen;
    case 1:
        if (!rle_decode(payload, plen, a.get(), room, la) || la == 0) return 0;
        delta_decode(a.get(), la, b.get());
        // la serves as both the input length and the output count; the input length is passed by
        // value, before the call writes the new count.
        if (!rle_decode(b.get(), la, a.get(), room, la) || la == 0 || la > cap) return 0;
        delta_decode(a.get(), la, out);
        return la;
    case 2:
        if (!rle_decode(payload, plen, a.get(), room, la) || la == 0) return 0;
        delta_decode(a.get(), la, b.get());
        if (!rle_decode(b.get(), la, out, cap, lo)) return 0;
        return lo;
    default:
        if (!rle_decode(payload, plen, a.get(), room, la) || la == 0 || la > cap) return 0;
        delta_decode(a.get(), la, out);
        return la;
    }
}

}  // namespace codec
