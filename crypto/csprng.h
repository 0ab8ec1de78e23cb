// Time-stamp jitter harvest and PhiCSPRNG: HKDF-Extract over the lattice
// under a salt of jitter and system random bytes, then the HKDF-Expand
// stream under the info string "phi-native-csprng-v1".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace crypto {

// 64 back-to-back time-stamp readings, their 63 differences folded into one
// word.
uint64_t cx_jitter_harvest();
// The fold alone, over 64 stored readings.
uint64_t jitter_fold(const uint64_t t[64]);

struct phi_csprng {
    uint8_t prk[32];
    uint8_t block[32];  // T(counter)
    int32_t pos;        // next unread byte of block; 32 = used up
    uint8_t counter;    // index of the block last produced
    bool keyed;         // false when seeding failed: reads give nothing
};

inline constexpr char kCsprngInfo[] = "phi-native-csprng-v1";
inline constexpr int kCsprngMaxBlocks = 255;

// Keys the instance from the lattice's memory image as it is now (8 bytes a
// live slot, little-endian), the jitter word and 32 bytes of the system
// random source. Returns 0, or -1 when the system source failed: then the
// instance stays unkeyed and no key may be drawn from it.
[[nodiscard]] int32_t phi_csprng_init(phi_csprng* g, uint64_t jitter, std::span<const uint8_t> lattice_image);

// The next `count` bytes of the stream. Returns 0, or -1 when the instance
// is unkeyed or the stream would pass its 255th block; the bytes that could
// not be produced are zero.
int32_t phi_csprng_read(phi_csprng* g, uint8_t* out, size_t count);

// Clears the instance's key and block.
void phi_csprng_wipe(phi_csprng* g);

}  // namespace crypto
