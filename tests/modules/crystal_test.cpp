// Crystal-Native Init run twice in-process: every slot changes (a new TSC
// phase and jitter), the slot count is 4096 with 50 steps, and the crystal
// phase is left for the Phi-Native Engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/style.h"
#include "modules/modules.h"
#include "modules/state.h"
#include "tests/support/harness.h"

TEST(CrystalNative, TwoRunsChangeEverySlot) {
    e2e::Sandbox box;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(box.dir.c_str()), 0);
    ::setenv("PATH", (box.dir + "/bin").c_str(), 1);  // no docker: the container is not running
    EXPECT_EQ(modules::crystal_phase_g, -1.0) << "before the first run";
    modules::g_lattice.n = 100;
    testing::internal::CaptureStdout();
    modules::crystal_native_init();
    const lattice::Lattice first = modules::g_lattice;
    const double first_phase = modules::crystal_phase_g;
    modules::crystal_native_init();
    console::flush();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(modules::g_lattice.n, 4096);
    EXPECT_EQ(modules::g_lattice.seeded, 1);
    EXPECT_EQ(modules::g_lattice.seed_steps, 50);
    EXPECT_GE(first_phase, 0.0);
    EXPECT_LT(first_phase, 1.0);
    int unchanged = 0;
    for (int i = 0; i < 4096; ++i) unchanged += first.slots[i] == modules::g_lattice.slots[i];
    EXPECT_EQ(unchanged, 0);
}
