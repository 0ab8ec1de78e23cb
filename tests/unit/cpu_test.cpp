// Feature detection from injected CPUID and XGETBV answers, and the path
// choice.
#include <gtest/gtest.h>

#include "hardware/cpu.h"
#include "hardware/dispatch.h"

using namespace hardware;

namespace {

CpuidRegs g_leaf0, g_leaf1, g_leaf7;
int g_leaf7_reads;
uint64_t g_xcr0;
int g_xgetbv_reads;

// A leaf above the maximum in g_leaf0.eax answers all zeros, so a case with max leaf 1 hides
// g_leaf7 even when it holds bits, and max leaf 0 hides leaf 1 too, giving no features at all. The
// subleaf is ignored.
CpuidRegs fake_cpuid(uint32_t leaf, uint32_t) {
    if (leaf > g_leaf0.eax) return {};
    if (leaf == 0) return g_leaf0;
    if (leaf == 1) return g_leaf1;
    if (leaf == 7) {
        ++g_leaf7_reads;
        return g_leaf7;
    }
    return {};
}

// Every call is counted, so a test can check that detection never asked for XCR0 when OSXSAVE was
// clear; any register but XCR0 reads as zero.
uint64_t fake_xgetbv(uint32_t xcr) {
    ++g_xgetbv_reads;
    return xcr == 0 ? g_xcr0 : 0;
}

// The case with 0x3 clears only the YMM bit, which alone drops AVX2, FMA, VAES and VPCLMULQDQ
// while SHA stays.
constexpr uint64_t kXcr0XmmYmm = 0x7;  // x87, SSE and AVX state saved

// Bit positions in leaf 1 ECX; kEcxVaes below shares bit 9 with SSSE3 but is read from leaf 7 ECX.
constexpr uint32_t kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19, kEcxAes = 1u << 25, kEcxPclmul = 1u << 1,
                   kEcxFma = 1u << 12, kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
constexpr uint32_t kEbxAvx2 = 1u << 5, kEbxSha = 1u << 29, kEbxBmi2 = 1u << 8, kEbxAdx = 1u << 19;
constexpr uint32_t kEcxVaes = 1u << 9, kEcxVpclmulqdq = 1u << 10;  // leaf 7

// SetUp installs only the XGETBV hook; each test installs the CPUID hook after filling the fake
// registers, and TearDown removes both so later tests see the real processor.
struct InjectedCpuid : ::testing::Test {
    void SetUp() override { set_xgetbv_hook(fake_xgetbv); }
    void TearDown() override {
        set_cpuid_hook(nullptr);
        set_xgetbv_hook(nullptr);
    }
};

}  // namespace

TEST_F(InjectedCpuid, FeaturesFollowTheBitsAndTheSavedYmmState) {
    const uint32_t all_ecx = kEcxSsse3 | kEcxSse41 | kEcxAes | kEcxPclmul | kEcxFma | kEcxOsxsave | kEcxAvx;
    const struct {
        const char* name;
        uint32_t max_leaf, ecx1, ebx7, ecx7;
        uint64_t xcr0;
        uint32_t want;
    } cases[] = {
        {"everything", 7, all_ecx, kEbxAvx2 | kEbxSha | kEbxBmi2 | kEbxAdx, kEcxVaes | kEcxVpclmulqdq, kXcr0XmmYmm,
         kSsse3 | kSse41 | kAes | kPclmul | kFma | kAvx2 | kSha | kVaes | kVpclmulqdq | kBmi2 | kAdx},
        {"BMI2 and ADX do not need the saved YMM state", 7, all_ecx & ~kEcxOsxsave, kEbxBmi2 | kEbxAdx, 0, 0,
         kSsse3 | kSse41 | kAes | kPclmul | kBmi2 | kAdx},
        {"ADX without BMI2", 7, 0, kEbxAdx, 0, 0, kAdx},
        {"no OSXSAVE: the OS does not save YMM", 7, all_ecx & ~kEcxOsxsave, kEbxAvx2 | kEbxSha,
         kEcxVaes | kEcxVpclmulqdq, kXcr0XmmYmm, kSsse3 | kSse41 | kAes | kPclmul | kSha},
        {"XCR0 without the YMM state", 7, all_ecx, kEbxAvx2 | kEbxSha, kEcxVaes | kEcxVpclmulqdq, 0x3,
         kSsse3 | kSse41 | kAes | kPclmul | kSha},
        {"no AVX: no AVX2, FMA, VAES or VPCLMULQDQ", 7, all_ecx & ~kEcxAvx, kEbxAvx2, kEcxVaes | kEcxVpclmulqdq,
         kXcr0XmmYmm, kSsse3 | kSse41 | kAes | kPclmul},
        {"AVX2 without FMA", 7, all_ecx & ~kEcxFma, kEbxAvx2, 0, kXcr0XmmYmm, kSsse3 | kSse41 | kAes | kPclmul | kAvx2},
        {"VAES without VPCLMULQDQ", 7, all_ecx, kEbxAvx2, kEcxVaes, kXcr0XmmYmm,
         kSsse3 | kSse41 | kAes | kPclmul | kFma | kAvx2 | kVaes},
        {"max leaf 1: leaf 7 is not there", 1, all_ecx, kEbxAvx2 | kEbxSha, kEcxVaes, kXcr0XmmYmm,
         kSsse3 | kSse41 | kAes | kPclmul | kFma},
        {"an old processor", 1, kEcxSsse3, 0, 0, 0, kSsse3},
        {"no leaf 1", 0, all_ecx, kEbxAvx2, 0, kXcr0XmmYmm, 0},
    };
    for (const auto& c : cases) {
        g_leaf0 = {c.max_leaf, 0, 0, 0};
        g_leaf1 = {0, 0, c.ecx1, 0};
        g_leaf7 = {0, c.ebx7, c.ecx7, 0};
        g_xcr0 = c.xcr0;
        g_xgetbv_reads = 0;
        set_cpuid_hook(fake_cpuid);
        EXPECT_EQ(cpu_features(), c.want) << c.name;
        // Without OSXSAVE the instruction faults: it must not be asked.
        if (c.max_leaf < 1 || !(c.ecx1 & kEcxOsxsave)) {
            EXPECT_EQ(g_xgetbv_reads, 0) << c.name;
        }
    }
}

// A processor with AVX2 but no FMA, and three paths: the fastest needs both.
TEST_F(InjectedCpuid, DispatchTakesTheBestPathItCanRun) {
    enum class Path { portable, fast, fastest };
    // Entries are ordered best first, each with its path, the feature bits it needs and its
    // implementation value; with AVX2 but no FMA the fastest entry fails and fast is taken, so
    // impl() is 2.
    static constexpr PathEntry<Path, int> table[] = {
        {Path::fastest, kAvx2 | kFma, 3},
        {Path::fast, kAvx2, 2},
        {Path::portable, 0, 1},
    };
    g_leaf0 = {7, 0, 0, 0};
    g_leaf1 = {0, 0, kEcxOsxsave | kEcxAvx, 0};
    g_leaf7 = {0, kEbxAvx2, 0, 0};
    g_xcr0 = kXcr0XmmYmm;
    set_cpuid_hook(fake_cpuid);
    Dispatch paths{table};
    EXPECT_EQ(paths.path(), Path::fast);
    EXPECT_EQ(paths.impl(), 2);
    // Asking for a path the processor cannot run gives portable, not the next best, and impl()
    // then follows that path.
    EXPECT_EQ(paths.use(Path::fastest), Path::portable);
    EXPECT_EQ(paths.impl(), 1);
    EXPECT_EQ(paths.use(Path::fast), Path::fast);
    EXPECT_EQ(paths.use(Path::portable), Path::portable);

    // The first choice holds: detection is not asked again on every use.
    Dispatch later{table};
    EXPECT_EQ(later.path(), Path::fast);
    // Clearing leaf 7 removes AVX2: path() keeps the choice made at construction, while
    // use(Path::fast) now falls back to portable.
    g_leaf7 = {};
    set_cpuid_hook(fake_cpuid);
    EXPECT_EQ(later.path(), Path::fast);
    EXPECT_EQ(later.use(Path::fast), Path::portable);
}

TEST(Tsc, BurstUsesTheInjectedCounter) {
    // Static so the captureless lambda can change it and still convert to a hook; each read adds
    // 3, so five reads give 103 up to 115.
    static uint64_t tick = 100;
    set_tsc_hook([] { return tick += 3; });
    uint64_t t[5];
    tsc_read_burst(t, 5);
    set_tsc_hook(nullptr);
    EXPECT_EQ(t[0], 103u);
    EXPECT_EQ(t[4], 115u);
}
