// Start-up, main menu, keys, pause, quit and command-line keys.
#include <gtest/gtest.h>

#include <fstream>

#include "generated/build_info.h"
#include "tests/support/harness.h"

using namespace e2e;

namespace {

// Text after an unknown menu key: a blank line, the red message quoting the key as read, then the
// pause. Enter alone is quoted as "\r", and a non-ASCII or invalid byte as "?".
std::string unknown(const std::string& key) { return "\n  " + red("Unknown option '" + key + "'\n") + menu_pause(); }
// The Lattice Shell run once with "q" typed, then the input ends.
std::string shell_with_q() {
    const std::string p = white("lattice> ") + white("") + " ";
    // The "q" meant for the menu reaches the shell, which rejects it as an unknown command. The
    // input then ends, and the shell leaves as it would on exit.
    return box("|  Lattice Shell  --  Interactive Quorvane Lattice REPL       |") +
           yellow(
               "  [Note] Lattice not Alpine-seeded. Run Alpine Install [6] first, or type 'install' / "
               "'seed [steps]'.\n") +
           "\n  Commands: help, status, stats, step [n], reset [N], query <i>,\n"
           "            seed [steps], install, exit\n\n" +
           p + "  [error] Unknown command: q  (type 'help')\n" + p + "  Leaving lattice shell.\n";
}

}  // namespace

TEST(Menu, QuitWithEitherCase) {
    // "quit" quits because only the first character of a line is the key, as the long-line case in
    // KeysThatAreNotModules shows.
    for (const char* key : {"q\n", "Q\n", "quit\n"}) {
        Sandbox box;
        const Result r = run(box, key);
        EXPECT_EQ(r.out, banner() + menu() + prompt() + goodbye()) << key;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

// A menu case: the input, and the text expected between the first prompt and the menu drawn again.
struct KeyCase {
    const char* name;
    const char* input;
    std::string after_first_prompt;
};

TEST(Menu, KeysThatAreNotModules) {
    const std::string again = menu() + prompt();
    // Each input is an unknown key, an empty line for the pause, then q. The output is therefore
    // one error between two menus, then goodbye.
    const KeyCase cases[] = {
        {"letter", "x\n\nq\n", unknown("x")},
        {"Enter alone is a carriage return", "\n\nq\n", unknown("\r")},
        {"non-ASCII is a question mark", "\xc3\xa9\n\nq\n", unknown("?")},
        {"invalid UTF-8 is a question mark", "\xff\n\nq\n", unknown("?")},
        {"zero", "0\n\nq\n", unknown("0")},
        {"i is past H", "i\n\nq\n", unknown("i")},
        // A key is one line: the rest of a long one is dropped, and the
        // next line answers the pause.
        {"long line is one key", "zyxwvutsrq\n\nq\n", unknown("z")},
    };
    for (const KeyCase& c : cases) {
        Sandbox box;
        const Result r = run(box, c.input);
        EXPECT_EQ(r.out, banner() + again + c.after_first_prompt + again + goodbye()) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(Menu, EndOfInputEndsTheProgram) {
    {
        Sandbox box;
        const Result r = run(box, "");
        // With no input at all, the prompt is followed by a newline and the program ends with
        // status 0.
        EXPECT_EQ(r.out, banner() + menu() + prompt() + "\n");
        EXPECT_EQ(r.status, 0);
    }
    {
        Sandbox box;  // input ends at the pause
        const Result r = run(box, "x\n");
        EXPECT_EQ(r.out, banner() + menu() + prompt() + unknown("x"));
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Menu, ContainerLabel) {
    {
        Sandbox box;
        // Only "running" gives the live label. "exited", the empty answer and "created" do not,
        // and neither does a missing docker, which also writes nothing to standard error.
        box.fake_docker("running");
        EXPECT_EQ(run(box, "q\n").out, banner() + menu(true) + prompt() + goodbye());
    }
    for (const char* state : {"exited", "", "created"}) {
        Sandbox box;
        box.fake_docker(state);
        EXPECT_EQ(run(box, "q\n").out, banner() + menu(false) + prompt() + goodbye()) << state;
    }
    {
        Sandbox box;  // no docker on PATH at all
        const Result r = run(box, "q\n");
        EXPECT_EQ(r.out, banner() + menu(false) + prompt() + goodbye());
        EXPECT_EQ(r.err, "");
    }
    {
        Sandbox box;  // the container stops while the menu is away: the next menu shows it
        // The fake answers "running" while the marker file exists and removes it on that call,
        // then answers "exited". The first menu is live and the menu after the pause is not, so
        // the state is asked for each time the menu is drawn.
        box.recording_fake("docker",
                           "if [ -f \"$d/running\" ]; then /bin/rm \"$d/running\"; echo running; "
                           "else echo exited; fi");
        std::ofstream(box.path("running"));
        EXPECT_EQ(run(box, "x\n\nq\n").out,
                  banner() + menu(true) + prompt() + unknown("x") + menu(false) + prompt() + goodbye());
    }
}

struct ArgCase {
    std::vector<std::string> args;
    std::string output;  // after the banner
    int status;
};

TEST(Menu, CommandLineKey) {
    // Only the first character of the first argument counts: "7xyz" and "7" followed by "ignored"
    // both run the shell. q, Q, 0 and i are no modules here and give status 1 after the banner. An
    // empty argument shows the menu as if none were given.
    const ArgCase cases[] = {
        {{"7"}, shell_with_q(), 0},
        {{"7xyz"}, shell_with_q(), 0},
        {{"7", "ignored"}, shell_with_q(), 0},
        {{"q"}, "Unknown module 'q'\n", 1},
        {{"Q"}, "Unknown module 'Q'\n", 1},
        {{"0"}, "Unknown module '0'\n", 1},
        {{"i"}, "Unknown module 'i'\n", 1},
        {{"zeta zeros"}, "Unknown module 'zeta zeros'\n", 1},
        {{"-x"}, "Unknown module '-x'\n", 1},
        {{"--helpme"}, "Unknown module '--helpme'\n", 1},
        {{"-v"}, "Unknown module '-v'\n", 1},
        {{""}, menu() + prompt() + goodbye(), 0},
    };
    for (const ArgCase& c : cases) {
        Sandbox box;
        // The same "q" input serves every case: the menu quits on it, and the shell rejects it.
        const Result r = run(box, "q\n", c.args);
        EXPECT_EQ(r.out, banner() + c.output) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, "");
    }
}

// --help and --version (and their short forms) answer without the banner.
TEST(Menu, HelpAndVersion) {
    // Compared byte for byte. Only the last line differs between the Windows and POSIX builds.
    const std::string usage =
        "Usage: kestrova [KEY]\n"
        "       kestrova --help | --version\n"
        "\n"
        "Without an argument Kestrova shows its main menu. With a module KEY it runs\n"
        "that module once and exits (only the first character counts; a-h select\n"
        "the same modules as A-H).\n"
        "\n"
        "Keys:  1 Prime Pipeline      7 Lattice Shell       D Phi-Native Engine\n"
        "       2 Number Analyzer     8 Alpine OS Shell     E Crypto Layer\n"
        "       3 Mersenne Explorer   9 Kernel Build        F Full Crypto Stack\n"
        "       4 Zeta Zeros          A Process Scheduler   G Wu-Wei Codec\n"
        "       5 Benchmark           B Lattice Benchmark   H PhiSign\n"
        "       6 Alpine Install      C Crystal-Native\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -V, --version  show the version and exit\n"
        "\n" +
        std::string(windows() ? "User guide: README.txt, in the folder of kestrova.exe\n"
                              : "User guide: /usr/share/doc/kestrova/user-guide.md (tarball: share/doc/kestrova)\n");
    const ArgCase cases[] = {
        {{"--help"}, usage, 0},
        {{"-h"}, usage, 0},
        {{"--version"}, "kestrova " KESTROVA_VERSION "\n", 0},
        {{"-V", "7"}, "kestrova " KESTROVA_VERSION "\n", 0},
    };
    for (const ArgCase& c : cases) {
        Sandbox box;
        const Result r = run(box, "q\n", c.args);
        // No banner is expected here, unlike CommandLineKey.
        EXPECT_EQ(r.out, c.output) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.err, "");
    }
}

// Letters select their module in either case.
TEST(Menu, CommandLineLetterInEitherCase) {
    for (const char* key : {"a", "A"}) {
        Sandbox box;
        // Only the module's boxed title is searched for, anywhere in the output, together with
        // status 0 after the input "n".
        const Result r = run(box, "n\n", {key});
        EXPECT_NE(r.out.find(e2e::box("|  Process Scheduler  --  Lattice-Native Process Engine       |")),
                  std::string::npos)
            << key;
        EXPECT_EQ(r.status, 0) << key;
    }
}
