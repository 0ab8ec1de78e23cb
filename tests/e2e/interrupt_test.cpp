// Ctrl-C, the termination signals and the limits a hostile environment
// sets: Ctrl-C stops the work and returns to where the user was, no signal
// leaves a child or a temporary file behind, and a write past the file size
// limit or to a full device is reported, not shown as success.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/harness.h"
#include "tests/support/pty.h"

using namespace e2e;

namespace {

constexpr const char* kCtrlC = "\x03";

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Every process id listed in the sandbox file `name` is gone.
bool all_gone(const Sandbox& box, const std::string& name) {
    bool all = true;
    std::istringstream ids(box.read(name));
    for (std::string pid; std::getline(ids, pid);) all = process_gone(pid) && all;
    return all;
}

// A fake program that records the process id of a sleep it waits for in
// the sandbox file `name`, then waits.
std::string hanging(const std::string& name) {
    return "d=${0%/bin/*}\n[ -d \"$d/bin\" ] || d=$(/bin/pwd)\n/bin/sleep 60 &\necho $! >> \"$d/" + name + "\"\nwait";
}

int wait_status(int pid) {
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid) return -1;
    return st;
}

struct Session {
    Sandbox box;
    Pty t;
    void start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {KESTROVA_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        start_on_pty(t, box.dir, argv, {"PATH=" + box.dir + "/bin", "LC_ALL=C"});
    }
    // Waits until the program reads at a prompt that shows `prompt`.
    bool at(const std::string& prompt) { return t.expect(prompt) && t.wait_line_mode(); }
};

const std::string kInterrupted = "  " + yellow("Interrupted.");

}  // namespace

// [7]: a long `step` shows its progress on a terminal; Ctrl-C stops it after
// a whole step, says so with the steps made, and the prompt comes back.
// At the prompt Ctrl-C drops the typed line.
TEST(Interrupt, LatticeShellStepStopsAndTheShellGoesOn) {
    if (windows()) GTEST_SKIP() << "a POSIX terminal: the Windows build reads a Windows console";
    Session s;
    s.start({"7"});
    ASSERT_TRUE(s.at(white("lattice> ")));
    s.t.type("step 1000000000\r");
    ASSERT_TRUE(s.t.expect(" of 1000000000 steps (", 5000)) << "a progress line after about a second\n" << s.t.seen;
    const auto sent = std::chrono::steady_clock::now();
    s.t.type(kCtrlC);
    ASSERT_TRUE(s.t.expect(kInterrupted + "\r\n  [OK] Lattice advanced ", 2000)) << s.t.seen;
    ASSERT_TRUE(s.at(white("lattice> ")));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    const size_t at = s.t.seen.rfind("[OK] Lattice advanced ");
    const long long k = std::stoll(s.t.seen.substr(at + 22));
    EXPECT_GT(k, 0);
    EXPECT_LT(k, 1000000000);
    EXPECT_TRUE(has(s.t.seen, "\r\x1b[K" + kInterrupted)) << "the progress line is erased first";

    s.t.type("stat");  // dropped by Ctrl-C
    s.t.type(kCtrlC);
    ASSERT_TRUE(s.at(white("lattice> ")));
    s.t.type("us\r");
    ASSERT_TRUE(s.t.expect("[error] Unknown command: us")) << s.t.seen;
    ASSERT_TRUE(s.at(white("lattice> ")));
    s.t.type("exit\r");
    ASSERT_TRUE(s.t.expect("Leaving lattice shell."));
    const int st = wait_status(s.t.pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// Ctrl-C stops a module's work or answers its prompt, and the program goes
// back to the menu; started from the command line, the program ends as
// Ctrl-C ends a program (SIGINT: status 130 in the shell); at the menu it
// quits as it always did. A child it waits for is ended: a stage program,
// a status probe.
TEST(Interrupt, BackToTheMenuOrEndedBySigint) {
    if (windows()) GTEST_SKIP() << "a POSIX terminal: the Windows build reads a Windows console";
    const std::string pause = dim("[Enter to return to menu]");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string keys;    // typed before Ctrl-C
        std::string before;  // shown before Ctrl-C is typed
        const char* child;   // a fake that hangs, recording its sleep here
        bool ends;           // ended by SIGINT, else back at the menu
    } cases[] = {
        {"[5] between its measurements", {}, "5\r", "  1. ", nullptr, false},
        {"[1] at its prompt", {}, "1\r", yellow("  p_lo") + " ", nullptr, false},
        {"[E] at its question", {}, "E\r", "phi_random.bin? [y/N] ", nullptr, false},
        {"[6] while a stage program runs", {}, "6\r\r\r\r", "---- Stage 1: quillane ----", "quillane.exe", false},
        {"kestrova 5", {"5"}, "", "  1. ", nullptr, true},
        {"kestrova 7 at its prompt", {"7"}, "", white("lattice> "), nullptr, false},
        {"at the menu", {}, "", "", nullptr, true},
        {"a hung status probe at the menu", {}, "", "", "bin/docker", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        if (c.child) s.box.script(c.child, hanging("sleepers"));
        if (std::string(c.child ? c.child : "") == "quillane.exe") s.box.script("morrowen.exe", "echo stage two");
        s.start(c.args);
        if (c.args.empty() && std::string(c.child ? c.child : "") != "bin/docker") {
            ASSERT_TRUE(s.at(prompt()));
        }
        s.t.type(c.keys);
        if (c.child) {
            for (int i = 0; i < 100 && !s.box.exists("sleepers"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_TRUE(s.box.exists("sleepers")) << s.t.seen;
        }
        ASSERT_TRUE(s.t.expect(c.before, 15000)) << s.t.seen;
        s.t.type(kCtrlC);
        if (c.ends) {
            const int st = wait_status(s.t.pid);
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGINT) << st << "\n" << s.t.seen;
        } else if (c.args == std::vector<std::string>{"7"}) {
            ASSERT_TRUE(s.at(white("lattice> "))) << s.t.seen;
            s.t.type("exit\r");
            EXPECT_EQ(WEXITSTATUS(wait_status(s.t.pid)), 0);
        } else {
            ASSERT_TRUE(s.t.expect(kInterrupted + "\r\n\r\n  " + pause, 5000)) << s.t.seen;
            ASSERT_TRUE(s.t.wait_line_mode());
            s.t.type("\r");
            ASSERT_TRUE(s.at(prompt())) << s.t.seen;
            s.t.type("q\r");
            const int st = wait_status(s.t.pid);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << s.t.seen;
        }
        if (c.child) {
            EXPECT_TRUE(all_gone(s.box, "sleepers")) << "the child outlived the interrupt";
        }
        ::close(s.t.master);
    }
}

// SIGTERM and SIGHUP while a stage program runs: the program ends by the
// same signal, and its child with it.
TEST(Interrupt, TerminationEndsTheChildren) {
    if (windows()) GTEST_SKIP() << "POSIX signals";
    for (const int sig : {SIGTERM, SIGHUP}) {
        Session s;
        s.box.script("quillane.exe", hanging("sleepers"));
        s.start({"7"});
        ASSERT_TRUE(s.at(white("lattice> ")));
        s.t.type("install\r");
        for (int i = 0; i < 100 && !s.box.exists("sleepers"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(s.box.exists("sleepers"));
        ::kill(s.t.pid, sig);
        const int st = wait_status(s.t.pid);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << sig;
        EXPECT_TRUE(all_gone(s.box, "sleepers")) << sig;
        ::close(s.t.master);
    }
}

// A file size limit of zero: every generated file fails with the system's
// reason, the old file stays as it was, no temporary file is left, and the
// program goes on to its normal end.
TEST(Interrupt, FileSizeLimitIsAWriteFailure) {
    if (windows()) GTEST_SKIP() << "no file size limit on Windows";
    const struct {
        const char* key;
        const char* answer;
        const char* file;
    } cases[] = {
        {"8", "", "lattice_state.env"},     {"9", "y\n", "lattice_kbuild.sh"},  {"A", "y\n", "lattice_proc.sh"},
        {"C", "y\n", "lattice_crystal.sh"}, {"D", "y\n", "lattice_quantum.sh"}, {"E", "y\n", "phi_random.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Sandbox box;
        // The fakes write no file: the limit holds for them too.
        box.script("bin/docker",
                   "case \"$1 $2\" in 'inspect --format={{.State.Running}}') echo true ;;\n"
                   "  inspect*) echo running ;; esac");
        box.script("bin/mkdir", "/bin/mkdir \"$@\"");
        std::ofstream(box.path(c.file)) << "OLD\n";
        const Result r = run_wrapped(box, c.answer, {"/bin/sh", "-c", "ulimit -f 0; exec \"$@\"", "sh"}, {c.key});
        if (has(r.out, "[skip] AVX2 not available") || has(r.out, "[skip] FMA3 not available")) continue;
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(has(r.out, red("[ERR]") + " Could not write " + c.file + ": File too large\n")) << r.out;
        EXPECT_EQ(box.read(c.file), "OLD\n");
        for (const auto& e : std::filesystem::directory_iterator(box.dir))
            EXPECT_EQ(e.path().filename().string().find(std::string(c.file) + "."), std::string::npos)
                << "left behind: " << e.path();
    }
}

// Output that cannot be written is a failure, with one line on standard
// error; output that can is not.
TEST(Interrupt, UnwritableOutputIsAFailure) {
    if (windows()) GTEST_SKIP() << "/dev/full";
    const struct {
        std::vector<std::string> args;
        const char* input;
    } cases[] = {{{"--version"}, ""}, {{"--help"}, ""}, {{"3"}, "\n"}, {{}, "q\n"}};
    for (const auto& c : cases) {
        Sandbox box;
        const Result full = run_wrapped(box, c.input, {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"}, c.args);
        EXPECT_EQ(full.status, 1) << (c.args.empty() ? "menu" : c.args[0]);
        EXPECT_EQ(full.err, "kestrova: cannot write standard output: No space left on device\n");
        const Result fine = run_wrapped(box, c.input, {"/bin/sh", "-c", "exec \"$@\" >/dev/null", "sh"}, c.args);
        EXPECT_EQ(fine.status, 0);
        EXPECT_EQ(fine.err, "");
    }
}
