// The eight workloads of the lattice benchmark. Each adds what it computes to
// the accumulator in a fixed order, so its value depends only on the lattice
// (never on timing or on the CPU path) and no work can be dropped.
#pragma once

#include <cstdint>

#include "lattice/lattice.h"

namespace substrate {

void bench_phi_weyl_fill(double& acc);                            // 1: 10000 x 4096 frac(i x phi)
void bench_sequential_read(lattice::LatticeView L, double& acc);  // 2: 50000 passes over the 4096 slots
void bench_xor_fold(lattice::LatticeView L, double& acc);         // 3: 100000 XOR folds of slots 0-63
void bench_seed_fold(lattice::LatticeView L, double& acc);        // 4: 5000000 lattice seed folds
void bench_sched_derive(lattice::LatticeView L, double& acc);     // 5: 1000000 x the ten scheduler values
void bench_phi_filter(lattice::LatticeView L, double& acc);       // 6: 10000 x 4096 phi-filter tests
void bench_reseed(double& acc);                                   // 7: 100 fill-and-50-diffusion-step cycles
int bench_primality(lattice::LatticeView L);                      // 8: 100000 Miller-Rabin tests; the primes

// frac(i x 1.618033988749895) with the product rounded to a double first,
// then its floating remainder modulo 1.0: unlike the lattice's phi_frac,
// which subtracts the floor from the exact (fused) product.
double frac_phi_rounded(int i);
// One diffusion step over a scratch array of 4096 values, in place.
void diffusion_step(double* s);
// n = the unsigned 64-bit truncation of 1e15 x slot, with its lowest bit set.
uint64_t slot_integer(double slot);

}  // namespace substrate
