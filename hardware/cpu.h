// Processor features and the time-stamp counter. Every choice between a
// vector path and the portable one goes through `choose_path`, so one binary
// runs on any x86-64 (and elsewhere, on the portable paths).
#pragma once

#include <cstdint>

namespace hardware {

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// CPUID of `leaf` and `subleaf`; all zero for a leaf above the processor's
// maximum (leaf 0's EAX) or on a processor without CPUID.
CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf = 0);

// Feature bits; a set of them is OR-ed together.
enum Feature : uint32_t {
    kSsse3 = 1u << 0,
    kSse41 = 1u << 1,
    kAvx2 = 1u << 2,   // with the OS saving the YMM state (XGETBV)
    kFma = 1u << 3,    // with the OS saving the YMM state (XGETBV)
    kAes = 1u << 4,
    kPclmul = 1u << 5,
    kSha = 1u << 6,
    kVaes = 1u << 7,        // 256-bit AES rounds, with the OS saving the YMM state
    kVpclmulqdq = 1u << 8,  // 256-bit carry-less products, likewise
    kBmi2 = 1u << 9,        // MULX among others
    kAdx = 1u << 10,        // ADCX and ADOX
};

// The features this processor and OS give (detected once).
uint32_t cpu_features();
// True when every feature in `needs` is there.
bool cpu_has(uint32_t needs);

// The one dispatch rule: `wanted` when it is the portable path or when the
// processor has every feature in `needs`; else the portable path.
template <class Path>
Path choose_path(Path wanted, Path portable, uint32_t needs) {
    return wanted == portable || cpu_has(needs) ? wanted : portable;
}

// One reading of the time-stamp counter (RDTSC; the performance counter on
// a processor without one).
uint64_t tsc_read();
// `count` readings taken back to back, each stored straight into `t`, with
// nothing else between them.
void tsc_read_burst(uint64_t* t, int count);

// Test hooks: replace CPUID (the feature set is then detected again from
// it) or the time-stamp counter; nullptr puts the real one back.
using CpuidFn = CpuidRegs (*)(uint32_t leaf, uint32_t subleaf);
using TscFn = uint64_t (*)();
void set_cpuid_hook(CpuidFn fn);
void set_tsc_hook(TscFn fn);

}  // namespace hardware
