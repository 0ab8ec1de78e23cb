#include "lattice/lattice.h"

#include <algorithm>
#include <cmath>

#include "lattice/lattice_kernels.h"
#include "platform/platform.h"

namespace lattice {

Lattice g_lattice;

namespace {

MathPath detect() { return platform::cpu_has_avx2_fma() ? MathPath::avx2_fma : MathPath::portable; }
MathPath g_path = detect();

int clamp_count(int n) { return std::clamp(n, 0, kMaxSlots); }

}  // namespace

double phi_frac(int32_t i) {
    const double x = static_cast<double>(i);
    const double p = kPhi * x;
    return std::fma(kPhi, x, -std::floor(p));
}

double resonance_step(double x) {
    const double y = x + 1.0;
    const double p = kPhi * y;
    return std::fma(kPhi, y, -std::floor(p));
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

MathPath lattice_math_path() { return g_path; }

MathPath lattice_use_math_path(MathPath p) {
    g_path = (p == MathPath::avx2_fma && detect() != MathPath::avx2_fma) ? MathPath::portable : p;
    return g_path;
}

void lattice_fill(int n) {
    n = clamp_count(n);
    if (g_path == MathPath::avx2_fma)
        kernels::fill_avx2(g_lattice.slots.data(), n);
    else
        kernels::fill_portable(g_lattice.slots.data(), n);
}

void lattice_advance(int n, int steps) {
    n = clamp_count(n);
    if (n == 0 || steps <= 0) return;
    if (g_path == MathPath::avx2_fma)
        kernels::advance_avx2(g_lattice.slots.data(), n, steps);
    else
        kernels::advance_portable(g_lattice.slots.data(), n, steps);
}

void lattice_seed_standard() {
    g_lattice.n = kMaxSlots;
    lattice_fill(kMaxSlots);
    lattice_advance(kMaxSlots, 50);
    g_lattice.seeded = 1;
    g_lattice.seed_steps = 50;
}

uint64_t lattice_seed_fold() {
    uint64_t h = 0xC0FFEE00DEAD1234u;
    const int n = std::min(g_lattice.n, 64);
    for (int i = 0; i < n; ++i) {
        h ^= (static_cast<uint64_t>(i) + 1) * 0x5851F42D4C957F2Du;
        h ^= std::bit_cast<uint64_t>(g_lattice.slots[i]);
        h = std::rotl(h, 31);
        h *= 0x9E3779B97F4A7C15u;
    }
    return h;
}

double lattice_slot_or(int i, double fallback) {
    return i >= 0 && i < g_lattice.n ? g_lattice.slots[i] : fallback;
}

uint8_t lattice_image_byte(size_t k) {
    return static_cast<uint8_t>(std::bit_cast<uint64_t>(g_lattice.slots[k / 8 % kMaxSlots]) >> (8 * (k % 8)));
}

}  // namespace lattice
