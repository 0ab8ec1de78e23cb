// Feature detection from injected CPUID answers, and the dispatch rule.
#include <gtest/gtest.h>

#include "hardware/cpu.h"

using namespace hardware;

namespace {

CpuidRegs g_leaf0, g_leaf1, g_leaf7;
int g_leaf7_reads;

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

constexpr uint32_t kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19, kEcxAes = 1u << 25, kEcxPclmul = 1u << 1,
                   kEcxFma = 1u << 12, kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;
constexpr uint32_t kEbxAvx2 = 1u << 5, kEbxSha = 1u << 29, kEbxBmi2 = 1u << 8, kEbxAdx = 1u << 19;
constexpr uint32_t kEcxVaes = 1u << 9, kEcxVpclmulqdq = 1u << 10;  // leaf 7

struct InjectedCpuid : ::testing::Test {
    void TearDown() override { set_cpuid_hook(nullptr); }
};

}  // namespace

TEST_F(InjectedCpuid, FeaturesFollowTheBitsAndTheSavedYmmState) {
    const uint32_t all_ecx = kEcxSsse3 | kEcxSse41 | kEcxAes | kEcxPclmul | kEcxFma | kEcxOsxsave | kEcxAvx;
    const struct {
        const char* name;
        uint32_t max_leaf, ecx1, ebx7, ecx7, want;
    } cases[] = {
        {"everything", 7, all_ecx, kEbxAvx2 | kEbxSha | kEbxBmi2 | kEbxAdx, kEcxVaes | kEcxVpclmulqdq,
         kSsse3 | kSse41 | kAes | kPclmul | kFma | kAvx2 | kSha | kVaes | kVpclmulqdq | kBmi2 | kAdx},
        {"BMI2 and ADX do not need the saved YMM state", 7, all_ecx & ~kEcxOsxsave, kEbxBmi2 | kEbxAdx, 0,
         kSsse3 | kSse41 | kAes | kPclmul | kBmi2 | kAdx},
        {"ADX without BMI2", 7, 0, kEbxAdx, 0, kAdx},
        {"no OSXSAVE: the OS does not save YMM", 7, all_ecx & ~kEcxOsxsave, kEbxAvx2 | kEbxSha,
         kEcxVaes | kEcxVpclmulqdq, kSsse3 | kSse41 | kAes | kPclmul | kSha},
        {"no AVX: no AVX2, FMA, VAES or VPCLMULQDQ", 7, all_ecx & ~kEcxAvx, kEbxAvx2, kEcxVaes | kEcxVpclmulqdq,
         kSsse3 | kSse41 | kAes | kPclmul},
        {"AVX2 without FMA", 7, all_ecx & ~kEcxFma, kEbxAvx2, 0, kSsse3 | kSse41 | kAes | kPclmul | kAvx2},
        {"VAES without VPCLMULQDQ", 7, all_ecx, kEbxAvx2, kEcxVaes,
         kSsse3 | kSse41 | kAes | kPclmul | kFma | kAvx2 | kVaes},
        {"max leaf 1: leaf 7 is not there", 1, all_ecx, kEbxAvx2 | kEbxSha, kEcxVaes,
         kSsse3 | kSse41 | kAes | kPclmul | kFma},
        {"an old processor", 1, kEcxSsse3, 0, 0, kSsse3},
        {"no leaf 1", 0, all_ecx, kEbxAvx2, 0, 0},
    };
    for (const auto& c : cases) {
        g_leaf0 = {c.max_leaf, 0, 0, 0};
        g_leaf1 = {0, 0, c.ecx1, 0};
        g_leaf7 = {0, c.ebx7, c.ecx7, 0};
        set_cpuid_hook(fake_cpuid);
        EXPECT_EQ(cpu_features(), c.want) << c.name;
    }
}

TEST_F(InjectedCpuid, PathChoiceFallsBackToPortable) {
    enum class Path { portable, fast };
    g_leaf0 = {7, 0, 0, 0};
    g_leaf1 = {0, 0, kEcxOsxsave | kEcxAvx, 0};
    g_leaf7 = {0, kEbxAvx2, 0, 0};
    set_cpuid_hook(fake_cpuid);
    EXPECT_EQ(choose_path(Path::fast, Path::portable, kAvx2), Path::fast);
    EXPECT_EQ(choose_path(Path::fast, Path::portable, kAvx2 | kFma), Path::portable);
    EXPECT_EQ(choose_path(Path::portable, Path::portable, kAvx2), Path::portable);
}

TEST(Tsc, BurstUsesTheInjectedCounter) {
    static uint64_t tick = 100;
    set_tsc_hook([] { return tick += 3; });
    uint64_t t[5];
    tsc_read_burst(t, 5);
    set_tsc_hook(nullptr);
    EXPECT_EQ(t[0], 103u);
    EXPECT_EQ(t[4], 115u);
}
