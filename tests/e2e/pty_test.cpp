// Drives kestrova through a pseudo-terminal, typing at its prompts: each read
// runs in line mode with echo, and the terminal's own mode (here raw) is back
// as soon as the read is done.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

struct Pty {
    int master = -1;
    pid_t pid = -1;
    std::string seen;

    // Reads until `want` has appeared in the output (or a time-out).
    bool wait_for(const std::string& want, int timeout_ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (seen.find(want) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[1024];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void type(const std::string& keys) { ASSERT_EQ(::write(master, keys.data(), keys.size()), (ssize_t)keys.size()); }
    // The program sets line mode just after its prompt; give it a moment.
    bool wait_line_mode() {
        for (int i = 0; i < 250 && !(lflag() & ICANON); ++i) ::usleep(20000);
        return lflag() & ICANON;
    }
    tcflag_t lflag() {
        termios t{};
        ::tcgetattr(master, &t);
        return t.c_lflag;
    }
};

}  // namespace

TEST(Terminal, LineModeWithEchoOnlyDuringReads) {
    Sandbox box;
    // A stage program that keeps the shell busy (not reading) for a moment.
    box.script("quillane.exe", "echo busy; /bin/sleep 1; echo done");
    Pty t;
    t.pid = ::forkpty(&t.master, nullptr, nullptr, nullptr);
    ASSERT_GE(t.pid, 0);
    if (t.pid == 0) {
        termios raw{};
        ::tcgetattr(0, &raw);
        ::cfmakeraw(&raw);  // the user's terminal is in raw mode: no echo, no lines
        ::tcsetattr(0, TCSANOW, &raw);
        if (::chdir(box.dir.c_str()) != 0) ::_exit(126);
        const std::string path_env = "PATH=" + box.dir + "/bin";
        char* envp[] = {const_cast<char*>(path_env.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(KESTROVA_BIN), const_cast<char*>("7"), nullptr};
        ::execve(KESTROVA_BIN, argv, envp);
        ::_exit(127);
    }
    ASSERT_TRUE(t.wait_for("lattice> "));
    // Waiting at the prompt: line mode with echo.
    EXPECT_TRUE(t.wait_line_mode());
    EXPECT_TRUE(t.lflag() & ECHO);

    // Enter sends a carriage return, which line mode turns into a line end.
    t.type("status\r");
    ASSERT_TRUE(t.wait_for("[Not installed]"));
    EXPECT_NE(t.seen.find("status"), std::string::npos) << "typed text is echoed";

    ASSERT_TRUE(t.wait_line_mode());
    t.type("install\r");
    ASSERT_TRUE(t.wait_for("busy"));
    // Not reading now: the terminal is back in its raw mode.
    EXPECT_FALSE(t.lflag() & ICANON);
    EXPECT_FALSE(t.lflag() & ECHO);
    // Typed ahead while raw: Enter stays a CR, and still ends the line.
    t.type("status\r");
    ASSERT_TRUE(t.wait_for("[OK] In-memory lattice seeded"));
    ASSERT_TRUE(t.wait_for("[Alpine] Installed"));
    ASSERT_TRUE(t.wait_line_mode());

    // A line edited with backspace before Enter.
    t.type("exix\x7ft\r");
    ASSERT_TRUE(t.wait_for("Leaving lattice shell."));
    int st = 0;
    ASSERT_EQ(::waitpid(t.pid, &st, 0), t.pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_FALSE(t.lflag() & ICANON);
    EXPECT_FALSE(t.lflag() & ECHO);
    ::close(t.master);
}
