// [C] Crystal-Native Init: re-seeds the lattice from the processor's clock:
// the crystal and TSC ratio from CPUID, the measured TSC frequency, the TSC
// jitter and the phase of a TSC reading within one crystal oscillation.
#include <cinttypes>
#include <cmath>
#include <string>

#include "crypto/csprng.h"
#include "hardware/clock.h"
#include "hardware/cpu.h"
#include "modules/modules.h"
#include "modules/shared/guest_push.h"
#include "modules/shared/screen.h"
#include "modules/state.h"
#include "platform/platform.h"
#include "substrate/crystal_script.h"
#include "substrate/docker.h"
#include "substrate/os_profile.h"
#include "substrate/sched_profile.h"

namespace modules {

namespace {

using ull = unsigned long long;

}  // namespace

// Runs five steps in order. Steps 1 to 3 only read the clock. Step 4 writes g_lattice and
// crystal_phase_g. Step 5 and the script read that new state, and phi_native_engine takes
// crystal_phase_g as its phase when it is non-negative.
void crystal_native_init() {
    styled(Style::bold_cyan,
           "\n+--------------------------------------------------------------+\n"
           "|  Crystal-Native Init  --  Quartz -> Lattice -> OS           |\n"
           "+--------------------------------------------------------------+\n");
    out("\n");

    // Step 1: the crystal from CPUID.
    line(Style::bold, "Step 1: CPU crystal (CPUID)");
    // Read once and used by steps 1 and 2, the period and the script state.
    const hardware::CrystalInfo c = hardware::read_crystal_info();
    out("    Max CPUID leaf   : 0x%02x\n", c.max_leaf);
    if (!c.has_leaf15)
        out("    Leaf 0x15        : not present\n");
    else
        out("    Leaf 0x15 (TSC)  : tsc_den=%-4u  tsc_num=%-4u  crystal_hz=%u\n", c.tsc_den, c.tsc_num, c.crystal_hz);
    out("    Crystal freq     : %8.3f MHz  [%s]\n", c.crystal_freq / 1e6, c.label);
    if (c.has_leaf16)
        out("    Leaf 0x16 (freq) : base=%u MHz  max=%u MHz  bus=%u MHz\n", c.base_mhz, c.max_mhz, c.bus_mhz);
    out("\n");

    // Step 2: the TSC against the performance counter.
    line(Style::bold, "Step 2: TSC calibration (10ms spin)");
    out("    Calibrating... ");
    console::flush();
    const double measured = hardware::tsc_calibrate();
    const uint64_t period = hardware::crystal_period(measured, c.crystal_freq);
    out("done.\n");
    out("    TSC measured     : %10.3f MHz\n", measured / 1e6);
    out("    Crystal period   : %llu TSC ticks / oscillation  (%.2f ns)\n", static_cast<ull>(period),
        1e9 / c.crystal_freq);
    // Printed only when both ratio terms and the crystal frequency are nonzero, which keeps the
    // division defined. Example: 24 MHz × 234/2 gives 2808.000 MHz.
    if (c.tsc_den != 0 && c.tsc_num != 0 && c.crystal_freq > 0)
        out("    TSC (CPUID calc) : %10.3f MHz  [%u/%u x %.0f MHz]\n", c.crystal_freq * c.tsc_num / c.tsc_den / 1e6,
            c.tsc_num, c.tsc_den, c.crystal_freq / 1e6);
    out("\n");

    // Step 3: 64 back-to-back readings and their fold.
    line(Style::bold, "Step 3: TSC jitter harvest (64 reads)");
    uint64_t t[64];
    // The fold and the delta statistics both read the same 64 readings.
    hardware::tsc_read_burst(t, 64);
    const uint64_t fold = crypto::jitter_fold(t);
    const hardware::DeltaStats d = hardware::delta_stats(t);
    out("    TSC[0]           : 0x%016llx\n", static_cast<ull>(t[0]));
    out("    TSC[1]           : 0x%016llx  (delta %llu ticks)\n", static_cast<ull>(t[1]),
        static_cast<ull>(t[1] - t[0]));
    out("    TSC[63]          : 0x%016llx\n", static_cast<ull>(t[63]));
    out("    Delta min/max    : %llu / %llu ticks  mean %.1f\n", static_cast<ull>(d.min), static_cast<ull>(d.max),
        d.mean);
    out("    Jitter XOR-fold  : 0x%016llx\n\n", static_cast<ull>(fold));

    // Step 4: the phase within one oscillation, then the seeding.
    line(Style::bold, "Step 4: Crystal-phase Weyl init");
    const uint64_t t1 = hardware::tsc_read();
    // Example: period 117 and t1 = 1000 give tick 64 and a phase of 64/117, about 0.547.
    const uint64_t tick = t1 % period;
    const double phase = static_cast<double>(tick) / static_cast<double>(period);
    const double offset = hardware::jitter_offset(fold);
    // Keeps the fractional part of the sum. Example: offset 0.7 plus phase 0.5 gives 0.2.
    const double combined = std::fmod(offset + phase, 1.0);
    out("    TSC now          : 0x%016llx\n", static_cast<ull>(t1));
    out("    Phase tick       : %llu / %llu  (%.4f%%  through oscillation)\n", static_cast<ull>(tick),
        static_cast<ull>(period), phase * 100);
    out("    Crystal phase    : %.8f  [0,1)\n", phase);
    out("    Jitter offset    : +%.8f  (jitter low 16-bits)\n", offset);
    out("    Combined phase   : %.8f\n", combined);
    out("    ");
    styled(Style::bold_yellow, "lattice[i] = frac((i + %.6f) x phi)", combined);
    out("\n    Calibrating resonance...");
    console::flush();
    // The fill uses a second reading, not the phase printed above.
    const uint64_t t2 = hardware::tsc_read();
    const double seeding_phase = static_cast<double>(t2 % period) / static_cast<double>(period);
    const double weyl = std::fmod(offset + seeding_phase, 1.0);
    lattice::lattice_seed_offset(g_lattice, weyl, 50);
    // Stores the bare seeding phase without the jitter offset, so it differs from the combined
    // value passed to the fill.
    crystal_phase_g = seeding_phase;
    out(" done.  50 steps applied.\n");
    // The "was" figures are fixed text, not values saved before seeding.
    out("    slot[0]          : %.8f  (was 0.000000)\n", g_lattice.slots[0]);
    out("    slot[1]          : %.8f  (was 0.000000)\n", g_lattice.slots[1]);
    out("    slot[42]         : %.8f  (resonance pivot)\n\n", g_lattice.slots[42]);

    // Step 5: what the new lattice implies.
    line(Style::bold, "Step 5: Lattice -> OS derives (crystal-seeded)");
    out("    Hostname         : phi4096-%08x\n", substrate::lattice_host_xor(g_lattice));
    // Derived from the freshly seeded lattice, so the profile changes with each run.
    const substrate::sched_profile p = substrate::derive_sched_profile(g_lattice);
    out("    Sched policy     : %s  (slot[41])\n", substrate::sched_policy_names[static_cast<size_t>(p.policy)]);
    out("    CPU affinity     : 0x%02x  (slot[43])\n", static_cast<unsigned>(p.affinity));
    out("    cgroup weight    : %d  (slot[44])\n", p.cpu_weight);
    out("    RT priority      : %d  (slot[42])\n", p.rt_prio);
    out("    OOM adj          : %d  (slot[46])\n\n", p.oom_adj);

    // The guest script; without it, no confirmation lines.
    out("  ");
    styled(Style::bold, "Generating lattice_crystal.sh...");
    console::flush();
    // Built from the step-4 phase taken from t1, not from seeding_phase.
    const substrate::CrystalState state = substrate::crystal_state(c.crystal_freq, measured, phase, period, fold);
    // The arguments are the local file name, the path inside the container, two messages, the
    // script text, and a prompt built with live_tag().
    write_and_offer({"lattice_crystal.sh", "/lattice/crystal.sh",
                     "\n       Linux: rdmsr 0x10 -> live crystal phase -> /run/lattice/crystal_state\n"
                     "       Installs: /usr/local/bin/crystal_seed\n"
                     "       OpenRC:   /etc/init.d/lattice-crystal -> default runlevel\n\n",
                     "(Container not running -- run [6] Alpine Install to start it)"},
                    substrate::lattice_crystal_sh(state),
                    "  Container " + live_tag() + " detected.\n  Apply crystal init to container? [y/N] ");

    out("\n  ");
    styled(Style::bold, "Crystal pipeline complete:");
    // The 24 MHz and 3.2 GHz figures are fixed text; only tick and period come from this run.
    out("\n    Quartz 24 MHz -> TSC 3.2 GHz -> phase tick %llu/%llu\n", static_cast<ull>(tick),
        static_cast<ull>(period));
    out("    -> phi-Weyl offset %.8f -> lattice[4096] -> OS/scheduler\n", combined);
    out("    Lattice is now ");
    styled(Style::bold_green, "crystal-native");
    // Prints the seeding phase, which generally differs from the "Combined phase" line above.
    out(" (crystal_phase_g = %.8f)\n\n", crystal_phase_g);
}

}  // namespace modules
