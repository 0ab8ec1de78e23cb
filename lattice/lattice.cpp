/*
 * Runs the shared lattice's operations through a two-entry dispatch table: the AVX2+FMA kernels
 * when cpu_has reports both, otherwise the portable ones. The path is chosen on first use of
 * g_paths and can be switched with lattice_use_math_path. Each seeding fills and steps the slots,
 * then records the count, the seeded flag and the steps through mark_seeded; lattice_reset zeroes
 * the slots instead and clears the record. The read-only helpers take a LatticeView and give
 * statistics, a 64-bit fold, bounded slot reads and the byte image.
 */
#include "lattice/lattice.h"

#include <algorithm>
#include <cmath>

#include "base/fma.h"
#include "hardware/dispatch.h"
#include "hardware/phi_kernels.h"
#include "lattice/lattice_kernels.h"

namespace lattice {

namespace {

struct Kernels {
    void (*fill)(double* slots, int n);
    void (*advance)(double* slots, int n, int steps);
    void (*jitter_init)(double* slots, double x, uint64_t seed);
};

// The jitter init kernels write kKernelSlots doubles straight into the slot array, so the two
// sizes must agree.
static_assert(hardware::kKernelSlots == kMaxSlots);

// Order matters here: Dispatch takes the first entry whose needs the processor meets and falls
// back to the last. The portable entry, with needs 0, must therefore stay last.
constexpr hardware::PathEntry<MathPath, Kernels> kPaths[] = {
    {MathPath::avx2_fma,
     hardware::kAvx2 | hardware::kFma,
     {kernels::fill_avx2, kernels::advance_avx2, hardware::jitter_init_coupled}},
    {MathPath::portable,
     0,
     {kernels::fill_portable, kernels::advance_portable, hardware::jitter_init_coupled_reference}},
};
constinit hardware::Dispatch g_paths{kPaths};

// -5 becomes 0 and 5000 becomes 4096, so no kernel writes past the array.
int clamp_count(int n) { return std::clamp(n, 0, kMaxSlots); }

void mark_seeded(Lattice& L, int n, int steps) {
    L.n = n;
    L.seeded = 1;
    L.seed_steps = steps;
}

}  // namespace

double phi_frac(int32_t i) {
    const double x = static_cast<double>(i);
    // The product is rounded only to find the floor; the fma subtracts that floor from the exact
    // phi x. For i = 2 the floor is 3 and the result is about 0.236.
    const double p = kPhi * x;
    return base::fma(kPhi, x, -std::floor(p));
}

double resonance_step(double x) {
    const double y = x + 1.0;
    const double p = kPhi * y;
    return base::fma(kPhi, y, -std::floor(p));
}

namespace kernels {

void fill_portable(double* slots, int n) {
    for (int i = 0; i < n; ++i) slots[i] = phi_frac(i);
}

void advance_portable(double* slots, int n, int steps) {
    // Slots are independent: all passes of one slot, then the next slot.
    for (int i = 0; i < n; ++i) {
        double x = slots[i];
        for (int s = 0; s < steps; ++s) x = resonance_step(x);
        slots[i] = x;
    }
}

}  // namespace kernels

MathPath lattice_math_path() { return g_paths.path(); }

MathPath lattice_use_math_path(MathPath p) { return g_paths.use(p); }

void lattice_fill(Lattice& L, int n) { g_paths.impl().fill(L.slots.data(), clamp_count(n)); }

void lattice_advance(Lattice& L, int n, int steps) {
    n = clamp_count(n);
    // Nothing runs for an empty lattice or a step count of zero or less.
    if (n == 0 || steps <= 0) return;
    g_paths.impl().advance(L.slots.data(), n, steps);
}

void lattice_reset(Lattice& L, int n) {
    L.n = clamp_count(n);
    std::fill_n(L.slots.begin(), L.n, 0.0);
    L.seeded = 0;
    L.seed_steps = 0;
}

void lattice_seed(Lattice& L, int n, int steps) {
    n = clamp_count(n);
    lattice_fill(L, n);
    lattice_advance(L, n, steps);
    mark_seeded(L, n, steps);
}

// With steps = 600, the chunks are 256, 256 and 88, and check is asked with (256, 600) and then
// (512, 600), never after the last chunk. A false from the second call returns 512. Steps of 0 or
// less return 0 without any call.
int32_t lattice_advance_checked(Lattice& L, int n, int32_t steps, StepCheck check) {
    constexpr int32_t kChunk = 256;  // well under a millisecond for 4096 slots
    int32_t done = 0;
    while (done < steps) {
        const int32_t chunk = std::min(kChunk, steps - done);
        lattice_advance(L, n, chunk);
        done += chunk;
        if (done < steps && !check(done, steps)) break;
    }
    return done;
}

int32_t lattice_seed_checked(Lattice& L, int n, int32_t steps, StepCheck check) {
    n = clamp_count(n);
    lattice_fill(L, n);
    const int32_t done = lattice_advance_checked(L, n, steps, check);
    // The record holds the steps actually done, even when check stopped the run early.
    mark_seeded(L, n, done);
    return done;
}

void lattice_seed_standard(Lattice& L) { lattice_seed(L, kMaxSlots, kStandardSeedSteps); }

void lattice_seed_offset(Lattice& L, double offset, int steps) {
    for (int i = 0; i < kMaxSlots; ++i) L.slots[i] = std::fmod((offset + i) * kPhi, 1.0);
    lattice_advance(L, kMaxSlots, steps);
    mark_seeded(L, kMaxSlots, steps);
}

void lattice_seed_jitter(Lattice& L, double x, uint64_t seed) {
    // All 4096 slots are written, whatever L.n was.
    g_paths.impl().jitter_init(L.slots.data(), x, seed);
    mark_seeded(L, kMaxSlots, hardware::kCoupledSteps);
}

SlotStats lattice_stats(LatticeView L) {
    double mn = L.slots[0], mx = L.slots[0], sum = 0.0;
    for (int i = 0; i < L.n; ++i) {
        const double v = L.slots[i];
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
        sum = sum + v;
    }
    return {mn, mx, sum / L.n};
}

uint64_t lattice_seed_fold(LatticeView L) {
    uint64_t h = 0xC0FFEE00DEAD1234u;
    // Only the first 64 live slots feed the fold; with n = 0 the starting value comes back
    // unchanged.
    const int n = std::min(L.n, 64);
    for (int i = 0; i < n; ++i) {
        h ^= (static_cast<uint64_t>(i) + 1) * 0x5851F42D4C957F2Du;
        h ^= std::bit_cast<uint64_t>(L.slots[i]);
        h = std::rotl(h, 31);
        h *= 0x9E3779B97F4A7C15u;
    }
    return h;
}

double lattice_slot_or(LatticeView L, int i, double fallback) { return i >= 0 && i < L.n ? L.slots[i] : fallback; }

// The memory image is the slot array itself: binary64 little-endian.
static_assert(std::endian::native == std::endian::little);

uint8_t lattice_image_byte(LatticeView L, size_t k) {
    // k / 8 % kMaxSlots picks the slot and wraps any k beyond 32767 back to slot 0. For example, k
    // = 9 gives bits 8 to 15 of slot 1.
    return static_cast<uint8_t>(std::bit_cast<uint64_t>(L.slots[k / 8 % kMaxSlots]) >> (8 * (k % 8)));
}

std::span<const uint8_t> lattice_image(LatticeView L) {
    const size_t n = static_cast<size_t>(clamp_count(L.n));
    return {reinterpret_cast<const uint8_t*>(L.slots.data()), 8 * n};
}

}  // namespace lattice
