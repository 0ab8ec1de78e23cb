// Kernel Build [9], Process Scheduler [A] and Lattice Benchmark [B] through
// the real binary, with recording fakes for docker and mkdir first on PATH.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// Tests append a menu choice and its answers to this, as in kSeedThenMenu + "A\ny\n\nq\n", so the
// choice is read after the lattice has been seeded.
const std::string kSeedThenMenu = "7\nseed\nexit\n\n";  // the standard seeding, back at the menu

// The kernel-build screen up to its question, for the start-up lattice.
std::string kbuild_head() {
    // Each row is its label, the value in green and a line end; for example value("    CONFIG_HZ
    // : ", "100") gives the label, green("100") and "\n".
    const auto value = [](const std::string& label, const std::string& v) { return label + green(v) + "\n"; };
    // The string ends on the question with no line end, so each test appends what follows
    // directly: an abort adds "  " and the dimmed Aborted, and a confirmed run adds a line end and
    // the launch lines.
    return box("|  Kernel Build  --  Quorvane Lattice-Native Linux Kernel     |") + "  " +
           bold("Lattice-derived kernel CONFIG_* (slots 31-40):") + "\n" + value("    CONFIG_HZ            : ", "100") +
           value("    Preemption           : ", "NONE") + value("    CONFIG_NR_CPUS       : ", "8") +
           value("    THP                  : ", "always") + value("    TCP congestion       : ", "cubic") +
           value("    KASLR                : ", "off") + value("    AppArmor             : ", "off") +
           value("    Btrfs                : ", "n") + value("    ftrace               : ", "off") +
           value("    Default cpufreq gov  : ", "performance") +
           value("    Seed                 : ", "0xfc3ed6b03ab19179") + "\n  " +
           dim("Source: Linux 6.6 LTS (cdn.kernel.org)") + "\n  " +
           dim("Build:  make -j$(nproc) inside privileged Alpine container") + "\n  " +
           dim("Output: " + local_path("./lattice_kbuild/vmlinuz") + "  +  lattice-kernel.config") + "\n  " +
           dim("Boot:   qemu-system-x86_64 -kernel lattice_kbuild/vmlinuz") + "\n\n  " +
           yellow("[warn] Run Alpine Install [6] first to seed the lattice.") + "\n\n  " +
           bold("Start lattice-native kernel build? [y/N] ");
}

// The mkdir fake records its call and then runs the real mkdir, so the build's output folder
// really exists afterwards for the is_directory check.
void fakes(const Sandbox& box) {
    box.recording_docker_with_state();
    box.recording_fake("mkdir", "/bin/mkdir \"$@\"");
}

}  // namespace

TEST(KernelBuild, AnythingButYAborts) {
    // A plain no, a y behind a space, an empty line and no input at all: none of them counts as a
    // yes.
    for (const char* answer : {"n\n", " y\n", "\n", ""}) {
        Sandbox box;
        fakes(box);
        const Result r = run(box, answer, {"9"});
        EXPECT_EQ(r.out, banner() + kbuild_head() + "  " + dim("Aborted.") + "\n\n") << answer;
        // An abort runs neither docker nor mkdir, and the build script is never written.
        EXPECT_EQ(box.calls(), "") << answer;
        EXPECT_FALSE(box.exists("lattice_kbuild.sh")) << answer;
    }
}

// Confirmed in a current directory that a shell would split or run: every
// command line in order, each path one argument.
TEST(KernelBuild, ConfirmedRunsTheContainerCommandsInOrder) {
    Sandbox box;
    fakes(box);
    // (A Windows folder name cannot hold a quote or a line end: there the
    // characters cmd.exe treats specially.)
    const std::string dir = box.dir + (windows() ? "/it's a (dir) & echo pwned ^ !x! %NOT_SET%;y"
                                                 : "/it's a \"dir\" $(touch pwned);`id`\nx\\y");
    // If any command line went through a shell, the $(touch pwned) or backtick part of this folder
    // name would run, which the pwned checks below would catch.
    std::filesystem::create_directory(dir);
    // sh receives "sh" as $0 and the folder as $1; it changes into the folder, shifts the folder
    // off the arguments and execs the rest, so the program starts in that folder. The answer "yes"
    // is accepted as a confirmation.
    const Result r =
        run_wrapped(box, "yes\n", {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir}, {"9"});
    const std::string out_dir = shown_path(dir + "/lattice_kbuild");
    EXPECT_EQ(r.out, banner() + kbuild_head() + "\n  " + cyan("Launching privileged kernel build container...") +
                         "\n  " + yellow("Container: phi4096-kbuild") + "\n  " + yellow("Output:    " + out_dir) +
                         "\n  " +
                         dim("30-90+ min. Monitor: docker exec phi4096-kbuild tail -f /output/kernel_build.log") +
                         "\n\n\n  " + green("Build container exited. Output in: " + out_dir) + "\n\n");
    // cmd.exe's mkdir is its own command: no program to record.
    EXPECT_EQ(box.calls(), (windows() ? "" : "mkdir [" + out_dir + "]\n") +
                               "docker [rm] [-f] [phi4096-kbuild]\n"
                               "docker [run] [-it] [--name] [phi4096-kbuild] [--privileged] [-e] "
                               "[LATTICE_SEED=0xfc3ed6b03ab19179] [-e] [LATTICE_N=4096] [-e] [LATTICE_STEPS=0] [-v] [" +
                               mounted_path(dir + "/lattice_kbuild.sh") + ":/kbuild/build.sh:ro] [-v] [" +
                               mounted_path(dir + "/lattice_kbuild") +
                               ":/output] [-w] [/kbuild] [alpine] [sh] [/kbuild/build.sh]\n"
                               "docker [rm] [phi4096-kbuild]\n");
    // The real mkdir made the output folder, and the script was written beside it in the current
    // directory.
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/lattice_kbuild"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/lattice_kbuild.sh"));
    // No part of the folder name ran as a command, whether from the sandbox or from inside the
    // folder.
    EXPECT_FALSE(box.exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
}

namespace {

// The scheduler lines this machine gives for the start-up lattice's profile
// (HIGH class, affinity 0x01): each only when the system accepts it.
std::string applied_here() {
    std::string s = "  " + bold("Applying to current Windows process...") + "\n";
    // The HIGH priority line appears only when running as root.
    if (::getuid() == 0) s += "    " + green("PriorityClass: HIGH") + "\n";
    // Builds a bit mask of the CPUs this process may run on, covering CPUs 0 to 63.
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof set, &set);
    unsigned long long system = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set)) system |= 1ull << cpu;
    // The profile asks for 0x01; if CPU 0 is allowed the mask is 1, otherwise it is the whole
    // system mask. For example, allowed CPUs 2 and 3 give a system mask of 0xc and a mask of 0xc.
    const unsigned long long mask = (system & 1) ? 1 : system;
    char line[96];
    std::snprintf(line, sizeof line, "AffinityMask:  0x%llx  (system: 0x%llx)", mask, system);
    return s + "    " + green(line) + "\n";
}

const std::string kProcQuestion = "\n  " + bold("Apply to phi4096-lattice container? [y/N] ");

}  // namespace

// The question is answered y, but a single inspect call comes before the warning, and no script is
// copied or written.
TEST(ProcessScheduler, ContainerAbsentWritesNothing) {
    Sandbox box;
    fakes(box);
    const Result r = run(box, "y\n", {"A"});
    const size_t at = r.out.find("  " + bold("Applying to current Windows process..."));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.out.substr(at), applied_here() + kProcQuestion + "  " +
                                    red("[warn] phi4096-lattice not running. Start via [8] Alpine OS Shell first.") +
                                    "\n\n");
    EXPECT_EQ(box.calls(), "docker [inspect] [--format={{.State.Status}}] [phi4096-lattice]\n");
    EXPECT_FALSE(box.exists("lattice_proc.sh"));
}

TEST(ProcessScheduler, RunningContainerGetsTheScript) {
    Sandbox box;
    fakes(box);
    // The state file holds what the docker fake reports as the container's state.
    std::ofstream(box.path("state")) << "running\n";
    const Result r = run(box, kSeedThenMenu + "A\ny\n\nq\n");
    EXPECT_NE(r.out.find(kProcQuestion + "\n  " + green("Lattice-native process environment applied.") + "\n    " +
                         dim("sched_run  is now available inside the container.") + "\n  " +
                         dim("All new shells will source /etc/profile.d/lattice_sched.sh") + "\n\n"),
              std::string::npos)
        << r.out;
    // The menu's status probe before each menu, [A]'s own, the copy and the run.
    const std::string probe = "docker [inspect] [--format={{.State.Status}}] [phi4096-lattice]\n";
    // The last inspect is the menu's probe again, made after [A] finishes and before q.
    EXPECT_EQ(box.calls(), probe + probe + probe + "docker [cp] [" + box.shown("lattice_proc.sh") +
                               "] [phi4096-lattice:/tmp/lattice_proc.sh]\n"
                               "docker [exec] [-it] [phi4096-lattice] [sh] [/tmp/lattice_proc.sh]\n"
                               "docker [inspect] [--format={{.State.Status}}] [phi4096-lattice]\n");
    // The written script must match the unit test's golden for the standard seeding.
    EXPECT_EQ(box.read("lattice_proc.sh"), unit_golden("proc_standard.sh"));
}

// The golden stops at the Applying line, because what follows it depends on root and on this
// machine's CPUs (see applied_here).
TEST(ProcessScheduler, StandardSeedingScreen) {
    Sandbox box;
    std::string out = run(box, kSeedThenMenu + "A\nn\n\nq\n").out;
    const size_t from = out.find(e2e::box("|  Process Scheduler  --  Lattice-Native Process Engine       |"));
    const size_t to = out.find("  " + bold("Applying to current Windows process..."));
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    expect_golden("process_scheduler_standard.txt", out.substr(from, to - from));
}

namespace {

// Timings masked; the prime count and the accumulator stay.
std::string masked_benchmark(std::string out) {
    // Each unit forms its own pattern, so a highlighted value is replaced by <t> only when that
    // unit follows it; prime counts and the accumulator have no unit and stay as they are.
    for (const char* unit : {" ns", " Mslot/s", " GB/s", " MB/s", " M/s", " Mop/s", " ms", " \xc2\xb5s"})
        out = mask(out, std::string("\x1b[1;33m% *%.+\x1b[0m") + unit, std::string("<t>") + unit);
    return out;
}

std::string benchmark_of(const std::string& before) {
    Sandbox box;
    const std::string out = run(box, before + "B\n\nq\n").out;
    const size_t from = out.find(e2e::box("|  Lattice Benchmark  --  Phi-Native Performance Profile      |"));
    // rfind picks the last pause, so the slice runs from the title to just before the pause after
    // the benchmark.
    const size_t to = out.rfind(menu_pause());
    EXPECT_NE(from, std::string::npos);
    return masked_benchmark(out.substr(from, to - from));
}

}  // namespace

// The whole output with timings masked on three lattices; the accumulator
// depends only on the lattice.
TEST(LatticeBenchmark, WholeOutputOnThreeLattices) {
    expect_golden("lattice_benchmark_startup.txt", benchmark_of(""));
    expect_golden("lattice_benchmark_standard.txt", benchmark_of(kSeedThenMenu));
    // The third run enters "reset 0" in screen 7 before the benchmark, giving the lattice of the
    // empty golden.
    expect_golden("lattice_benchmark_empty.txt", benchmark_of("7\nreset 0\nexit\n\n"));
}
