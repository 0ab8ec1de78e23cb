/*
 * Eight benchmark workloads run fixed repetition counts over a lattice view or scratch data,
 * folding each result into the caller's accumulator in a fixed order, or returning a prime count.
 * Each repetition starts with base::clobber_memory(). The slot-wide loops read kSlots entries of
 * L.slots whatever L.n is, so the view must expose that many.
 */
#include "substrate/lattice_bench.h"

#include <bit>
#include <cmath>

#include "base/barrier.h"
#include "base/convert.h"
#include "base/fma.h"
#include "numtheory/primality.h"
#include "numtheory/scores.h"
#include "substrate/sched_profile.h"

namespace substrate {

namespace {

constexpr int kSlots = lattice::kMaxSlots;

}  // namespace

// For 0 <= x < 2^63 the floating remainder modulo 1.0 is x minus its integer
// part, both exact, so the subtraction gives fmod's bits without its cost.
double frac_phi_rounded(int i) {
    // For i = 1 the product is 1.618..., its integer part 1, and the result 0.618....
    const double x = static_cast<double>(i) * base::kPhi;
    return x - static_cast<double>(static_cast<int64_t>(x));
}

void bench_phi_weyl_fill(double& acc) {
    for (int r = 0; r < 10000; ++r) {
        base::clobber_memory();
        for (int i = 0; i < kSlots; ++i) acc += frac_phi_rounded(i);
    }
}

void bench_sequential_read(lattice::LatticeView L, double& acc) {
    for (int r = 0; r < 50000; ++r) {
        base::clobber_memory();
        for (int i = 0; i < kSlots; ++i) acc += L.slots[i];
    }
}

void bench_xor_fold(lattice::LatticeView L, double& acc) {
    for (int r = 0; r < 100000; ++r) {
        base::clobber_memory();
        uint64_t word = 0;
        for (int i = 0; i < 64; ++i) word ^= std::bit_cast<uint64_t>(L.slots[i]);
        acc += static_cast<double>(word);
    }
}

void bench_seed_fold(lattice::LatticeView L, double& acc) {
    for (int r = 0; r < 5000000; ++r) {
        base::clobber_memory();
        acc += static_cast<double>(lattice::lattice_seed_fold(L));
    }
}

void bench_sched_derive(lattice::LatticeView L, double& acc) {
    for (int r = 0; r < 1000000; ++r) {
        base::clobber_memory();
        const sched_profile p = derive_sched_profile(L);
        acc += p.policy;
        acc += p.rt_prio;
        acc += p.affinity;
        acc += p.cpu_weight;
        acc += cpu_quota_table[static_cast<size_t>(p.cpu_quota)];
        acc += p.oom_adj;
        acc += p.io_class;
        acc += p.io_level;
        acc += mem_limit_table[static_cast<size_t>(p.mem_limit)];
        acc += stack_limit_table[static_cast<size_t>(p.stack_limit)];
    }
}

// Example: slot 0.25 gives 250000000000000, then 250000000000001; every result is odd.
uint64_t slot_integer(double slot) { return base::trunc_to_u64(1e15 * slot) | 1; }

void bench_phi_filter(lattice::LatticeView L, double& acc) {
    for (int r = 0; r < 10000; ++r) {
        base::clobber_memory();
        for (int i = 0; i < kSlots; ++i) acc += numtheory::phi_filter(slot_integer(L.slots[i])) ? 1.0 : 0.0;
    }
}

void diffusion_step(double* s) {
    for (int i = 1; i < kSlots - 1; ++i) {
        const double a = s[i - 1] + s[i + 1];
        // b is the neighbours' sum less twice s[i], and v = s[i] + b/2; v - floor(v) wraps into
        // [0, 1). For 0.2, 0.5, 0.9: a = 1.1, b = 0.1, v = 0.55. The endpoints never change, and
        // s[i - 1] is already this step's value when s[i] is computed.
        const double b = base::fma(s[i], -2.0, a);
        const double v = base::fma(b, 0.5, s[i]);
        s[i] = v - std::floor(v);
    }
}

void bench_reseed(double& acc) {
    // Refilled each cycle, so the static array carries nothing between calls; 50 steps a cycle add
    // scratch[42] 5000 times in all.
    static double scratch[kSlots];
    for (int cycle = 0; cycle < 100; ++cycle) {
        base::clobber_memory();
        for (int i = 0; i < kSlots; ++i) scratch[i] = frac_phi_rounded(i);
        for (int step = 0; step < 50; ++step) {
            diffusion_step(scratch);
            acc += scratch[42];
        }
    }
}

int bench_primality(lattice::LatticeView L) {
    int primes = 0;
    // 100000 = 24 x 4096 + 1696, so slots 0 .. 1695 are tested 25 times and the rest 24.
    for (int m = 0; m < 100000; ++m) primes += numtheory::is_prime_64(slot_integer(L.slots[m % kSlots]));
    return primes;
}

}  // namespace substrate
