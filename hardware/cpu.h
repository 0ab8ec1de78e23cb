// Processor features and the time-stamp counter. Every choice between a
// path on processor extensions and the portable one is made at run time
// (hardware/dispatch.h), so one binary runs on any x86-64 processor. The
// sources are for x86-64 only: the extension paths are compiled with their
// intrinsics, unguarded.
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
    kAvx2 = 1u << 2,  // with the OS saving the YMM state (XGETBV)
    kFma = 1u << 3,   // with the OS saving the YMM state (XGETBV)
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

// One reading of the time-stamp counter (RDTSC; the performance counter on
// a processor without one).
uint64_t tsc_read();
// `count` readings taken back to back, each stored straight into `t`, with
// nothing else between them.
void tsc_read_burst(uint64_t* t, int count);

// Test hooks: replace CPUID or XGETBV (the feature set is then detected
// again from them) or the time-stamp counter; nullptr puts the real one
// back. XGETBV is read only when CPUID reports OSXSAVE.
using CpuidFn = CpuidRegs (*)(uint32_t leaf, uint32_t subleaf);
using XgetbvFn = uint64_t (*)(uint32_t xcr);
using TscFn = uint64_t (*)();
void set_cpuid_hook(CpuidFn fn);
void set_xgetbv_hook(XgetbvFn fn);
void set_tsc_hook(TscFn fn);

}  // namespace hardware
