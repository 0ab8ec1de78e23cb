/*
 * Shows lattice-keyed signing on the twisted Edwards curve. It first checks that scalar 1 times
 * the base point encodes as expected and that this encoding decodes and re-encodes unchanged. Next
 * it fills a keypair's private half with 32 generator bytes and derives the public half. It then
 * signs and verifies a fixed boot record, and expects a damaged signature and a one-byte-longer
 * message to be rejected. Last, it compresses up to 1024 bytes of the lattice image and signs the
 * frame. The generator supplies only the seed and two hint bytes and is wiped after them; the
 * private half is zeroed after the seal.
 */
#include "modules/modules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/memory.h"
#include "codec/wuwei.h"
#include "crypto/csprng.h"
#include "crypto/edwards25519.h"
#include "crypto/phisign.h"
#include "lattice/lattice.h"
#include "modules/shared/display.h"
#include "modules/shared/screen.h"
#include "modules/state.h"

namespace modules {

using namespace ::crypto;

namespace {

constexpr char kBootRecord[] = "phi-kernel-v1.0: lattice-signed boot record";
// Same text as kBootRecord with a trailing '!', so it is one byte longer.
constexpr char kTampered[] = "phi-kernel-v1.0: lattice-signed boot record!";

using display::heading;

void hex16(const char* label, const uint8_t* bytes) {
    out("%s", label);
    display::hex_short(bytes);
}

void verdict(bool ok, const char* pass, const char* fail) {
    if (ok)
        styled(Style::bold_green, "%s", pass);
    else
        styled(Style::bold_red, "%s", fail);
}

}  // namespace

void phisign_module() {
    out("\n");
    styled(Style::bold_cyan,
           "+================================================================+\n"
           "|  [H] Ed25519 PhiSign  --  Lattice-Keyed Twisted Edwards Sign  |\n"
           "+================================================================+\n");
    out("\n");

    const uint64_t jitter = cx_jitter_harvest();
    phi_csprng rng{};
    if (!display::seed_generator(&rng, jitter)) return;
    out("  Lattice CSPRNG seeded  (jitter=0x%016llx)\n\n", static_cast<unsigned long long>(jitter));

    heading("H0  Sanity: 1*B == B");
    // Scalar 1 in little-endian form: the first byte is 1 and the other 31 are 0.
    const uint8_t one[32] = {1};
    ge_point p;
    ge_scalarmult_base(&p, one);
    uint8_t enc1[32], enc2[32];
    ge_encode(enc1, &p);
    out("    enc1[0]=%02x enc1[31]=%02x : ", enc1[0], enc1[31]);
    // Only the first and last bytes of the encoding are compared with fixed expected values.
    verdict(enc1[0] == 0x58 && enc1[31] == 0x66, "[OK]", "[FAIL \xe2\x80\x94 scalar mult broken]");
    out("\n\n");

    heading("H0b Decode round-trip");
    ge_point decoded;
    // The encoding is decoded and re-encoded into enc2. Success needs rc == 0 and byte-equal
    // encodings.
    const int32_t rc = ge_decode(&decoded, enc1);
    ge_encode(enc2, &decoded);
    out("    ge_decode rc=%d enc match: ", rc);
    verdict(rc == 0 && std::memcmp(enc1, enc2, 32) == 0, "[OK]", "[FAIL]");
    out("\n\n");

    heading("H1  PhiSign keygen  (a*B on twisted Edwards)");
    phisign_keypair kp{};
    // The first 32 bytes are the random seed; phisign_keygen fills the public half at bytes + 32,
    // which sign and verify read below.
    phi_csprng_read(&rng, kp.bytes, 32);
    phisign_keygen(&kp);
    hex16("    priv   : ", kp.bytes);
    hex16("    pub    : ", kp.bytes + 32);
    out("\n");

    heading("H2  Sign & Verify");
    // The terminator is left out, so 43 bytes are signed.
    const size_t msg_len = sizeof kBootRecord - 1;
    uint8_t sig[64];
    phisign_sign(sig, &kp, kBootRecord, msg_len);
    const int32_t v = phisign_verify(sig, kp.bytes + 32, kBootRecord, msg_len);
    out("    msg    : \"%s\"\n", kBootRecord);
    hex16("    sig R  : ", sig);
    hex16("    sig S  : ", sig + 32);
    out("    verify : ");
    verdict(v == 0, "[OK]", "[FAIL]");
    out("\n\n");

    heading("H3  Tamper detection");
    uint8_t bad[64];
    std::memcpy(bad, sig, 64);
    // Flipping every bit of byte 0 changes R, the first half of the signature.
    bad[0] ^= 0xFF;
    const int32_t t1 = phisign_verify(bad, kp.bytes + 32, kBootRecord, msg_len);
    const int32_t t2 = phisign_verify(sig, kp.bytes + 32, kTampered, sizeof kTampered - 1);
    out("    corrupt sig  : ");
    // Inverted sense: a nonzero verify result is the expected outcome here.
    verdict(t1 != 0, "[OK \xe2\x80\x94 rejected]", "[MISS]");
    out("  (expected FAIL)\n    corrupt msg  : ");
    verdict(t2 != 0, "[OK \xe2\x80\x94 rejected]", "[MISS]");
    out("  (expected FAIL)\n\n");

    heading("H4  Wu-Wei Seal  (ww_compress \xe2\x86\x92 PhiSign)");
    uint8_t hint_bytes[2];
    phi_csprng_read(&rng, hint_bytes, 2);
    // No later step draws random bytes, so the generator is wiped straight after the hint.
    phi_csprng_wipe(&rng);
    const float hint = static_cast<float>(hint_bytes[0] + 256 * hint_bytes[1]) / 65535.0f;
    // 8 bytes per live slot, capped at 128 slots. Examples: 4096 slots give 1024 bytes, 10 slots
    // give 80, and an empty lattice gives 0.
    const size_t n = 8 * static_cast<size_t>(std::min(g_lattice.n, 128));
    uint8_t section[8 * 128];
    for (size_t k = 0; k < n; ++k) section[k] = lattice::lattice_image_byte(g_lattice, k);
    // An empty section skips ww_classify and uses strategy index 3 directly.
    const uint8_t strategy = n > 0 ? codec::ww_classify(section, n, hint).strategy : 3;
    // Examples: n = 1024 gives 4160 bytes, and n = 0 still asks malloc for 64.
    const size_t cap = 4 * n + 64;
    base::MallocArray<uint8_t> frame(static_cast<uint8_t*>(std::malloc(cap)));
    if (!frame) {
        styled(Style::bold_red, "    [ERR] malloc\n");
        return;
    }
    const size_t f = codec::ww_compress(section, n, frame.get(), cap, strategy);
    // Without a frame the raw section is sealed.
    const uint8_t* sealed = f ? frame.get() : section;
    // A frame size of 0 seals the n raw bytes with ratio 1.00. Example: n = 1024 with f = 512
    // seals 512 bytes at 2.00x.
    const size_t m = f ? f : n;
    const float ratio = f ? static_cast<float>(n) / static_cast<float>(f) : 1.0f;
    uint8_t seal[64];
    phisign_sign(seal, &kp, sealed, m);
    const int32_t seal_ok = phisign_verify(seal, kp.bytes + 32, sealed, m);
    // The frame is released only after both sign and verify have read it. The private half is then
    // zeroed, and the public half stays.
    frame.reset();
    std::memset(kp.bytes, 0, 32);

    if (n > 0)
        out("    section  : lattice[0..%zu] (%zu bytes)\n", n - 1, n);
    else
        out("    section  : lattice[] (0 bytes)\n");
    out("    strategy : %s\n", codec::ww_strategy_labels[strategy]);
    out("    ww size  : %zu \xe2\x86\x92 %zu bytes  (%.2fx)\n", n, m, ratio);
    hex16("    seal sig : ", seal);
    out("    seal     : ");
    verdict(seal_ok == 0, "[OK]", "[FAIL]");
    out("\n\n");

    heading("Chain of trust:");
    out("    phi[4096] lattice \xe2\x86\x92 HKDF-PRK \xe2\x86\x92 PhiCSPRNG \xe2\x86\x92 priv scalar\n"
        "    priv \xe2\x86\x92 clamp \xe2\x86\x92 H(priv) \xe2\x86\x92 a scalar + prefix\n"
        "    pub  = a * B  (twisted Edwards basepoint mult)\n"
        "    sign = (R=r*B, S=(r+H(R||pub||msg)*a) mod l)\n"
        "    wu-wei: ww_compress(kernel_section) \xe2\x86\x92 phisign(compressed)\n"
        "    data guides its own codec path; lattice seals the result.\n\n");
}

}  // namespace modules
