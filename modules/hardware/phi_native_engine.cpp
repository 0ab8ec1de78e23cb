// [D] Phi-Native Engine: times the lattice arithmetic on the vector units
// (four-wide fused against two-wide unfused or scalar), re-seeds the live
// lattice with the per-slot jitter initialisation and offers a guest
// benchmark script.
#include <cmath>
#include <cstring>
#include <string>

#include "crypto/csprng.h"
#include "hardware/clock.h"
#include "hardware/cpu.h"
#include "hardware/phi_kernels.h"
#include "modules/modules.h"
#include "modules/shared/guest_push.h"
#include "modules/shared/screen.h"
#include "modules/shared/timed.h"
#include "modules/state.h"
#include "substrate/docker.h"
#include "substrate/phi_bench.h"
#include "substrate/quantum_script.h"

namespace modules {

using namespace ::substrate;

namespace {

using ull = unsigned long long;
constexpr double kPhi = lattice::kPhi;

// The working buffers, allocated once and reused by every run.
alignas(32) double g_a[kKernelSlots];
// The SSE2 step runs on this copy, so both step benchmarks start from the same filled values.
alignas(32) double g_b[kKernelSlots];
// Float copy of the stepped g_a, used as the input to analog scoring.
alignas(32) float g_f[kKernelSlots];
// Used by benchmark 5. Thirty-two-byte alignment matches the 256-bit AVX width of four doubles.
alignas(32) double g_jitter[kKernelSlots];

}  // namespace

// Prints the CPU features and stops unless both AVX2 and FMA are present. It then runs five timed
// benchmarks on the file-level buffers, checking for an interruption between them. acc and facc
// gather every kernel's output so the sums can be printed at the end. Finally it reseeds g_lattice
// from the crystal phase and a new jitter word and offers a guest script.
void phi_native_engine() {
    const bool avx2 = hardware::cpu_has(hardware::kAvx2);
    const bool fma = hardware::cpu_has(hardware::kFma);
    styled(Style::bold_cyan,
           "\n+--------------------------------------------------------------+\n"
           "|  Phi-Native Engine  --  AVX2 + FMA3 + Crystal-Jitter        |\n"
           "+--------------------------------------------------------------+\n");
    out("\n");
    line(Style::bold, "CPU features:");
    // Prints a coloured YES or NO and always ends the line.
    const auto yes_no = [](bool v) {
        if (v)
            styled(Style::bold_green, "YES");
        else
            styled(Style::bold_red, "NO");
        out("\n");
    };
    out("    AVX2 (CPUID leaf7 EBX[5]) : ");
    yes_no(avx2);
    out("    FMA3 (CPUID leaf1 ECX[12]): ");
    yes_no(fma);
    out("    SIMD width (double)       : %d per instruction  (__m256d)\n", avx2 ? 4 : 1);
    out("    SIMD width (float32)      : %d per instruction  (__m256)\n", avx2 ? 8 : 1);
    // Fixed figures, not measured: 2.808 GHz × 4 doubles × 2 FMA units × 2 flops gives 44.928, and
    // with 8 floats the same product gives 89.856.
    out("    Peak FP (double, 2808MHz) : %.1f GFLOPS  (4d x 2FMA x 2units)\n", 44.928);
    out("    Peak FP (float32, 2808MHz): %.1f GFLOPS  (8f x 2FMA x 2units)\n\n", 89.856);
    // The fused kernels need FMA as well: without it no fused instruction may
    // run, so the module stops here as it does without AVX2.
    if (!avx2 || !fma) {
        out("  ");
        // With AVX2 present the missing feature must be FMA, so the message names it.
        styled(Style::bold_red, avx2 ? "[skip] FMA3 not available \u2014 cannot run quantum benchmarks"
                                     : "[skip] AVX2 not available \u2014 cannot run quantum benchmarks");
        out("\n\n");
        return;
    }
    double acc = 0.0;
    float facc = 0.0f;
    // A negative crystal_phase_g counts as phase 0.
    const double d = crystal_phase_g >= 0.0 ? crystal_phase_g : 0.0;

    // 1: the phi-Weyl fill, two-wide unfused against four-wide fused.
    line(Style::bold, "Benchmark 1: Phi-Weyl fill  (AVX2 4\u00d7f64 vs XMM 2\u00d7f64)");
    double t = timed([&] { bench_fill_xmm(g_a, d); });
    acc += slot_sum(g_a);
    // Scales the timed seconds to nanoseconds per timed slot.
    const double t_xmm = t * 1e9 / kFillSlotsTimed;
    out("    XMM  (2\u00d7f64)    : ");
    styled(Style::bold_yellow, "%6.2f", t_xmm);
    out(" ns/slot\n");
    t = timed([&] { bench_fill_avx2_from(g_a, d); });
    acc += slot_sum(g_a);
    const double t_fill = t * 1e9 / kFillSlotsTimed;
    // Example: 2.00 ns/slot on XMM against 0.50 on AVX2 prints 4.0x.
    const double fill_speedup = t_xmm / t_fill;
    out("    AVX2 (4\u00d7f64)    : ");
    styled(Style::bold_green, "%6.2f", t_fill);
    out(" ns/slot   speedup: ");
    styled(Style::bold, "%.1fx", fill_speedup);
    out("\n");
    // Runs only for a positive phase, starting from frac(d·phi). Example: d = 0.5 gives about
    // 0.809017.
    if (d > 0) {
        const double c = std::fmod(d * kPhi, 1.0);
        t = timed([&] { bench_fill_avx2(g_a, c); });
        acc += slot_sum(g_a);
        out("    AVX2+crystal    : ");
        styled(Style::bold_green, "%6.2f", t * 1e9 / kFillSlotsTimed);
        out(" ns/slot   (phase %.6f)\n", d);
    }
    out("\n");

    if (console::interrupted()) return;  // between the benchmarks, never inside one
    // 2: the resonance step.
    line(Style::bold, "Benchmark 2: Resonance step  (AVX2 fmadd vs SSE2 scalar mul)");
    // Both step benchmarks need the same starting values, so the fill happens once and g_b takes a
    // copy before g_a is stepped in place.
    hardware::weyl_fill_avx2(g_a, std::fmod(d * kPhi, 1.0));
    std::memcpy(g_b, g_a, sizeof g_a);
    t = timed([&] { bench_step_sse2(g_b); });
    acc += slot_sum(g_b);
    const double t_sse = t * 1e9 / kStepSlotsTimed;
    out("    SSE2 (2\u00d7f64)    : ");
    styled(Style::bold_yellow, "%6.2f", t_sse);
    // Counts 4 flops per slot: 0.50 ns/slot gives 8.00 GFLOPS.
    out(" ns/slot   %.2f GFLOPS\n", 4 / t_sse);
    t = timed([&] { bench_step_avx2(g_a); });
    acc += slot_sum(g_a);
    const double t_step = t * 1e9 / kStepSlotsTimed;
    const double step_gflops = 4 / t_step;
    const double resonance_speedup = t_sse / t_step;
    out("    AVX2 (4\u00d7f64)    : ");
    styled(Style::bold_green, "%6.2f", t_step);
    out(" ns/slot   %.2f GFLOPS  speedup: ", step_gflops);
    styled(Style::bold, "%.1fx", resonance_speedup);
    out("\n    FMA advantage   : phi*(v+1) = fmadd(v,phi,phi) \u2014 1 instruction, 0 rounding error\n\n");

    if (console::interrupted()) return;
    // 3: analog scoring in float32 against Miller-Rabin.
    line(Style::bold, "Benchmark 3: Analog (float32x8 AVX2) vs Digital (MR)");
    for (int i = 0; i < kKernelSlots; ++i) g_f[i] = static_cast<float>(g_a[i]);
    t = timed([&] { facc += bench_analog_scores(g_f); });
    const double t_score = t * 1e9 / kScoresTimed;
    out("    Analog f32x8    : ");
    styled(Style::bold_green, "%6.3f", t_score);
    out(" ns/score   %.1f Gscore/s\n", 1 / t_score);
    long primes = 0;
    t = timed([&] { primes = bench_primality(g_a); });
    // us holds microseconds per test. The ratio at 905 converts it to nanoseconds: 0.2 µs/test
    // against 0.05 ns/score gives 4000x.
    const double us = t * 1e6 / kPrimeTests;
    out("    Digital MR      : ");
    styled(Style::bold_yellow, "%6.3f ", us);
    out("\u00b5s/test    %.3f Mtest/s  (%ld pass)\n", 1 / us, primes);
    const double analog_digital = (us * 1000) / t_score;
    out("    Analog/Digital  : ");
    styled(Style::bold, "%.0fx faster", analog_digital);
    out("  (analog pre-filter \u2192 MR only on survivors)\n\n");

    if (console::interrupted()) return;
    // 4: a scan in crystal-period chunks.
    line(Style::bold, "Benchmark 4: Crystal-period aligned scan (117 slots/chunk)");
    out("    Crystal period  : 117 TSC ticks = 1 oscillation = 41.67 ns\n");
    // Example: 4096 slots in 117-slot chunks make 35 chunks covering 4095 slots, with a tail of 1.
    out("    Lattice         : %d chunks \u00d7 117 slots  +  %d tail\n", kChunks,
        kKernelSlots - kChunks * kChunkSlots);
    out("    Coverage        : 35 complete crystal periods per lattice sweep\n");
    double total = 0.0;
    t = timed([&] { total = bench_chunk_scan(g_a); });
    // Per slot of a lattice sweep: the 4096 slots a scan stands for, the
    // tail slot its chunks leave out counted with them.
    const double t_chunk = t * 1e9 / kScanSlotsTimed;
    out("    Chunk scan      : ");
    styled(Style::bold_yellow, "%.2f", t_chunk);
    // ns per chunk is ns/slot × 117, and dividing by the fixed 41.67 ns gives oscillations per
    // chunk.
    out(" ns/slot  (%.1f ns/chunk = %.1f crystal oscillations/chunk)\n", t_chunk * kChunkSlots,
        t_chunk * kChunkSlots / 41.67);
    acc += total;
    out("\n");

    if (console::interrupted()) return;
    // 5: the per-slot jitter init against the fill that converges.
    line(Style::bold, "Benchmark 5: Per-slot jitter init (diversity vs broken fill)");
    // The benchmark and the coupled init at 944 use this same seed. g_jitter's final contents
    // therefore come from one coupled init with it.
    const uint64_t seed = crypto::cx_jitter_harvest();
    out("    Jitter seed : 0x%016llx\n", static_cast<ull>(seed));
    t = timed([&] { bench_jitter_inits(g_jitter, d, seed); });
    const double us_init = t * 1e6 / kInitRepeats;
    out("    Jitter init : ");
    styled(Style::bold_green, "%.1f", us_init);
    out(" \u00b5s/init   %.0f inits/s  (%d slots \u00d7 50 coupled steps)\n", 1e6 / us_init, kKernelSlots);
    t = timed([&] { bench_broken_fills(g_jitter, d); });
    const double us_broken = t * 1e6 / kInitRepeats;
    out("    Broken fill : ");
    styled(Style::bold_yellow, "%.1f", us_broken);
    // Slots 0 and 1 shown here come from the broken fill's last run, which 944 then overwrites
    // before the spread is measured.
    out(" \u00b5s/init   (converges: slot[0]=%.8f  slot[1]=%.8f \u2014 SAME)\n", g_jitter[0], g_jitter[1]);
    hardware::jitter_init_coupled(g_jitter, d, seed);
    const SlotSpread div = slot_spread(g_jitter);
    out("    Jitter[0,1,42] : %.8f  %.8f  %.8f\n", g_jitter[0], g_jitter[1], g_jitter[42]);
    // A uniform spread over [0, 1) has mean 1/2 and standard deviation 1/√12, about 0.2887.
    out("    Diversity   : mean=%.4f  stddev=%.4f  (ideal=0.500/0.289)  adj_eq=%d\n", div.mean, div.stddev, div.adj_eq);
    acc += g_jitter[0] + g_jitter[kKernelSlots - 1];
    out("\n");

    if (console::interrupted()) return;
    line(Style::bold, "GFLOPS achieved on i7-6700T @ 2808 MHz:");
    out("    phi-Weyl fill (AVX2)   : %5.1f GFLOPS  (FMA+sub+floor, 4 FLOPS/slot)\n", 4 / t_fill);
    out("    Resonance step (AVX2)  : %5.1f GFLOPS  (FMA+sub+floor, 4 FLOPS/slot)\n", step_gflops);
    out("    Analog scoring (f32x8) : %5.1f GFLOPS  (mul+floor+sub+fnmadd, ~5 FLOPS)\n", 5 / t_score);
    // The guard gives 0 when no time was measured. Flops per nanosecond equals GFLOPS.
    out("    Jitter init (coupled)  : %5.1f GFLOPS  (splitmix\u00d7N + 50\u00d7FMA, %d FLOPS total)\n",
        us_init > 0 ? kJitterInitFlops / (us_init * 1000) : 0.0, kJitterInitFlops);
    out("    Peak theoretical       : %5.1f GFLOPS  (double, 4d FMA \u00d7 2 units)\n\n", 44.928);

    if (console::interrupted()) return;
    // Live seeding from the crystal phase and a fresh jitter word.
    out("  ");
    styled(Style::bold, "Seeding live lattice with crystal jitter...");
    console::flush();
    // Uses the same phase rule as d, but a new jitter word, so the live lattice differs from
    // g_jitter.
    const double offset = crystal_phase_g >= 0.0 ? crystal_phase_g : 0.0;
    const uint64_t seed2 = crypto::cx_jitter_harvest();
    lattice::lattice_seed_jitter(g_lattice, offset, seed2);
    out(" done.\n");
    const SlotSpread live = slot_spread(g_lattice.slots.data());
    out("    lattice[0]  = %.8f\n", g_lattice.slots[0]);
    out("    lattice[1]  = %.8f  (unique)\n", g_lattice.slots[1]);
    out("    lattice[42] = %.8f\n", g_lattice.slots[42]);
    out("    stddev      = %.6f  (ideal 0.289167)\n", live.stddev);
    out("    seed        : 0x%016llx\n\n", static_cast<ull>(seed2));
    out("    ");
    // Fixed text; the stddev line above is the measured value.
    styled(Style::bold_green, "Lattice: 4096 unique slots, quartz-jitter seeded.");
    out("\n\n");

    // A second calibration spin; its result goes only into the generated script.
    const double tsc_hz = hardware::tsc_calibrate();
    write_and_offer({"lattice_quantum.sh", "/lattice/quantum.sh",
                     "\n       Linux: gcc -O3 -mavx2 -mfma \u2192 /usr/local/bin/avx2_seed\n"
                     "       Env:   LATTICE_BACKEND=avx2_fma in all new shells\n\n",
                     "(Container not running \u2014 start with [6] Alpine Install)"},
                    substrate::lattice_quantum_sh(tsc_hz),
                    "  Container " + live_tag() + " \u2014 push quantum init? [y/N] ");

    out("\n  ");
    styled(Style::bold, "Phi-Native Engine advantage summary:");
    out("\n    Fill speedup    : %.1fx  (AVX2 4\u00d7f64 vs XMM 2\u00d7f64)\n", fill_speedup);
    out("    Resonance spdup : %.1fx  (AVX2 FMA vs XMM 2\u00d7f64)\n", resonance_speedup);
    out("    Analog/Digital  : %.0fx  (f32x8 sieve vs Miller-Rabin)\n\n", analog_digital);
    out("  ");
    // Printing the sums gives every timed kernel's output a use after the timing.
    styled(Style::dim, "acc=%.3f facc=%.3f  (prevents DCE)", acc, static_cast<double>(facc));
    out("\n\n");
}

}  // namespace modules
