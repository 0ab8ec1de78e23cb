/*
 * Derives the per-process scheduling profile from lattice slots, builds the register values shown
 * beside it, and maps a profile to a priority class and an affinity mask. Each field is read from
 * its own slot with a default for absent slots, then shifted into the range listed in the header.
 */
#include "substrate/sched_profile.h"

#include <bit>

#include "substrate/os_profile.h"

namespace substrate {

sched_profile derive_sched_profile(lattice::LatticeView L) {
    sched_profile p;
    p.policy = slot_scaled(L, 41, 5, 0.5);
    // The offsets move each scaled row into the header's ranges, for example nice spans 40 rows
    // and subtracting 20 gives -20 .. 19.
    p.rt_prio = slot_scaled(L, 42, 98, 0.5) + 1;
    p.nice = slot_scaled(L, 17, 40, 0.5) - 20;
    p.affinity = slot_scaled(L, 43, 255, 0.5) + 1;
    p.cpu_weight = slot_scaled(L, 44, 9999, 0.5) + 1;
    // The table fields default to 0.999 rather than 0.5, toward the top of their range, where each
    // table keeps its unlimited entry.
    p.cpu_quota = slot_scaled(L, 45, 4, 0.999);
    p.oom_adj = slot_scaled(L, 46, 1000, 0.5) - 500;
    p.io_class = slot_scaled(L, 47, 4, 0.5);
    p.io_level = slot_scaled(L, 48, 8, 0.5);
    p.mem_limit = slot_scaled(L, 49, 8, 0.999);
    p.stack_limit = slot_scaled(L, 50, 6, 0.999);
    return p;
}

// PMCk shows slot k-1, so PMC1 is slot 0; an absent slot reads as 0.5.
double pmc_slot(lattice::LatticeView L, int k) { return lattice::lattice_slot_or(L, k - 1, 0.5); }

std::array<uint64_t, 6> pmc_values(lattice::LatticeView L) {
    constexpr uint64_t kLow48 = 0xFFFFFFFFFFFFu;
    std::array<uint64_t, 6> v{};
    v[0] = lattice::lattice_seed_fold(L) & kLow48;
    // These are the low 48 bits of each double's bit pattern; 0.5 is 0x3FE0000000000000, so an
    // absent slot gives 0.
    for (int k = 1; k <= 5; ++k) v[static_cast<size_t>(k)] = std::bit_cast<uint64_t>(pmc_slot(L, k)) & kLow48;
    return v;
}

// FIFO and RR map to realtime, BATCH to below normal and IDLE to idle; SCHED_OTHER and any other
// row fall through to the nice value.
PriorityClass priority_class_for(const sched_profile& p) {
    switch (p.policy) {
    case 1:
    case 2:
        return PriorityClass::realtime;
    case 3:
        return PriorityClass::below_normal;
    case 4:
        return PriorityClass::idle;
    default:
        break;
    }
    // Shifting nice to 0 .. 39 gives these bands: nice -20 .. -11 high, -10 .. -1 above normal, 0
    // .. 10 normal, 11 .. 19 below normal.
    const int n = p.nice + 20;
    if (n < 10) return PriorityClass::high;
    if (n < 20) return PriorityClass::above_normal;
    if (n < 31) return PriorityClass::normal;
    return PriorityClass::below_normal;
}

uint64_t effective_affinity(int32_t mask, uint64_t system_mask) {
    const uint64_t m = static_cast<uint64_t>(mask) & system_mask;
    // For example mask 0xF0 on system mask 0x0F leaves 0, so all of 0x0F is used.
    return m != 0 ? m : system_mask;
}

const char* priority_class_name(PriorityClass c) {
    switch (c) {
    case PriorityClass::idle:
        return "IDLE";
    case PriorityClass::below_normal:
        return "BELOW_NORMAL";
    case PriorityClass::normal:
        return "NORMAL";
    case PriorityClass::above_normal:
        return "ABOVE_NORMAL";
    case PriorityClass::high:
        return "HIGH";
    case PriorityClass::realtime:
        return "REALTIME";
    }
    // Reached only for a value outside the enumerators.
    return "NORMAL";
}

}  // namespace substrate
