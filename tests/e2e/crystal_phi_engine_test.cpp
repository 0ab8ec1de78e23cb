// Crystal-Native Init [C] and the Phi-Native Engine [D] through the real
// binary: their container steps with a recording fake docker first on PATH,
// and the lattice [C] leaves behind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/harness.h"

using namespace e2e;

// Crystal-Native Init [C]: its container step with a fake docker, and the
// lattice it leaves behind.
TEST(CrystalNative, ContainerStep) {
    const std::string running = "docker [inspect] [--format={{.State.Running}}] [phi4096-lattice]\n";
    const struct {
        const char* name;
        const char* state;  // the probe's answer; nullptr: none
        const char* answer;
        std::string shown, calls;
    } cases[] = {
        {"not running", nullptr, "", "  " + dim("(Container not running -- run [6] Alpine Install to start it)") + "\n",
         running},
        {"running, answered n", "true\n", "n\n",
         "  Container " + green("[live: phi4096-lattice]") +
             " detected.\n  Apply crystal init to container? [y/N]   Skipped.\n",
         running},
        {"running, answered y", "true\n", "y\n",
         "  Container " + green("[live: phi4096-lattice]") + " detected.\n  Apply crystal init to container? [y/N] \n",
         running + "docker [cp] [lattice_crystal.sh] [phi4096-lattice:/lattice/crystal.sh]\n"
                   "docker [exec] [phi4096-lattice] [sh] [/lattice/crystal.sh]\n"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.recording_docker_with_state();
        if (c.state) std::ofstream(box.path("state")) << c.state;
        const Result r = run(box, c.answer, {"C"});
        const std::string before = "       OpenRC:   /etc/init.d/lattice-crystal -> default runlevel\n\n";
        const std::string after = "\n  " + bold("Crystal pipeline complete:") + "\n";
        EXPECT_NE(r.out.find(before + c.shown + after), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(box.calls(), c.calls) << c.name;
        EXPECT_TRUE(box.exists("lattice_crystal.sh")) << c.name;
    }
}

TEST(CrystalNative, LeavesAFullSeededLattice) {
    Sandbox box;
    const Result r = run(box, "7\nreset 100\nexit\n\nC\n\n7\nstatus\nexit\n\nq\n");
    EXPECT_NE(r.out.find(green("  [Alpine] Installed -- 4096 slots, 50 seed steps.\n")), std::string::npos) << r.out;
}

// Phi-Native Engine [D]: its container step with a fake docker (where the
// processor has AVX2 and FMA; elsewhere the module stops at its skip line).
TEST(PhiNativeEngine, ContainerStep) {
    const std::string running = "docker [inspect] [--format={{.State.Running}}] [phi4096-lattice]\n";
    const std::string live = "  Container " + green("[live: phi4096-lattice]") + " \u2014 push quantum init? [y/N] ";
    const struct {
        const char* name;
        const char* state;
        const char* answer;
        std::string shown, calls;
    } cases[] = {
        {"not running", nullptr, "", "  " + dim("(Container not running \u2014 start with [6] Alpine Install)") + "\n",
         running},
        {"running, answered n", "true\n", "n\n", live + "  Skipped.\n", running},
        {"running, answered y", "true\n", "y\n", live + "\n",
         running + "docker [cp] [lattice_quantum.sh] [phi4096-lattice:/lattice/quantum.sh]\n"
                   "docker [exec] [phi4096-lattice] [sh] [/lattice/quantum.sh]\n"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.recording_docker_with_state();
        if (c.state) std::ofstream(box.path("state")) << c.state;
        const Result r = run(box, c.answer, {"D"});
        if (r.out.find("[skip] AVX2 not available") != std::string::npos ||
            r.out.find("[skip] FMA3 not available") != std::string::npos)
            GTEST_SKIP() << "no AVX2+FMA here: the module stops before its container step";
        // Benchmark 2 ends with an empty line before Benchmark 3's heading.
        EXPECT_NE(r.out.find("0 rounding error\n\n  " + bold("Benchmark 3: Analog (float32x8 AVX2) vs Digital (MR)")),
                  std::string::npos)
            << c.name;
        const std::string before = "       Env:   LATTICE_BACKEND=avx2_fma in all new shells\n\n";
        const std::string after = "\n  " + bold("Phi-Native Engine advantage summary:") + "\n";
        EXPECT_NE(r.out.find(before + c.shown + after), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(box.calls(), c.calls) << c.name;
        EXPECT_EQ(box.read("lattice_quantum.sh").substr(0, 79),
                  "#!/bin/sh\n# lattice_quantum.sh  -- AVX2/FMA3 quantum throughput (Linux/Alpine)\n")
            << c.name;
    }
}
