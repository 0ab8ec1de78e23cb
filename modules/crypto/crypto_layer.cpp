// [E] Crypto Layer: seeds a PhiCSPRNG from the lattice, shows its key and
// first 64 bytes with their entropy, and offers a 4096-byte dump to
// phi_random.bin for external test suites.
#include <cmath>
#include <cstdio>

#include "crypto/ct.h"
#include "lattice/lattice.h"
#include "modules/modules.h"
#include "modules/shared/display.h"
#include "modules/shared/files.h"
#include "modules/shared/screen.h"
#include "modules/state.h"
#include "platform/platform.h"
#include "substrate/generated_file.h"

namespace modules {

using namespace ::crypto;

namespace {

constexpr const char* kFile = "phi_random.bin";

// Sums -p*log2(p) over the byte values that occur. Example: 64 distinct bytes give p = 1/64 each
// and 6.000 bits; one value repeated throughout gives 0.
void sample_statistics(const uint8_t sample[64]) {
    int32_t count[256] = {};
    for (int i = 0; i < 64; ++i) ++count[sample[i]];
    double entropy = 0.0;
    int distinct = 0;
    for (int v = 0; v < 256; ++v) {
        if (count[v] == 0) continue;
        const double p = count[v] / 64.0;
        entropy += p * std::log(p) / -std::log(2.0);
        ++distinct;
    }
    out("\n  Shannon entropy  : %.3f bits/byte  (64-byte sample; true max = 8.000)\n", entropy);
    out("  Distinct values  : %d / 64  (expected ~56 for uniform 64B sample)\n\n", distinct);
}

// 4096 bytes of a second, independent instance. The file is replaced only
// once all of it is written: a failure leaves the old one whole and names
// the system's reason.
void dump_to_file() {
    // This generator is separate from the one shown on screen, which crypto_layer has already
    // wiped. It is seeded from its own fresh jitter harvest.
    phi_csprng g;
    if (!display::seed_generator(&g, cx_jitter_harvest())) return;
    substrate::GeneratedFile file;
    uint8_t block[64];
    // Sixty-four 64-byte reads gather all 4096 bytes in memory before any file is touched.
    for (int i = 0; i < 64; ++i) {
        phi_csprng_read(&g, block, sizeof block);
        substrate::put_bytes(file, {reinterpret_cast<const char*>(block), sizeof block});
    }
    phi_csprng_wipe(&g);
    wipe(block, sizeof block);
    out("\n");
    std::string dir;
    platform::WriteError error;
    // When working_folder fails, rc is set to -1 without a write attempt. Only that function's own
    // message is shown, because report_write_error runs only inside the folder.
    const bool in_folder = working_folder(&dir);  // else its error is shown
    const int32_t rc = in_folder ? substrate::write_generated(kFile, file, &error) : -1;
    // The buffered bytes are wiped whether or not the write succeeded, since this runs before rc
    // is checked.
    wipe(file.bytes.data(), file.bytes.size());
    if (rc != 0) {
        if (in_folder) report_write_error(kFile, error);
        out("\n");
        return;
    }
    out("  ");
    styled(Style::bold_green, "[OK]");
    out("  phi_random.bin  (4096 bytes written)\n");
    out("       Verify:   ent phi_random.bin\n");
    out("       Or:       dieharder -a -f phi_random.bin\n\n");
}

}  // namespace

void crypto_layer() {
    console::box_banner("|  [E] Crypto Layer  --  SHA-256 / HMAC / HKDF / PhiCSPRNG   |");
    // The live slot count n only feeds the printed IKM sizes of 8*n bytes.
    const int n = g_lattice.n;
    phi_csprng g;
    const uint64_t jitter = cx_jitter_harvest();
    out("  Jitter seed     : 0x%016llx  (63 RDTSC inter-sample deltas XOR-folded)\n",
        static_cast<unsigned long long>(jitter));
    out("  IKM             : lattice[%d] \u00d7 8 B = %d B  (phi-resonance state)\n", n, 8 * n);
    // A seeding failure returns after the jitter and IKM lines are printed but before the PRK is
    // shown.
    if (!display::seed_generator(&g, jitter)) return;
    out("  HKDF-Extract    : HMAC-SHA256(salt=jitter_8B, IKM=lattice_%dB)\n", 8 * n);
    out("  PRK (32 B)      : ");
    display::hex(g.prk, 32);
    out("\n\n");

    display::heading("HKDF-Expand output  (first 64 bytes):");
    uint8_t sample[64];
    phi_csprng_read(&g, sample, sizeof sample);
    // The generator is wiped right after its 64 bytes are drawn; the optional dump seeds a new
    // instance.
    phi_csprng_wipe(&g);
    for (int row = 0; row < 4; ++row) {
        out("    [%02d-%02d]  ", 16 * row, 16 * row + 15);
        for (int i = 0; i < 16; ++i) out("%02x ", sample[16 * row + i]);
        out("\n");
    }
    sample_statistics(sample);

    display::heading("Security properties:");
    out("    Source   :  quartz RDTSC thermal jitter + phi[4096] resonance state\n");
    out("    Extract  :  HKDF-Extract (RFC 5869)  concentrates entropy into PRK\n");
    out("    Expand   :  HKDF-Expand  (RFC 5869)  stretches PRK, hides state\n");
    out("    Hash     :  SHA-256 (FIPS 180-4, self-contained, 64 rounds)\n");
    out("    HMAC     :  RFC 2104 ipad/opad construction\n");
    out("    Strength :  min(jitter_entropy, lattice_entropy) bits \u2014 PRK is 256 b\n");
    out("    Output   :  computationally indistinguishable from uniform random\n\n");

    const bool yes = console::confirm_yes("  Write 4096 CSPRNG bytes to phi_random.bin? [y/N] ");
    // The interruption check comes before the answer is used, so an interrupted prompt neither
    // writes the file nor prints "Skipped".
    if (console::interrupted()) return;
    if (!yes) {
        out("  Skipped.\n\n");
        return;
    }
    dump_to_file();
}

}  // namespace modules
