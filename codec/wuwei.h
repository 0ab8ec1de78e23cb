// The Wu-Wei Fold26 codec: a byte delta and a run-length code (escape 0xFE)
// chained in one of five fixed strategies, chosen by a classifier whose
// entropy gate a resonance hint lowers by up to half a bit.
//
// Frame: byte 0 the strategy used (0 also after a fallback to raw), bytes
// 1-4 the source length (low 32 bits, little-endian), then the payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace codec {

inline constexpr size_t kFrameHeader = 5;
inline constexpr uint8_t kEscape = 0xFE;

inline constexpr std::array<const char*, 5> ww_strategy_labels = {
    "Non-Action      (raw)",        "Flowing River   (delta->rle x2)", "Repeated Waves  (rle->delta->rle)",
    "Gentle Stream   (delta->rle)", "Balanced Path   (delta->rle)",
};

struct ww_stats {
    float h;           // byte entropy, bits per byte
    float corr;        // share of adjacent pairs differing by at most 32
    float rep;         // share of adjacent pairs that are equal
    uint8_t strategy;  // the chosen strategy code
};

ww_stats ww_classify(const uint8_t* data, size_t n, float hint);

// Compresses n source bytes with `strategy` into `out` (capacity cap).
// Returns the frame size, or 0 when nothing usable was written.
size_t ww_compress(const uint8_t* src, size_t n, uint8_t* out, size_t cap, uint8_t strategy);

// Decodes a frame into `out` (capacity cap). Returns the decoded length, or
// 0 for any malformed frame; never reads or writes outside the buffers.
size_t ww_decompress(const uint8_t* frame, size_t size, uint8_t* out, size_t cap);

// The two transforms, exposed for tests. rle_encode and rle_decode return
// false when the destination cannot hold the result.
void delta_encode(const uint8_t* in, size_t n, uint8_t* out);
void delta_decode(const uint8_t* in, size_t n, uint8_t* out);
bool rle_encode(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& written);
bool rle_decode(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t& written);

}  // namespace codec
