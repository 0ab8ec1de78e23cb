/*
 * Seeds a byte stream from jitter, system random bytes and a caller-given image, then hands it out
 * block by block. phi_csprng_init must succeed first: it fills prk and sets keyed, and
 * phi_csprng_read refills the 32-byte block from prk whenever pos reaches 32.
 */
#include "crypto/csprng.h"

#include <bit>
#include <cstring>

#include "crypto/ct.h"
#include "crypto/sha256.h"
#include "hardware/cpu.h"
#include "platform/platform.h"

namespace crypto {

uint64_t jitter_fold(const uint64_t t[64]) {
    uint64_t s = 0;
    for (int i = 1; i < 64; ++i) {
        const uint64_t d = t[i] - t[i - 1];
        // The rotation stays in 1..63 and is never 0: i = 1 gives 8, and i = 9 gives 1.
        const int r = (7 * i) % 63 + 1;
        s ^= t[i] ^ std::rotl(d, r);
    }
    return s;
}

uint64_t cx_jitter_harvest() {
    uint64_t t[64];
    hardware::tsc_read_burst(t, 64);
    return jitter_fold(t);
}

int32_t phi_csprng_init(phi_csprng* g, uint64_t jitter, std::span<const uint8_t> lattice_image) {
    std::memset(g, 0, sizeof *g);
    // 32 marks the block as used up, so the first read expands T(1); a failed seed leaves keyed
    // false from the memset.
    g->pos = 32;
    uint8_t r[32];
    if (!platform::os_random(r, sizeof r)) {
        wipe(r, sizeof r);
        return -1;
    }
    uint64_t v = jitter;
    for (int i = 0; i < 8; ++i) v ^= uint64_t{r[i]} << (8 * i);
    uint8_t salt[32];
    for (int i = 0; i < 8; ++i) salt[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    std::memcpy(salt + 8, r + 8, 24);

    hkdf_extract(salt, lattice_image.data(), lattice_image.size(), g->prk);
    g->keyed = true;
    wipe(r, sizeof r);
    wipe(salt, sizeof salt);
    return 0;
}

int32_t phi_csprng_read(phi_csprng* g, uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (g->pos >= 32) {
            if (!g->keyed || g->counter >= kCsprngMaxBlocks) {
                std::memset(out + i, 0, count - i);
                return -1;
            }
            // T(1) has no previous block, and the one-byte HKDF counter is counter + 1, which is
            // why counter stops at 255.
            hkdf_expand_block(g->prk, g->counter == 0 ? nullptr : g->block, kCsprngInfo, sizeof kCsprngInfo - 1,
                              static_cast<uint8_t>(g->counter + 1), g->block);
            ++g->counter;
            g->pos = 0;
        }
        out[i] = g->block[g->pos++];
    }
    return 0;
}

void phi_csprng_wipe(phi_csprng* g) { wipe(g, sizeof *g); }

}  // namespace crypto
