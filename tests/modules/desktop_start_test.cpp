// The Alpine OS Shell's Docker Desktop branch, run in-process so that the
// one-second waits can be made instant: in a child process with a private
// mount namespace whose /opt holds an (empty) Docker Desktop folder, with a
// fake docker and systemctl first on PATH.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console/style.h"
#include "modules/modules.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

using namespace e2e;

namespace {

unsigned g_sleeps = 0, g_slept_ms = 0;
void count_sleep(unsigned ms) {
    ++g_sleeps;
    g_slept_ms += ms;
}

// Runs [8] in a child; its output, and "sleeps=<n> ms=<total>" in `sleeps`.
// Returns false (the test skips) where no private mount namespace can be had.
bool run_with_desktop(const Sandbox& box, std::string& output, std::string& sleeps) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/opt", "tmpfs", 0, "size=64k") != 0 || ::mkdir("/opt/docker-desktop", 0755) != 0)
            ::_exit(99);
        ::setenv("PATH", (box.dir + "/bin").c_str(), 1);
        if (::chdir(box.dir.c_str()) != 0 || !std::freopen(box.path("out.txt").c_str(), "w", stdout)) ::_exit(98);
        platform::set_sleep_hook(count_sleep);
        modules::alpine_os_shell();
        console::flush();
        std::ofstream(box.path("sleeps.txt")) << "sleeps=" << g_sleeps << " ms=" << g_slept_ms;
        ::_exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) == 99) return false;
    output = box.read("out.txt");
    sleeps = box.read("sleeps.txt");
    return true;
}

std::string waiting(int upto) {
    std::string s;
    for (int i = 1; i <= upto; ++i) s += "  waiting for Docker daemon (" + std::to_string(i) + "/15)...\r";
    return s;
}

const std::string kStatusLines = "  Docker     : " + yellow("installed (not running)") +
                                 "\n  WSL        : " + yellow("no distros found") + "\n\n  " +
                                 yellow("Attempting to start Docker Desktop...") + "\n";

}  // namespace

TEST(DockerDesktop, StartedAndPolledUntilTheDaemonAnswers) {
    const struct {
        const char* name;
        int up_at;  // the daemon probe that first answers (1 = the probe before the start)
        std::string tail;
        const char* sleeps;
    } cases[] = {
        {"up at the third attempt", 4,
         waiting(3) + "\n  " + green("[OK] Docker daemon up.") + "\n\n  " +
             cyan("Launching Docker Alpine (full lattice substrate)...") + "\n",
         "sleeps=3 ms=3000"},
        {"still down after 15 attempts", 0,
         waiting(15) + "\n  " + yellow("[warn] Docker still down -- using WSL.") + "\n\n  " +
             red("No Linux runtime available.") + "\n",
         "sleeps=15 ms=15000"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        // docker info answers from the up_at-th call on (never when 0).
        box.script("bin/docker",
                   "d=${0%/bin/*}\n"
                   "if [ \"$1\" = info ]; then n=$(( $(/bin/cat \"$d/infos\" 2>/dev/null || echo 0) + 1 )); echo $n > "
                   "\"$d/infos\"\n"
                   "  [ " +
                       std::to_string(c.up_at) + " -gt 0 ] && [ $n -ge " + std::to_string(c.up_at) +
                       " ] || exit 1; fi\n"
                       "exit 0");
        box.script("bin/systemctl", "d=${0%/bin/*}\necho \"systemctl $*\" >> \"$d/started\"");
        std::string out, sleeps;
        if (!run_with_desktop(box, out, sleeps)) GTEST_SKIP() << "no private mount namespace here (needs root)";
        const size_t at = out.find("  Docker     : ");
        ASSERT_NE(at, std::string::npos) << c.name;
        EXPECT_EQ(out.substr(at, kStatusLines.size() + c.tail.size()), kStatusLines + c.tail) << c.name;
        EXPECT_EQ(box.read("started"), "systemctl --user start docker-desktop\n") << c.name;
        EXPECT_EQ(sleeps, c.sleeps) << c.name;
    }
}
