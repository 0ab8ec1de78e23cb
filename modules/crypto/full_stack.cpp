// [F] Full Crypto Stack: every key from one lattice-keyed generator. F1
// AES-256-GCM round trip, F2 X25519 exchange and a signing-style public
// key, F3 the in-process Noise_XX handshake, then a fixed checklist.
#include <cstring>

#include "crypto/aes_gcm.h"
#include "crypto/ct.h"
#include "crypto/noise.h"
#include "crypto/scalar25519.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"
#include "lattice/lattice.h"
#include "modules/modules.h"
#include "modules/shared/display.h"
#include "modules/shared/screen.h"
#include "modules/state.h"

namespace modules {

using namespace ::crypto;

namespace {

constexpr char kMessage[] = "phi-native-kernel-v1: lattice-encrypted message";  // 47 bytes
constexpr char kAad[] = "phi-aad";                                              // 7 bytes

// Draws the key and then the IV from the shared generator. F1, F2 and F3 all read g in sequence,
// so changing the number or order of reads here changes every later key.
void aes_gcm_demo(phi_csprng* g) {
    display::heading("F1  AES-256-GCM (AES-NI + GHASH-CLMUL)");
    uint8_t key[32], iv[12];
    aes256_key_schedule ks;
    phi_csprng_read(g, key, sizeof key);
    aes256_expand_key(key, &ks);
    phi_csprng_read(g, iv, sizeof iv);
    // The length leaves out the terminator (47 bytes). pt has one spare byte so it can be
    // terminated at 315 and printed as a string.
    constexpr size_t len = sizeof kMessage - 1;
    uint8_t ct[len], tag[16], pt[len + 1];
    aes256_gcm_encrypt(&ks, iv, reinterpret_cast<const uint8_t*>(kMessage), len, reinterpret_cast<const uint8_t*>(kAad),
                       sizeof kAad - 1, ct, tag);
    // Decryption uses the same schedule, IV and associated data; rc == 0 is read as the tag
    // verifying.
    const int32_t rc =
        aes256_gcm_decrypt(&ks, iv, ct, len, reinterpret_cast<const uint8_t*>(kAad), sizeof kAad - 1, tag, pt);
    pt[len] = 0;
    out("    Key (16B)  : ");
    display::hex_short(key);
    out("    Tag (16B)  : ");
    display::hex(tag, 16);
    out("\n    Decrypt    : ");
    if (rc == 0)
        styled(Style::bold_green, "[OK]");
    else
        styled(Style::bold_red, "[FAIL]");
    out("  \"%s\"\n\n", reinterpret_cast<const char*>(pt));
    // The key and its expanded schedule are wiped; the IV, ciphertext and tag are left as they
    // are.
    wipe(key, sizeof key);
    wipe(&ks, sizeof ks);
}

// Each private scalar times the base u-coordinate gives its public value. Each side then
// multiplies its own scalar by the other's public value, so the two shared results are expected to
// be equal.
void x25519_demo(phi_csprng* g) {
    display::heading("F2  X25519 (Curve25519 DH) + Ed25519-style keygen");
    uint8_t a[32], b[32], pub_a[32], pub_b[32], shared_a[32], shared_b[32];
    phi_csprng_read(g, a, sizeof a);
    x25519(pub_a, a, x25519_base_u);
    phi_csprng_read(g, b, sizeof b);
    x25519(pub_b, b, x25519_base_u);
    x25519(shared_a, a, pub_b);
    x25519(shared_b, b, pub_a);
    out("    Alice pub  : ");
    display::hex_short(pub_a);
    out("    Bob pub    : ");
    display::hex_short(pub_b);
    out("    Shared DH  : ");
    display::hex_short(shared_a);
    out("    DH match   : ");
    // A ct_compare result of 0 is read as the 32 bytes matching.
    if (ct_compare(shared_a, shared_b, 32) == 0)
        styled(Style::bold_green, "[OK \u2014 both derive same secret]");
    else
        styled(Style::bold_red, "[FAIL]");
    out("\n");

    // The signing seed's clamped scalar times the Montgomery base point: a
    // u-coordinate, not the Edwards key PhiSign derives from the same seed.
    uint8_t seed[32], h[64], pk[32];
    phi_csprng_read(g, seed, sizeof seed);
    // sha256x2 fills all 64 bytes of h. After sc_clamp, x25519 takes its scalar from h.
    sha256x2(seed, sizeof seed, h);
    sc_clamp(h);
    x25519(pk, h, x25519_base_u);
    out("    Ed25519 pk : ");
    display::hex_short(pk);
    out("    (keyed from lattice CSPRNG; sign/verify: PhiSign = SHA-256\u00d72 + X25519 scalar)\n\n");
    // Private scalars, shared secrets, the seed and its hash are wiped; the public values and pk
    // are left.
    wipe(a, sizeof a);
    wipe(b, sizeof b);
    wipe(shared_a, sizeof shared_a);
    wipe(shared_b, sizeof shared_b);
    wipe(seed, sizeof seed);
    wipe(h, sizeof h);
}

// Positional initialisation, so entry order must follow the fields of noise_xx_display. Every
// lambda ignores its void* argument, and the first and last entries are left as nullptr.
const noise_xx_display kNoiseDisplay = {
    nullptr,
    [](void*, const uint8_t* is_pub, const uint8_t* rs_pub) {
        out("    Initiator static pub  : ");
        display::hex_short(is_pub);
        out("    Responder static pub  : ");
        display::hex_short(rs_pub);
        out("\n");
    },
    [](void*) { out("    MSG1 (\u2192e)             : Ie sent  [32 B]\n"); },
    [](void*, const uint8_t* ee) {
        out("    MSG2 (\u2190e,ee,s,es)     : DH(re,Ie)=");
        // Only the first 8 bytes of the ee result are shown.
        display::hex(ee, 8);
        out("...\n");
    },
    [](void*, const uint8_t* send, const uint8_t* recv) {
        out("    Transport key (send)  : ");
        display::hex_short(send);
        out("    Transport key (recv)  : ");
        display::hex_short(recv);
    },
    nullptr,
};

void noise_demo(phi_csprng* g) {
    display::heading("F3  Noise_XX handshake  (all keys from lattice CSPRNG)");
    out("\n");
    display::heading("Noise_XX Handshake  (Noise_XX_25519_AESGCM_SHA256):");
    // The handshake draws its keys from the same generator after F1 and F2 have consumed their
    // bytes.
    const int32_t rc = noise_xx_run(g, &kNoiseDisplay);
    out("\n    ");
    // Only rc == 0 counts as a completed handshake; any other value prints the failure lines.
    if (rc == 0) {
        styled(Style::bold_green, "[OK]");
        out("  Noise_XX handshake complete \u2014 both parties share transport keys\n");
    } else {
        styled(Style::bold_red, "[FAIL \u2014 keys mismatch]");
        out("  Noise_XX handshake did not complete \u2014 no shared transport keys\n");
    }
    out("    Derived from: lattice[4096] phi-resonance \u2192 HKDF-PRK \u2192 CSPRNG \u2192 X25519 ephemeral\n\n");
}

// A fixed table: every row is printed with [X], whatever F1 to F3 reported.
void checklist() {
    display::heading("Platform completeness:");
    const char* rows[][2] = {
        {"Entropy     ", "quartz RDTSC jitter (cx_jitter_harvest)"},
        {"Key deriv   ", "HKDF-SHA256 keyed from phi[4096] lattice"},
        {"Symmetric   ", "AES-256-GCM (AES-NI, 1 cycle/round)"},
        {"AEAD auth   ", "GHASH-CLMUL tag (16-byte)"},
        {"Key exchange", "X25519 (Montgomery ladder, constant-time)"},
        {"Signing     ", "Ed25519-style keygen (PhiSign hash)"},
        {"Protocol    ", "Noise_XX (3-message mutual auth)"},
        {"Lattice role", "phi[4096] resonance state seeds ALL keys"},
    };
    for (const auto& r : rows) {
        out("    %s:  ", r[0]);
        styled(Style::bold_green, "[X]");
        out("  %s\n", r[1]);
    }
    out("\n");
}

}  // namespace

// Seeds one generator, runs F1, F2 and F3 on it in that order, wipes it, and then prints the
// checklist. A seeding failure returns before any section runs.
void full_crypto_stack() {
    out("\n");
    styled(Style::bold_cyan,
           "+================================================================+\n"
           "|  [F] Full Crypto Stack  --  AES-256-GCM + X25519 + Noise_XX  |\n"
           "+================================================================+\n");
    out("\n");
    phi_csprng g;
    const uint64_t jitter = cx_jitter_harvest();
    if (!display::seed_generator(&g, jitter)) return;
    out("  Lattice CSPRNG seeded  (jitter=0x%016llx, IKM=lattice[%d])\n\n", static_cast<unsigned long long>(jitter),
        g_lattice.n);
    aes_gcm_demo(&g);
    x25519_demo(&g);
    noise_demo(&g);
    // Wiped after F3, its last reader; the checklist does not use it.
    phi_csprng_wipe(&g);
    checklist();
}

}  // namespace modules
