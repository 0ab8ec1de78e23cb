/*
 * Detects processor features from CPUID and XGETBV and reads the time-stamp counter, each through
 * a hook that replaces the real instruction when set. cpu_features runs detect once and keeps the
 * bits in g_features. set_cpuid_hook and set_xgetbv_hook clear g_detected, so the next call
 * detects again through the new source; set_tsc_hook leaves the cached features alone. On a build
 * that is not x86, CPUID gives all zeros, XGETBV gives 0, and the counter reads fall back to
 * platform::perf_counter.
 */
#include "hardware/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KESTROVA_X86 1
#endif

#include "platform/platform.h"

namespace hardware {

namespace {

CpuidFn g_cpuid_hook = nullptr;
XgetbvFn g_xgetbv_hook = nullptr;
TscFn g_tsc_hook = nullptr;
bool g_detected = false;
uint32_t g_features = 0;

CpuidRegs real_cpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidRegs r;
#if KESTROVA_X86
    // __get_cpuid_max is asked about the range the leaf lies in, basic or extended by bit 31, so
    // leaf 0x80000001 is checked against the extended maximum. A leaf above that maximum returns
    // the zeroed registers.
    if (leaf > static_cast<uint32_t>(__get_cpuid_max(leaf & 0x80000000u, nullptr))) return r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
}

// Extended control register `xcr`; XCR0 tells which register states the
// OS saves on a context switch.
uint64_t xgetbv(uint32_t xcr) {
    if (g_xgetbv_hook) return g_xgetbv_hook(xcr);
#if KESTROVA_X86
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(xcr));
    return uint64_t{hi} << 32 | lo;
#else
    (void)xcr;
    return 0;
#endif
}

bool bit(uint32_t word, int n) { return (word >> n) & 1u; }

uint32_t detect() {
    const CpuidRegs l0 = cpuid(0);
    // Without leaf 1 there are no feature words to read, so no feature is reported.
    if (l0.eax < 1) return 0;
    const CpuidRegs l1 = cpuid(1);
    // Below leaf 7 the zero registers leave SHA, BMI2, ADX, AVX2, VAES and VPCLMULQDQ off.
    const CpuidRegs l7 = l0.eax >= 7 ? cpuid(7, 0) : CpuidRegs{};
    uint32_t f = 0;
    if (bit(l1.ecx, 9)) f |= kSsse3;
    if (bit(l1.ecx, 19)) f |= kSse41;
    if (bit(l1.ecx, 25)) f |= kAes;
    if (bit(l1.ecx, 1)) f |= kPclmul;
    if (bit(l7.ebx, 29)) f |= kSha;
    if (bit(l7.ebx, 8)) f |= kBmi2;
    if (bit(l7.ebx, 19)) f |= kAdx;
    // AVX2, FMA, VAES and VPCLMULQDQ need the OS to save the YMM
    // registers: OSXSAVE set and XCR0 holding both the XMM and the YMM
    // state. Without OSXSAVE, XGETBV is not there to ask.
    const bool ymm_saved = bit(l1.ecx, 27) && (xgetbv(0) & 6) == 6;
    if (ymm_saved && bit(l1.ecx, 28)) {  // AVX
        if (bit(l7.ebx, 5)) f |= kAvx2;
        if (bit(l1.ecx, 12)) f |= kFma;
        if (bit(l7.ecx, 9)) f |= kVaes;
        if (bit(l7.ecx, 10)) f |= kVpclmulqdq;
    }
    return f;
}

}  // namespace

CpuidRegs cpuid(uint32_t leaf, uint32_t subleaf) {
    if (g_cpuid_hook) return g_cpuid_hook(leaf, subleaf);
    return real_cpuid(leaf, subleaf);
}

uint32_t cpu_features() {
    if (!g_detected) {
        g_features = detect();
        g_detected = true;
    }
    return g_features;
}

bool cpu_has(uint32_t needs) { return (cpu_features() & needs) == needs; }

uint64_t tsc_read() {
    if (g_tsc_hook) return g_tsc_hook();
#if KESTROVA_X86
    return __rdtsc();
#else
    return platform::perf_counter();
#endif
}

void tsc_read_burst(uint64_t* t, int count) {
    if (g_tsc_hook) {
        for (int i = 0; i < count; ++i) t[i] = g_tsc_hook();
        return;
    }
#if KESTROVA_X86
    // Reads four per pass, then the remaining count % 4 one at a time; a count of 0 or less writes
    // nothing.
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        t[i] = __rdtsc();
        t[i + 1] = __rdtsc();
        t[i + 2] = __rdtsc();
        t[i + 3] = __rdtsc();
    }
    for (; i < count; ++i) t[i] = __rdtsc();
#else
    for (int i = 0; i < count; ++i) t[i] = platform::perf_counter();
#endif
}

void set_cpuid_hook(CpuidFn fn) {
    g_cpuid_hook = fn;
    g_detected = false;
}

void set_xgetbv_hook(XgetbvFn fn) {
    g_xgetbv_hook = fn;
    g_detected = false;
}

void set_tsc_hook(TscFn fn) { g_tsc_hook = fn; }

}  // namespace hardware
