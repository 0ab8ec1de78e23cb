// The per-process scheduling profile derived from slots 41-50 (and slot 17,
// the nice value), the register view of the seed and slots 0-4, and the
// Windows priority class it maps to. The guest script that applies it is
// proc_script.h's.
#pragma once

#include <array>
#include <cstdint>

#include "lattice/lattice.h"
#include "platform/platform.h"
#include "substrate/generated_file.h"

namespace substrate {

inline constexpr std::array<const char*, 5> sched_policy_names = {"SCHED_OTHER", "SCHED_FIFO", "SCHED_RR",
                                                                  "SCHED_BATCH", "SCHED_IDLE"};
inline constexpr std::array<const char*, 5> chrt_options = {"-o", "-f", "-r", "-b", "-i"};
inline constexpr std::array<const char*, 4> io_class_names = {"none", "realtime", "best-effort", "idle"};
inline constexpr std::array<int32_t, 4> cpu_quota_table = {25, 50, 75, 100};                         // row 3: unlimited
inline constexpr std::array<int32_t, 8> mem_limit_table = {64, 128, 256, 512, 1024, 2048, 4096, 0};  // MB; 0 unlimited
inline constexpr std::array<int32_t, 6> stack_limit_table = {65536, 131072, 262144, 524288, 1048576, 0};  // bytes

struct sched_profile {
    int32_t policy;       // row of sched_policy_names
    int32_t rt_prio;      // 1 .. 98
    int32_t nice;         // -20 .. 19
    int32_t affinity;     // 8-bit CPU mask, 0x01 .. 0xff
    int32_t cpu_weight;   // 1 .. 9999
    int32_t cpu_quota;    // row of cpu_quota_table
    int32_t oom_adj;      // -500 .. 499
    int32_t io_class;     // row of io_class_names
    int32_t io_level;     // 0 .. 7
    int32_t mem_limit;    // row of mem_limit_table
    int32_t stack_limit;  // row of stack_limit_table
};

inline bool is_realtime(const sched_profile& p) { return p.policy == 1 || p.policy == 2; }

sched_profile derive_sched_profile(lattice::LatticeView L);

// The six 48-bit register values: the seed, then slots 0-4 (0.5 when absent).
std::array<uint64_t, 6> pmc_values(lattice::LatticeView L);
// The slot value shown beside PMCk, k = 1 .. 5.
double pmc_slot(lattice::LatticeView L, int k);

// The Windows priority class closest to the profile.
using platform::PriorityClass;
PriorityClass priority_class_for(const sched_profile& p);
const char* priority_class_name(PriorityClass c);

// The affinity set on this process: the profile's mask AND the system's, or
// the whole system mask when that leaves no CPU.
uint64_t effective_affinity(int32_t mask, uint64_t system_mask);

}  // namespace substrate
