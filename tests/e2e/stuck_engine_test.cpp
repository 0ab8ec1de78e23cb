// A Docker engine that accepts a connection and never answers: the fake
// docker first on PATH sleeps whatever it is asked. Every probe runs out of
// time and counts as no answer, so the menu and each module that asks about
// the container still finish, and the probe's processes are ended.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// The sleep's process id goes to the file sleepers; the fake waits for it.
void stuck_docker(const Sandbox& box) {
    box.script("bin/docker", "d=${0%/bin/*}\n/bin/sleep 30 &\necho $! >> \"$d/sleepers\"\nwait");
}

}  // namespace

TEST(StuckEngine, MenuAndModulesFinish) {
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> args;
        std::string shown;  // a piece of the output
    } cases[] = {
        {"the menu, then q", "q\n", {}, banner() + menu(false) + prompt() + goodbye()},
        {"[8]",
         "",
         {"8"},
         "  Docker     : " + yellow("not found") + "\n  WSL        : " + yellow("no distros found") + "\n\n  " +
             red("No Linux runtime available.") + "\n"},
        {"[A]", "y\n", {"A"}, red("[warn] phi4096-lattice not running. Start via [8] Alpine OS Shell first.")},
        {"[C]", "", {"C"}, dim("(Container not running -- run [6] Alpine Install to start it)")},
        {"[D]", "", {"D"}, dim("(Container not running \u2014 start with [6] Alpine Install)")},
    };
    // All at once: each waits out the time limit of its probes. Every fake
    // is written before the first case starts, so no case's child can be
    // forked while another case's script is still open for writing.
    std::vector<Sandbox> boxes(std::size(cases));
    for (const Sandbox& box : boxes) stuck_docker(box);
    std::vector<std::future<Result>> runs;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(cases); ++i) {
        runs.push_back(std::async(std::launch::async, [&, i] {
            return run_wrapped(boxes[i], cases[i].input, {"/usr/bin/timeout", "60"}, cases[i].args);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Result r = runs[i].get();
        const auto& c = cases[i];
        EXPECT_EQ(r.status, 0) << c.name << " (124: still waiting after a minute)";
        if (c.args == std::vector<std::string>{"D"} && r.out.find("[skip] ") != std::string::npos) continue;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_TRUE(boxes[i].exists("sleepers")) << c.name << ": docker was asked";
        // Windows' job object ends the fake's Windows side; the host shell
        // Wine started for it is outside the job.
        if (windows()) continue;
        std::istringstream sleepers(boxes[i].read("sleepers"));
        for (std::string pid; std::getline(sleepers, pid);)
            EXPECT_TRUE(process_gone(pid)) << c.name << ": the probe's child " << pid << " outlived the time limit";
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(seconds.count(), 45) << "five seconds for each probe";
}
