// The phi-lattice: the one piece of state the modules share.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/phi.h"

namespace lattice {

inline constexpr int kMaxSlots = 4096;
// The resonance steps of the standard seeding.
inline constexpr int kStandardSeedSteps = 50;

using base::kPhi;

struct Lattice {
    int32_t n = kMaxSlots;  // live slots, 0 .. 4096
    alignas(32) std::array<double, kMaxSlots> slots{};
    uint8_t seeded = 0;      // 1 after a seeding, 0 after a reset
    int32_t seed_steps = 0;  // resonance steps of the last seeding
};

// What a derivation may read of a lattice: the count, every slot (the whole
// array, live or not), the seeded flag and the step count. Derivations and
// generators take this instead of reaching for the process-wide instance.
struct LatticeView {
    int32_t n;
    std::span<const double, kMaxSlots> slots;
    uint8_t seeded;
    int32_t seed_steps;
    LatticeView(const Lattice& L) : n(L.n), slots(L.slots), seeded(L.seeded), seed_steps(L.seed_steps) {}
};

// frac(i x phi), with the floor of the rounded product subtracted from the
// exact product: fma(phi, i, -floor(phi * i)).
double phi_frac(int32_t i);
// One resonance step: y = x + 1, fma(phi, y, -floor(phi * y)).
double resonance_step(double x);

void lattice_fill(Lattice& L, int n);                // slots 0 .. n-1 become phi_frac(i)
void lattice_advance(Lattice& L, int n, int steps);  // `steps` resonance passes over slots 0 .. n-1

// The operations below set the count and the seeding record together with
// the slots; screens change a lattice only through them and the step above.
// Counts are kept within 0 .. 4096; slots beyond the new count keep their
// values.

// N = n, slots 0 .. N-1 zero, not seeded, 0 steps.
void lattice_reset(Lattice& L, int n);
// N = n, slots 0 .. N-1 filled and stepped `steps` times, seeded with `steps`.
void lattice_seed(Lattice& L, int n, int steps);
void lattice_seed_standard(Lattice& L);  // lattice_seed(L, 4096, kStandardSeedSteps)
// N = 4096, slot i = fmod((offset + i) x phi, 1) with the sum and the
// product each rounded (not phi_frac's fused form), then `steps` resonance
// steps; seeded with `steps`.
void lattice_seed_offset(Lattice& L, double offset, int steps);
// N = 4096, the slots from the coupled jitter init of hardware/phi_kernels.h
// (start x, SplitMix64 seed); seeded with its 50 coupled steps.
void lattice_seed_jitter(Lattice& L, double x, uint64_t seed);

// Long runs of steps, asked between chunks of whole steps whether to go on:
// `check` gets the steps done and the steps asked for, and false stops the
// run there. Chunking does not change a bit: each slot steps on its own.
using StepCheck = bool (*)(int32_t done, int32_t total);
// lattice_advance so; the steps done.
int32_t lattice_advance_checked(Lattice& L, int n, int32_t steps, StepCheck check);
// lattice_seed so, seeded with the steps done; the steps done.
int32_t lattice_seed_checked(Lattice& L, int n, int32_t steps, StepCheck check);

uint64_t lattice_seed_fold(LatticeView L);  // 64-bit seed from slots 0 .. min(N, 64)-1

// The smallest, the largest and the mean of the live slots 0 .. N-1, taken
// in slot order. Minimum and maximum start from slot 0, so a lattice with no
// live slot reports slot 0 for both; the mean is the sum over N (NaN for
// N = 0). A NaN slot after slot 0 changes neither minimum nor maximum.
struct SlotStats {
    double min, max, mean;
};
SlotStats lattice_stats(LatticeView L);
double lattice_slot_or(LatticeView L, int i, double fallback);
// Byte k (0 .. 32767) of the slot array's memory image: slot k / 8 as a
// little-endian binary64, byte k % 8 (least significant first).
uint8_t lattice_image_byte(LatticeView L, size_t k);
// The memory image of the live slots: 8 x N bytes, each slot little-endian.
std::span<const uint8_t> lattice_image(LatticeView L);

// Fill, step and jitter init run on AVX2+FMA when the processor has them,
// else on the portable path; both give the same bits. Tests may force either.
enum class MathPath { portable, avx2_fma };
MathPath lattice_math_path();
// Selects a path; asking for AVX2 on a processor without it keeps the
// portable one. Returns the path now in use.
MathPath lattice_use_math_path(MathPath p);

}  // namespace lattice
