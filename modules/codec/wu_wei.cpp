/*
 * Runs a compression demo on four 2048-byte inputs and checks that each one survives a round trip.
 * A generator is seeded from CPU jitter and the lattice. Two of its bytes become a hint in [0, 1],
 * and it then fills the random corpus. The other three corpora are the lattice image, a counting
 * sequence and a slowly stepping pattern. For each corpus, ww_classify picks a strategy,
 * ww_compress writes one shared frame buffer, and round_trip decodes into one shared output
 * buffer. A row of statistics, ratio and verdict is printed per corpus.
 */
#include "modules/modules.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/memory.h"
#include "codec/wuwei.h"
#include "crypto/csprng.h"
#include "lattice/lattice.h"
#include "modules/shared/display.h"
#include "modules/shared/screen.h"
#include "modules/state.h"

namespace modules {

using namespace ::codec;

namespace {

constexpr size_t kCorpus = 2048;
constexpr size_t kFrameCap = 4 * kCorpus + 64;  // 8256
// Twice the corpus size; round_trip rejects any frame whose stored length exceeds it before
// decoding into the 4096-byte buffer.
constexpr size_t kDecodeCap = 4096;

constexpr const char* kCorpusLabels[4] = {
    "Lattice snapshot (smooth DBL)",
    "Sequential 0..255 (correlated)",
    "Repeated pattern  (repetitive)",
    "CSPRNG output     (high-entropy)",
};

using Buffer = base::MallocArray<uint8_t>;

// Byte k of the memory image of the live slots (little-endian doubles),
// repeated when fewer than 256 slots are live; zeros for an empty lattice.
uint8_t corpus0_byte(size_t k) {
    // Worked example: with 100 live slots the image is 800 bytes, so byte 1000 of the corpus reads
    // image byte 200.
    const int n = g_lattice.n;
    return n > 0 ? lattice::lattice_image_byte(g_lattice, k % (8 * static_cast<size_t>(n))) : 0;
}

// True only when all of these hold: the frame is at least kFrameHeader bytes, its stored length is
// within kDecodeCap, decoding yields exactly kCorpus bytes, and those bytes equal the input.
bool round_trip(const uint8_t* corpus, const uint8_t* frame, size_t frame_size, uint8_t* decoded) {
    if (frame_size < kFrameHeader) return false;
    // The 32-bit little-endian length at offset 1 is checked first, so an oversized claim never
    // reaches ww_decompress.
    const uint32_t stored = base::load_le32(frame + 1);
    if (stored > kDecodeCap) return false;
    return ww_decompress(frame, frame_size, decoded, kDecodeCap) == kCorpus &&
           std::memcmp(decoded, corpus, kCorpus) == 0;
}

}  // namespace

void wu_wei_codec() {
    styled(Style::bold_cyan,
           "\n+================================================================+\n"
           "|  [G] Wu-Wei Fold26 Codec  --  Lattice-Adaptive Compression    |\n"
           "+================================================================+\n");
    out("\n");

    const uint64_t jitter = crypto::cx_jitter_harvest();
    crypto::phi_csprng rng{};
    // A seeding failure returns before any buffer is allocated.
    if (!display::seed_generator(&rng, jitter)) return;
    uint8_t hint_bytes[2];
    crypto::phi_csprng_read(&rng, hint_bytes, 2);
    // The two bytes form a little-endian 16-bit value over 65535. Example: bytes 0x00, 0x80 give
    // 32768/65535, about 0.5000, so the printed threshold drop is 0.250.
    const float hint = static_cast<float>(hint_bytes[0] + 256 * hint_bytes[1]) / 65535.0f;
    out("  Lattice CSPRNG seeded  (jitter=0x%016llx)\n", static_cast<unsigned long long>(jitter));
    out("  Resonance hint         : %.4f  (lowers non-action threshold by %.3f bits)\n\n", hint, 0.5f * hint);

    Buffer corpus[4], frame, decoded;
    for (Buffer& c : corpus) c.reset(static_cast<uint8_t*>(std::malloc(kCorpus)));
    frame.reset(static_cast<uint8_t*>(std::malloc(kFrameCap)));
    decoded.reset(static_cast<uint8_t*>(std::malloc(kDecodeCap)));
    // The generator is already seeded here, so it is wiped before returning on a failed
    // allocation.
    if (!corpus[0] || !corpus[1] || !corpus[2] || !corpus[3] || !frame || !decoded) {
        styled(Style::bold_red, "  [ERR] malloc failed\n");
        crypto::phi_csprng_wipe(&rng);
        return;
    }
    for (size_t k = 0; k < kCorpus; ++k) {
        corpus[0][k] = corpus0_byte(k);
        corpus[1][k] = static_cast<uint8_t>(k % 256);
        // Each value repeats for eight bytes: k = 0..7 gives 0, k = 8..15 gives 1, k = 255 gives
        // 31, and the pattern restarts at k = 256.
        corpus[2][k] = static_cast<uint8_t>((k % 256) / 8);
    }
    crypto::phi_csprng_read(&rng, corpus[3].get(), kCorpus);
    // No later step reads the generator, so it is wiped as soon as the random corpus is filled.
    crypto::phi_csprng_wipe(&rng);

    out("  %-33s  %6s  %5s  %5s  %-33s  %6s  %s\n", "Corpus", "H-bits", "Corr", "Rep", "Strategy", "Ratio", "RT");
    out("  %s\n", std::string(90, '-').c_str());
    for (int c = 0; c < 4; ++c) {
        const ww_stats st = ww_classify(corpus[c].get(), kCorpus, hint);
        const size_t size = ww_compress(corpus[c].get(), kCorpus, frame.get(), kFrameCap, st.strategy);
        const bool ok = round_trip(corpus[c].get(), frame.get(), size, decoded.get());
        // Example: a 512-byte frame gives 4.00x. A size of 0 prints 0.00x instead of dividing by
        // zero.
        const float ratio = size ? static_cast<float>(kCorpus) / static_cast<float>(size) : 0.0f;
        out("  %-33s  %6.2f  %5.3f  %5.3f  %-33s  %5.2fx  ", kCorpusLabels[c], st.h, st.corr, st.rep,
            ww_strategy_labels[st.strategy], ratio);
        if (ok)
            styled(Style::bold_green, "[OK]");
        else
            styled(Style::bold_red, "[FAIL]");
        out("\n");
    }

    out("\n  ");
    styled(Style::bold, "Kernel codec role:");
    out("\n"
        "    Kernel image sections  -> wu-wei fold -> Noise_XX AEAD encrypt\n"
        "    Entropy pool snapshots -> phi-CSPRNG state -> wu-wei fold -> sealed\n"
        "    Noise_XX payloads      -> ww_compress -> AES-256-GCM (module [F])\n"
        "    Log streams            -> streaming fold26 64KB chunks, O(1) mem\n\n");
    out("  ");
    styled(Style::bold, "Lattice-first wu-wei:");
    out("\n"
        "    phi[4096] resonance hint biases the entropy gate threshold\n"
        "    Data nature guides transform; lattice biases the decision.\n"
        "    Non-action when entropy is maximal -- wu-wei: do not force.\n\n");
}

}  // namespace modules
