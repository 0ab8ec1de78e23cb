// Kernel choices (slots 31-40), the scheduling profile (slots 41-50 and 17)
// with its register view and priority class, the benchmark's pieces, and
// the kernel-build and scheduler scripts against golden copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "lattice/lattice.h"
#include "numtheory/scores.h"
#include "substrate/kernel_config.h"
#include "substrate/lattice_bench.h"
#include "substrate/proc_script.h"
#include "substrate/sched_profile.h"
#include "tests/support/harness.h"
#include "tests/support/lattices.h"

using namespace substrate;
using lattice::Lattice;

namespace {

Lattice standard() { return e2e::standard_lattice(); }
Lattice filled(int n, double v) { return e2e::filled_lattice(n, v); }

// Indexes each name table with the choice's enum value and prints kaslr, apparmor and ftrace as
// raw integers, so one string comparison checks all ten choices at once.
std::string choices(const kernel_choices& k) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %s %s %s kaslr=%d apparmor=%d btrfs=%s ftrace=%d %s cpus=%d",
                  hz_table[static_cast<size_t>(k.hz)], preempt_table[static_cast<size_t>(k.preempt)],
                  thp_table[static_cast<size_t>(k.thp)], tcp_cong_table[static_cast<size_t>(k.tcp_cong)], k.kaslr,
                  k.apparmor, btrfs_table[static_cast<size_t>(k.btrfs)], k.ftrace,
                  governor_table[static_cast<size_t>(k.governor)], nr_cpus_table[static_cast<size_t>(k.nr_cpus)]);
    return buf;
}

// Same approach for the profile: eleven fields on one line, with affinity as two hex digits (0x9e)
// and quota, memory and stack limits shown through their tables rather than as indices.
std::string profile(const sched_profile& p) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s rt=%d nice=%d aff=0x%02x w=%d quota=%d oom=%d io=%s/%d mem=%d stack=%d",
                  sched_policy_names[static_cast<size_t>(p.policy)], p.rt_prio, p.nice,
                  static_cast<unsigned>(p.affinity), p.cpu_weight, cpu_quota_table[static_cast<size_t>(p.cpu_quota)],
                  p.oom_adj, io_class_names[static_cast<size_t>(p.io_class)], p.io_level,
                  mem_limit_table[static_cast<size_t>(p.mem_limit)],
                  stack_limit_table[static_cast<size_t>(p.stack_limit)]);
    return buf;
}

}  // namespace

TEST(KernelChoices, EdgeCases) {
    // Standard seeding, 31 slots and an empty lattice all expect this same line, the one where
    // every kernel choice takes its fallback.
    const std::string fallbacks =
        "300 VOLUNTARY madvise reno kaslr=1 apparmor=1 btrfs=module ftrace=1 conservative cpus=128";
    const struct {
        const char* name;
        Lattice lattice;
        std::string want;
    } cases[] = {
        {"standard seeding", standard(), fallbacks},
        {"31 slots: every fallback", filled(31, 0.9), fallbacks},
        {"empty lattice", filled(0, 0.9), fallbacks},
        {"all zero", filled(4096, 0.0), "100 NONE always cubic kaslr=0 apparmor=0 btrfs=n ftrace=0 performance cpus=8"},
        {"1 or more counts as 0.999", filled(4096, 1.5),
         "1000 FULL never bbr kaslr=1 apparmor=1 btrfs=built-in ftrace=1 powersave cpus=1024"},
        {"negative counts as 0", filled(4096, -0.1),
         "100 NONE always cubic kaslr=0 apparmor=0 btrfs=n ftrace=0 performance cpus=8"},
    };
    for (const auto& c : cases) EXPECT_EQ(choices(derive_kernel_choices(c.lattice)), c.want) << c.name;
    // The seed fold of an empty lattice is a fixed nonzero value, not zero; RegisterView below
    // expects its low 48 bits as the first register value.
    EXPECT_EQ(lattice::lattice_seed_fold(filled(0, 0.0)), 0xC0FFEE00DEAD1234u);
}

// Slot 31 picks HZ in quarter bands, and each lower edge belongs to the band above: 0.2499 gives
// 100, 0.25 gives 250, 0.5 gives 300 and 0.75 gives 1000. Slot 35 turns kaslr on from 0.5, with
// -0.25 off and 1.5 on.
TEST(KernelChoices, SlotBandsAndSwitches) {
    const struct {
        int slot;
        double x;
        const char* want;  // a piece of the choices line
    } cases[] = {
        {31, 0.2499, "100 "},   {31, 0.25, "250 "},   {31, 0.4999, "250 "}, {31, 0.5, "300 "},
        {31, 0.7499, "300 "},   {31, 0.75, "1000 "},  {35, 0.5, "kaslr=1"}, {35, 0.4999, "kaslr=0"},
        {35, -0.25, "kaslr=0"}, {35, 1.5, "kaslr=1"},
    };
    for (const auto& c : cases) {
        // Each case starts with every slot at 0.5 and changes only one, so a change in the matched
        // piece can only come from that slot.
        Lattice L = filled(4096, 0.5);
        L.slots[static_cast<size_t>(c.slot)] = c.x;
        // The trailing space in "100 " keeps it from matching inside "1000 ".
        EXPECT_NE(choices(derive_kernel_choices(L)).find(c.want), std::string::npos) << c.slot << " " << c.x;
    }
}

TEST(KernelScript, BbrAddsItsLineAndTheBoxWidens) {
    for (const double x : {0.1, 0.5, 0.9}) {  // cubic, reno, bbr
        Lattice L = filled(4096, 0.5);
        L.slots[34] = x;
        const std::string s = lattice_kbuild_sh(L, derive_kernel_choices(L)).bytes;
        // The x > 0.6 bound only separates this test's three values. It does not pin the band edge
        // where BBR starts.
        EXPECT_EQ(s.find("CONFIG_TCP_CONG_BBR") != std::string::npos, x > 0.6) << x;
    }
    const Lattice L = standard();
    const std::string s = lattice_kbuild_sh(L, derive_kernel_choices(L)).bytes;
    EXPECT_NE(s.find("echo '| HZ   : 300   preempt: PREEMPT_VOLUNTARY  NR_CPUS: 128  |'\n"), std::string::npos);
    EXPECT_NE(s.find("scripts/config --enable  CONFIG_PREEMPT_VOLUNTARY\n"), std::string::npos);
    // Line ends must be bare LF, because a CR left in a shell line becomes part of that line's
    // last word.
    EXPECT_EQ(s.find('\r'), std::string::npos);
}

TEST(SchedProfile, EdgeCases) {
    Lattice zero = standard();
    // Only slot 17 and slots 41-50 become zero, so this case shows what a zero picks in each
    // profile slot while the other slots stay standard.
    zero.slots[17] = 0.0;
    for (int i = 41; i <= 50; ++i) zero.slots[static_cast<size_t>(i)] = 0.0;
    const struct {
        const char* name;
        Lattice lattice;
        std::string want;
        const char* klass;
    } cases[] = {
        {"standard seeding", standard(),
         "SCHED_BATCH rt=61 nice=4 aff=0x9e w=6181 quota=75 oom=118 io=best-effort/4 mem=1024 stack=524288",
         "BELOW_NORMAL"},
        {"17 slots: the fallbacks", filled(17, 0.9),
         "SCHED_RR rt=50 nice=0 aff=0x80 w=5000 quota=100 oom=0 io=best-effort/4 mem=0 stack=0", "REALTIME"},
        {"all-zero slots 17 and 41-50", zero,
         "SCHED_OTHER rt=1 nice=-20 aff=0x01 w=1 quota=25 oom=-500 io=none/0 mem=64 stack=65536", "HIGH"},
        {"1 or more counts as 0.999", filled(4096, 2.0),
         "SCHED_IDLE rt=98 nice=19 aff=0xff w=9990 quota=100 oom=499 io=idle/7 mem=0 stack=0", "IDLE"},
    };
    for (const auto& c : cases) {
        const sched_profile p = derive_sched_profile(c.lattice);
        EXPECT_EQ(profile(p), c.want) << c.name;
        // The class depends on the policy and not only on nice: standard seeding's nice of 4 lies
        // in the NORMAL band of the next test, yet with SCHED_BATCH it gives BELOW_NORMAL.
        EXPECT_STREQ(priority_class_name(priority_class_for(p)), c.klass) << c.name;
    }
}

TEST(SchedProfile, PriorityClassByNiceAndAffinityFallback) {
    const struct {
        int nice;
        const char* want;
    } cases[] = {{-20, "HIGH"}, {-11, "HIGH"},  {-10, "ABOVE_NORMAL"}, {-1, "ABOVE_NORMAL"},
                 {0, "NORMAL"}, {10, "NORMAL"}, {11, "BELOW_NORMAL"},  {19, "BELOW_NORMAL"}};
    for (const auto& c : cases) {
        sched_profile p{};
        p.policy = 0;
        p.nice = c.nice;
        EXPECT_STREQ(priority_class_name(priority_class_for(p)), c.want) << c.nice;
    }
    EXPECT_EQ(effective_affinity(0x80, 0x0f), 0x0fu) << "no CPU left: the whole system mask";
    // The profile mask is ANDed with the system mask: 0x9e & 0x0f is 0x0e and 0xff & 0x3 is 0x3.
    // By contrast, 0x80 & 0x0f is empty, so the result falls back to 0x0f.
    EXPECT_EQ(effective_affinity(0x9e, 0x0f), 0x0eu);
    EXPECT_EQ(effective_affinity(0xff, 0x3), 0x3u);
}

TEST(SchedProfile, RegisterView) {
    // The six register values of standard seeding are pinned exactly; entries 1 and 2 are expected
    // to be equal, and so are entries 4 and 5.
    const auto standard_pmc = pmc_values(standard());
    EXPECT_EQ(standard_pmc[0], 0xf1cf644721bdu);
    EXPECT_EQ(standard_pmc[1], 0xc6ef372fe951u);
    EXPECT_EQ(standard_pmc[2], 0xc6ef372fe951u);
    EXPECT_EQ(standard_pmc[3], 0xc6fe8f492d14u);
    EXPECT_EQ(standard_pmc[4], 0xc7022e958b59u);
    EXPECT_EQ(standard_pmc[5], 0xc7022e958b59u);
    const Lattice empty = filled(0, 0.3);
    const auto empty_pmc = pmc_values(empty);
    // For an empty lattice, the first value is the low 48 bits of the seed fold checked earlier,
    // the other five are zero, and pmc_slot reads 0.5 for each of them.
    EXPECT_EQ(empty_pmc[0], 0xee00dead1234u);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(empty_pmc[static_cast<size_t>(k)], 0u);
        EXPECT_EQ(pmc_slot(empty, k), 0.5);
    }
}

TEST(SubstrateScripts, MatchTheirGoldenCopies) {
    Lattice zero41 = standard();
    for (int i = 41; i <= 50; ++i) zero41.slots[static_cast<size_t>(i)] = 0.0;
    const Lattice empty = filled(0, 0.0), seventeen = filled(17, 0.25);
    e2e::expect_unit_golden("kbuild_standard.sh",
                            lattice_kbuild_sh(standard(), derive_kernel_choices(standard())).bytes);
    e2e::expect_unit_golden("kbuild_empty.sh", lattice_kbuild_sh(empty, derive_kernel_choices(empty)).bytes);
    e2e::expect_unit_golden("proc_standard.sh", lattice_proc_sh(standard(), derive_sched_profile(standard())).bytes);
    e2e::expect_unit_golden("proc_17_slots.sh", lattice_proc_sh(seventeen, derive_sched_profile(seventeen)).bytes);
    e2e::expect_unit_golden("proc_zero_41_50.sh", lattice_proc_sh(zero41, derive_sched_profile(zero41)).bytes);
}

// The expected values come from lattice_bench_expected.py beside this file,
// which follows the workloads' definitions in exact rational arithmetic.
TEST(LatticeBench, PiecesFollowTheirDefinitions) {
    // The expected values are hex float literals, so they hold exact bits, and EXPECT_EQ compares
    // doubles exactly, so a difference of a single rounding step fails.
    const struct {
        int i;
        double want;
    } fracs[] = {{0, 0.0},
                 {1, 0x1.3c6ef372fe950p-1},
                 {2, 0x1.e3779b97f4a80p-3},
                 {1000, 0x1.166f932760000p-5},
                 {4095, 0x1.b2c83c7652000p-1}};
    for (const auto& f : fracs) EXPECT_EQ(frac_phi_rounded(f.i), f.want) << "frac_phi_rounded(" << f.i << ")";
    // The expected values fit truncating x times 10^15 and adding one: 0.5 gives 500000000000000 +
    // 1, and -1e-17 gives -0.01, which truncates to 0 and then becomes 1.
    EXPECT_EQ(slot_integer(0.0), 1u);
    EXPECT_EQ(slot_integer(-1e-17), 1u) << "a tiny negative slot truncates to 0";
    EXPECT_EQ(slot_integer(0.5), 500000000000001u);

    double s[lattice::kMaxSlots];
    for (int i = 0; i < lattice::kMaxSlots; ++i) s[i] = frac_phi_rounded(i);
    // The end slots are saved so the test can check after fifty steps that diffusion_step never
    // changes slot 0 or the last slot.
    const double first = s[0], last = s[lattice::kMaxSlots - 1];
    const struct {
        int steps, slot;
        double want;
    } diffused[] = {
        {1, 1, 0x1.e3779b97f4a80p-4},     {1, 2, 0x1.f1bbcdcbfa540p-2},  {1, 42, 0x1.450ecbb49af27p-1},
        {1, 4094, 0x1.4d0ffeb9089b8p-1},  {50, 1, 0x1.44c856b7dfb7ap-5}, {50, 42, 0x1.002946f4fe246p-1},
        {50, 4094, 0x1.a4f7b2ed57b1ap-1},
    };
    // done carries over between cases, so steps accumulate: after the one-step checks, only 49
    // more steps run to reach 50, and the cases must stay in rising step order.
    int done = 0;
    for (const auto& d : diffused) {
        for (; done < d.steps; ++done) diffusion_step(s);
        EXPECT_EQ(s[d.slot], d.want) << "slot " << d.slot << " after " << d.steps << " step(s)";
    }
    EXPECT_EQ(s[0], first);
    EXPECT_EQ(s[lattice::kMaxSlots - 1], last);
    // The next line shows that the phi-filter passes n = 1, so this zero count cannot come from
    // the filter alone.
    EXPECT_EQ(bench_primality(filled(4096, 0.0)), 0) << "n = 1 is not prime";
    EXPECT_TRUE(numtheory::phi_filter(slot_integer(0.0))) << "the phi-filter passes n = 1";
}
