// Drives kestrova through a pseudo-terminal, typing at its prompts: each read
// runs in line mode with echo, and the terminal's own mode (here raw) is back
// as soon as the read is done.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/harness.h"
#include "tests/support/pty.h"

using namespace e2e;

TEST(Terminal, LineModeWithEchoOnlyDuringReads) {
    if (windows()) GTEST_SKIP() << "a POSIX terminal: the Windows build reads a Windows console";
    Sandbox box;
    // A stage program that keeps the shell busy (not reading) for a moment.
    box.script("quillane.exe", "echo busy; /bin/sleep 1; echo done");
    Pty t;
    // The user's terminal is in raw mode: no echo, no lines.
    start_on_pty(t, box.dir, {KESTROVA_BIN, "7"}, {"PATH=" + box.dir + "/bin"}, true);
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

namespace {

// What the terminal shows for program output: each LF as CR LF.
std::string on_screen(const std::string& out) {
    std::string s;
    for (char c : out) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

}  // namespace

// Ctrl-D at a terminal ends one read, not the session: it answers a module's
// prompt as an empty line, leaves the Lattice Shell, passes the pause, and
// at the main menu quits as Q does. The whole screen is compared.
TEST(Terminal, CtrlDEndsOneReadOnly) {
    if (windows()) GTEST_SKIP() << "a POSIX terminal: the Windows build reads a Windows console";
    Sandbox box;
    box.fake_docker("exited");
    Pty t;
    start_on_pty(t, box.dir, {KESTROVA_BIN}, {"PATH=" + box.dir + "/bin"});
    const std::string ctrl_d = "\x04";
    const std::string pause = "\n  " + dim("[Enter to return to menu]") + " ";
    const std::string shell_prompt = white("lattice> ") + white("") + " ";
    std::string screen = on_screen(banner() + menu() + prompt());
    // Waits for the screen so far, then types `keys` (echoed as `echo`) and
    // adds what the program prints next.
    auto step = [&](const std::string& keys, const std::string& echo, const std::string& out) {
        ASSERT_TRUE(t.wait_for(screen)) << t.seen;
        ASSERT_TRUE(t.wait_line_mode());
        t.type(keys);
        screen += echo + on_screen(out);
    };
    step("7\r", "7\r\n",
         e2e::box("|  Lattice Shell  --  Interactive Quorvane Lattice REPL       |") +
             yellow("  [Note] Lattice not Alpine-seeded. Run Alpine Install [6] first, or type 'install' / "
                    "'seed [steps]'.\n") +
             "\n"
             "  Commands: help, status, stats, step [n], reset [N], query <i>,\n"
             "            seed [steps], install, exit\n\n" +
             shell_prompt);
    step(ctrl_d, "", "\n  Leaving lattice shell.\n" + pause);
    step(ctrl_d, "", "\n\n" + menu() + prompt());
    step("2\r", "2\r\n", "");
    // The analyzer's heading is checked elsewhere; wait for its prompt.
    ASSERT_TRUE(t.wait_for(yellow("  n") + " "));
    screen = t.seen;
    step(ctrl_d, "", "\n  Cancelled.\n" + pause);
    step("\r", "\r\n", "\n" + menu() + prompt());
    step(ctrl_d, "", goodbye());
    int st = 0;
    ASSERT_EQ(::waitpid(t.pid, &st, 0), t.pid);
    t.wait_for(screen, 2000);
    EXPECT_EQ(t.seen, screen);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ::close(t.master);
}
