// The Alpine Install: stage programs present or not, failing, and seed texts
// that must reach stage 2 as exactly one unchanged argument.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

std::string head(bool q, bool m) {
    return box("|  Alpine Install  --  Quorvane Lattice Boot + GPU Resonance   |") +
           "  Stage 1: " + yellow("quillane.exe") +
           "  -- initialize APA phi-lattice (Quorvane)\n  Stage 2: " + yellow("morrowen.exe") +
           "   -- GPU dual-slot lambda-sigma resonance classifier\n\n" +
           "  quillane.exe : " + (q ? green("found") : yellow("not found (self-seed fallback)")) + "\n" +
           "  morrowen.exe   : " + (m ? green("found") : red("NOT FOUND")) + "\n\n";
}

// Each prompt ends in a space rather than a newline, so the three prompts run together in the
// captured output.
const std::string kPrompts = yellow("  N slots   [default 8192]") + " " + yellow("  steps     [default 1024]") + " " +
                             yellow("  seed hex  [blank = random]") + " ";

// echoed is stage 1's output as the module re-indents it. A nonzero status becomes a warning
// naming it rather than a failure, because stage 2 can still self-seed; status 2, for example,
// reads "[warn] quillane exited 2".
std::string stage1(const std::string& echoed, int status) {
    return "\n" + cyan("  ---- Stage 1: quillane ----\n") + echoed + "  " +
           (status ? yellow("[warn] quillane exited " + std::to_string(status) + " -- morrowen will self-seed.\n")
                   : green("[OK] Lattice initialized.\n"));
}
// Replaces the whole stage-1 block when quillane.exe is absent.
const std::string kSkip1 = "\n  " + yellow("[skip] quillane.exe absent -- morrowen will self-seed Quorvane.\n");

// cmd is the command line shown dimmed before it runs, and echoed is what stage 2 printed; its
// standard error is included because every expected cmd ends in 2>&1.
std::string stage2(const std::string& cmd, const std::string& echoed) {
    return "\n" + cyan("  ---- Stage 2: morrowen (GPU resonance) ----\n") + "  " + dim(cmd + "\n") + "\n" + echoed +
           "\n";
}
// Expected only when stage 2 exits 0. The slot and step counts in it stay the same whatever N and
// steps were typed; StageTwoArguments expects this same text after "--N 100 --steps 7".
const std::string kSeeded = "  " + green("[OK] Alpine install complete -- lattice live, resonance verdict above.\n") +
                            "  " + green("[OK] In-memory lattice seeded: 4096 slots, 50 resonance steps.\n");
std::string failed(int s) { return "  " + red("[FAILED] morrowen.exe exited " + std::to_string(s) + ".\n"); }
// Follows failed() only when stage 1 was present; with stage 1 absent, a failing stage 2 gets no
// such line.
const std::string kWarnSeeded =
    "  " + yellow("[warn] GPU stage failed; in-memory lattice seeded from quillane state only.\n");

// After the install, the menu runs the Lattice Shell's status to show
// whether the Lattice was seeded.
const std::string kThenStatus = "\n7\nstatus\nexit\n\nq\n";  // Enter at the pause first
// The screens after the install. First comes the pause and the menu, then the Lattice Shell
// answering status with the seeded or unseeded lines, then a second pause and menu before goodbye.
// P appears twice because both status and exit print a prompt before their output.
std::string then_status(bool seeded) {
    const std::string P = white("lattice> ") + white("") + " ";
    const std::string shell =
        box("|  Lattice Shell  --  Interactive Quorvane Lattice REPL       |") +
        (seeded ? green("  [Alpine] Lattice live: 4096 slots, seeded with 50 resonance steps.\n")
                : yellow("  [Note] Lattice not Alpine-seeded. Run Alpine Install [6] first, or type 'install' / "
                         "'seed [steps]'.\n")) +
        "\n  Commands: help, status, stats, step [n], reset [N], query <i>,\n"
        "            seed [steps], install, exit\n\n" +
        P +
        (seeded ? green("  [Alpine] Installed -- 4096 slots, 50 seed steps.\n")
                : yellow("  [Not installed] Lattice is blank or manually reset.\n")) +
        P + "  Leaving lattice shell.\n";
    // This order matches kThenStatus: its leading blank line answers the first pause, and the
    // blank line after exit answers the second.
    return menu_pause() + menu() + prompt() + shell + menu_pause() + menu() + prompt() + goodbye();
}

// The body of the fake stage 2. It writes every argument it receives in brackets, one per line, to
// args.txt, so a split or merged argument shows as an extra or missing bracket pair: the arguments
// "a b" and "c" give "[a b]\n[c]\n".
const std::string kArgsToFile = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n";

}  // namespace

// Entering "6" at the menu with no stage programs present makes the module stop after its header
// with the build hint. The rest of the input then opens the Lattice Shell to show that nothing was
// seeded.
TEST(AlpineInstall, NeitherProgram) {
    Sandbox box;
    const Result r = run(box, "6\n" + kThenStatus);
    EXPECT_EQ(r.out, banner() + menu() + prompt() + head(false, false) + "  " +
                         red("Cannot proceed -- run build_morrowen.bat first.\n") + then_status(false));
}

// Expected output has no menu, so passing {"6"} as the program's arguments runs the module on its
// own. With only quillane.exe present the install stops before stage 1, and the script's echo must
// not appear.
TEST(AlpineInstall, OnlyStage1) {
    Sandbox box;
    box.script("quillane.exe", "echo should-not-run");
    const Result r = run(box, "6\n", {"6"});
    EXPECT_EQ(r.out, banner() + head(true, false) + "  " + red("Cannot proceed -- run build_morrowen.bat first.\n"));
}

// A q_status of -1 means no quillane.exe script is created. seeded is what the Lattice Shell must
// report afterwards.
struct StageCase {
    const char* name;
    int q_status;  // -1: stage 1 absent
    int m_status;
    bool seeded;
};

// seeded is false only when stage 2 fails with stage 1 absent. When stage 1 is present, even both
// stages failing leave the lattice seeded from quillane state.
TEST(AlpineInstall, Outcomes) {
    const StageCase cases[] = {
        {"only stage 2, success", -1, 0, true},          {"only stage 2, failure", -1, 3, false},
        {"stage 1 fails, stage 2 succeeds", 1, 0, true}, {"both succeed", 0, 0, true},
        {"stage 2 fails after stage 1", 0, 4, true},     {"both fail", 2, 5, true},
    };
    for (const StageCase& c : cases) {
        Sandbox box;
        // Stage 1 prints "a", a blank line and "b" with CRLF endings. The stage1() text expects
        // each line indented four spaces with the carriage returns gone and the blank line kept as
        // indentation only.
        if (c.q_status >= 0)
            box.script("quillane.exe", "printf 'a\\r\\n\\r\\nb\\r\\n'; exit " + std::to_string(c.q_status));
        // The arguments are echoed on standard error, so they reach the output only through the
        // 2>&1 in the command line.
        box.script("morrowen.exe", "echo \"args: $*\" >&2; exit " + std::to_string(c.m_status));
        // "6" opens the module, and three blank lines accept the default N, the default steps and
        // no seed before the shell check.
        const Result r = run(box, "6\n\n\n\n" + kThenStatus);
        std::string expect = banner() + menu() + prompt() + head(c.q_status >= 0, true) + kPrompts;
        expect += c.q_status >= 0 ? stage1("    a\n    \n    b\n", c.q_status) : kSkip1;
        // A blank seed adds no --seed, which leaves two spaces before 2>&1.
        expect +=
            stage2(local_program("morrowen.exe") + " --N 8192 --steps 1024  2>&1", "    args: --N 8192 --steps 1024\n");
        if (c.m_status == 0)
            expect += kSeeded;
        else
            expect += failed(c.m_status) + (c.q_status >= 0 ? kWarnSeeded : "");
        EXPECT_EQ(r.out, expect + then_status(c.seeded)) << c.name;
        // The program exits 0 even when stage 2 fails; the failure is only reported.
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// typed answers the three prompts. A "-1" for N appears as 18446744073709551615, the largest
// unsigned 64-bit value, and "x" for steps gives 0. "12abc" keeps its leading 12, and "
// 99999999999" is clamped to 2147483647.
TEST(AlpineInstall, StageTwoArguments) {
    struct ArgCase {
        const char* typed;  // slots, steps, seed lines
        std::string shown;  // the command line as shown
        std::string args;   // as stage 2 received them
    };
    const ArgCase cases[] = {
        {"100\n7\n\n", local_program("morrowen.exe") + " --N 100 --steps 7  2>&1", "[--N]\n[100]\n[--steps]\n[7]\n"},
        {"\n\nabc123\n", local_program("morrowen.exe") + " --N 8192 --steps 1024 --seed abc123 2>&1",
         "[--N]\n[8192]\n[--steps]\n[1024]\n[--seed]\n[abc123]\n"},
        {"-1\nx\n\n", local_program("morrowen.exe") + " --N 18446744073709551615 --steps 0  2>&1",
         "[--N]\n[18446744073709551615]\n[--steps]\n[0]\n"},
        {"12abc\n 99999999999\n\n", local_program("morrowen.exe") + " --N 12 --steps 2147483647  2>&1",
         "[--N]\n[12]\n[--steps]\n[2147483647]\n"},
        // Cut so that "--seed " and the text fit 39 bytes.
        {"\n\n0123456789abcdef0123456789abcdefXYZ\n",
         local_program("morrowen.exe") + " --N 8192 --steps 1024 --seed 0123456789abcdef0123456789abcdef 2>&1",
         "[--N]\n[8192]\n[--steps]\n[1024]\n[--seed]\n[0123456789abcdef0123456789abcdef]\n"},
        // A 63-byte line does not fit the 64-byte buffer and reads as blank.
        {"\n\n"
         "000000000000000000000000000000000000000000000000000000000000000\n",
         local_program("morrowen.exe") + " --N 8192 --steps 1024  2>&1", "[--N]\n[8192]\n[--steps]\n[1024]\n"},
    };
    for (const ArgCase& c : cases) {
        Sandbox box;
        box.script("morrowen.exe", kArgsToFile);
        const Result r = run(box, c.typed, {"6"});
        // The stage-2 echo is empty because kArgsToFile writes only to args.txt. kSkip1 is
        // expected because these sandboxes hold no quillane.exe.
        EXPECT_EQ(r.out, banner() + head(false, true) + kPrompts + kSkip1 + stage2(c.shown, "") + kSeeded) << c.typed;
        EXPECT_EQ(box.read("args.txt"), c.args) << c.typed;
    }
}

// Each seed holds text that a POSIX shell or cmd would treat specially: quotes, command
// substitution, separators, a glob, padded spaces, a leading dash, a backslash path, variables, a
// tab, or multi-byte UTF-8. Each must arrive as one unchanged --seed value, and no pwned file may
// appear.
TEST(AlpineInstall, HostileSeedStaysOneArgument) {
    const std::string seeds[] = {
        "a'b\"c",
        "$(touch pwned)",
        "`touch pwned`",
        "x; touch pwned",
        "x && touch pwned",
        "x | touch pwned",
        "  two  words ",
        "-n",
        "\\\\server\\share",
        "'\"'\"'",
        "*",
        "$HOME${IFS}%PATH%",
        "x\ttab",
        "\xc3\xa9t\xc3\xa9 \xe2\x80\x94 ok",
        "\"; touch pwned; echo \"",
    };
    // seed is a copy, so replacing %PATH% affects this iteration only.
    for (std::string seed : seeds) {
        // Wine's cmd expands %NAME% even behind a caret (Windows' does not):
        // a variable that is not set shows the quoting there.
        if (windows() && seed.find("%PATH%") != std::string::npos) seed.replace(seed.find("%PATH%"), 6, "%NOT_SET%");
        Sandbox box;
        box.script("morrowen.exe", kArgsToFile);
        // The two blank lines take the default N and steps, so the seed is the third answer.
        run(box, "\n\n" + seed + "\n", {"6"});
        EXPECT_EQ(box.read("args.txt"), "[--N]\n[8192]\n[--steps]\n[1024]\n[--seed]\n[" + seed + "]\n") << seed;
        EXPECT_FALSE(box.exists("pwned")) << seed;
    }
}

// The seed is cut to 32 bytes, as the 32-character hex case in StageTwoArguments shows. Here the
// two-byte character would occupy bytes 32 and 33, so it is dropped whole along with "tail",
// leaving the 31 ASCII bytes.
TEST(AlpineInstall, LongSeedIsNotCutInsideACharacter) {
    Sandbox box;
    box.script("morrowen.exe", kArgsToFile);
    // 31 ASCII bytes, then a two-byte character that would straddle byte 32.
    const std::string seed = std::string(31, 's') + "\xc3\xa9" + "tail";
    run(box, "\n\n" + seed + "\n", {"6"});
    EXPECT_EQ(box.read("args.txt"), "[--N]\n[8192]\n[--steps]\n[1024]\n[--seed]\n[" + std::string(31, 's') + "]\n");
}

// Copies the real stage programs into the sandbox. Stage 1 reports 4096 slots even though 64 was
// typed, and stage 2 shows the seed "beef" widened to sixteen hex digits.
TEST(AlpineInstall, BundledStagePrograms) {
    Sandbox box;
    std::filesystem::copy_file(built_program("quillane.exe"), box.path("quillane.exe"));
    std::filesystem::copy_file(built_program("morrowen.exe"), box.path("morrowen.exe"));
    {
        const Result r = run(box, "64\n10\nbeef\n", {"6"});
        EXPECT_EQ(r.out, banner() + head(true, true) + kPrompts +
                             stage1("    quillane: phi-Weyl fill of 4096 slots (CPU)\n"
                                    "      min 0.000000  max 0.999827  mean 0.500031\n"
                                    "      seed fold 0xfd022986a91cfa6c\n",
                                    0) +
                             stage2(local_program("morrowen.exe") + " --N 64 --steps 10 --seed beef 2>&1",
                                    "    morrowen: dual-slot resonance classifier on the CPU (no GPU in use)\n"
                                    "      slots 64, steps 10, seed 0x000000000000beef\n"
                                    "      lambda (x < 1/2): 0   sigma (x >= 1/2): 64   mean 0.618034\n"
                                    "      verdict: sigma-dominant\n") +
                             kSeeded);
    }
    {
        // A seed that is not hex: stage 2 refuses it with a usage message.
        const Result r = run(box, "\n\nnot-hex\n", {"6"});
        // Stage 2 rejects the seed and exits 2. Because quillane.exe is present, the failure line
        // is followed by kWarnSeeded.
        EXPECT_NE(r.out.find("    morrowen: malformed --seed value: not-hex\n"), std::string::npos);
        EXPECT_NE(r.out.find(failed(2) + kWarnSeeded), std::string::npos);
    }
}

namespace {

// An installed copy of the program, in a folder whose name holds a space,
// with the stage programs where the install rules put them: beside
// kestrova.exe on Windows, in ../libexec/kestrova on Linux.
struct Installed {
    // program is the installed executable's path, and stages is the folder that holds both stage
    // programs.
    std::string program;  // host paths
    std::string stages;
};
// The root folder "Kestrova 1.0" holds a space, so any command line naming a stage program must
// quote its path.
Installed install_copy(const Sandbox& box) {
    namespace fs = std::filesystem;
    const std::string root = box.path("Kestrova 1.0");
    const Installed in = windows() ? Installed{root + "/kestrova.exe", root}
                                   : Installed{root + "/bin/kestrova", root + "/libexec/kestrova"};
    // The program's parent is root on Windows and root/bin elsewhere, and it must exist before
    // copy_file can write there.
    fs::create_directories(fs::path(in.program).parent_path());
    fs::create_directories(in.stages);
    fs::copy_file(program_under_test(), in.program);
    for (const char* name : {"quillane.exe", "morrowen.exe"})
        fs::copy_file(built_program(name), in.stages + "/" + name);
    return in;
}

// How the command line names an installed stage program: its whole path, in
// the command processor's quotes for the space.
std::string installed_command(const Installed& in, const std::string& name) {
    // Windows paths are shown in double quotes, and other paths in single quotes.
    const std::string path = shown_path(in.stages + "/" + name);
    return windows() ? "\"" + path + "\"" : "'" + path + "'";
}

// Stage 1's output as re-indented by the module. It is identical in BundledStagePrograms and here
// because it does not depend on the typed answers.
const std::string kStage1Out =
    "    quillane: phi-Weyl fill of 4096 slots (CPU)\n"
    "      min 0.000000  max 0.999827  mean 0.500031\n"
    "      seed fold 0xfd022986a91cfa6c\n";

}  // namespace

// An installed copy started in a folder without stage programs runs its own;
// programs in the current directory still come first.
TEST(AlpineInstall, InstalledStagePrograms) {
    Sandbox box;
    // The program runs with the sandbox as its current folder, which holds no stage programs, so
    // the installed copies in in.stages must be found.
    const Installed in = install_copy(box);
    {
        // With a blank seed, stage 2 gets no --seed and reports "seed none".
        const Result r = run_program(box, "64\n10\n\n", in.program, {}, {"6"});
        EXPECT_EQ(r.out, banner() + head(true, true) + kPrompts + stage1(kStage1Out, 0) +
                             stage2(installed_command(in, "morrowen.exe") + " --N 64 --steps 10  2>&1",
                                    "    morrowen: dual-slot resonance classifier on the CPU (no GPU in use)\n"
                                    "      slots 64, steps 10, seed none\n"
                                    "      lambda (x < 1/2): 0   sigma (x >= 1/2): 64   mean 0.618034\n"
                                    "      verdict: sigma-dominant\n") +
                             kSeeded);
    }
    {
        // The Lattice Shell's install finds them the same way.
        const Result r = run_program(box, "install\nexit\n", in.program, {}, {"7"});
        // The Lattice Shell's install uses shorter stage headings than module 6. The test only
        // searches for this sequence because the rest of that screen is not fixed here.
        EXPECT_NE(r.out.find("  quillane.exe : " + green("found") + "\n  morrowen.exe   : " + green("found") + "\n" +
                             cyan("  -- Stage 1: quillane --\n") + kStage1Out + cyan("  -- Stage 2: morrowen --\n") +
                             "    morrowen: dual-slot resonance classifier on the CPU (no GPU in use)\n"),
                  std::string::npos)
            << r.out;
    }
    {
        // A morrowen.exe in the current folder takes precedence over the installed one. Stage 1
        // still comes from the install, because the expected output keeps kStage1Out.
        box.script("morrowen.exe", "echo local");
        const Result r = run_program(box, "\n\n\n", in.program, {}, {"6"});
        EXPECT_NE(r.out.find(stage1(kStage1Out, 0) +
                             stage2(local_program("morrowen.exe") + " --N 8192 --steps 1024  2>&1", "    local\n")),
                  std::string::npos)
            << r.out;
    }
}

// Runs the built stage 2 through popen's shell, checking only its first output line and exit
// status. The shell turns '' into one empty argument. An N of 18446744073709551615 is refused here
// even though the install module passes it on.
TEST(StagePrograms, MorrowenRefusesBadArguments) {
    struct Case {
        const char* args;
        int status;
        const char* first_line;
    };
    const Case cases[] = {
        {"--N 8 --steps 2", 0, "morrowen: dual-slot resonance classifier on the CPU (no GPU in use)"},
        {"--steps 2 --N 8 --seed 0xFF", 0, "morrowen: dual-slot resonance classifier on the CPU (no GPU in use)"},
        {"", 2, "morrowen: missing --N"},
        {"--N 8", 2, "morrowen: missing --steps"},
        {"--N", 2, "morrowen: missing value for --N"},
        {"--N 8 --steps", 2, "morrowen: missing value for --steps"},
        {"--N 0 --steps 1", 2, "morrowen: malformed --N value: 0"},
        {"--N 8x --steps 1", 2, "morrowen: malformed --N value: 8x"},
        {"--N 18446744073709551615 --steps 1", 2, "morrowen: malformed --N value: 18446744073709551615"},
        {"--N 8 --steps -1", 2, "morrowen: malformed --steps value: -1"},
        {"--N 8 --steps 1 --seed ''", 2, "morrowen: malformed --seed value: "},
        {"--N 8 --steps 1 --seed 0x", 2, "morrowen: malformed --seed value: 0x"},
        {"--N 16777216 --steps 1048576", 2, "morrowen: too much work for one run: lower --N or --steps"},
        {"--gpu", 2, "morrowen: unknown argument: --gpu"},
    };
    for (const Case& c : cases) {
        const std::string cmd = std::string(MORROWEN_BIN) + " " + c.args;
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[256] = {};
        // Every case must print at least one line; line starts zeroed, so a short read still
        // compares as a terminated string.
        ASSERT_NE(std::fgets(line, sizeof line, p), nullptr) << c.args;
        char rest[256];
        // Reading to the end means pclose does not close the pipe while the child is still
        // writing, which could change its exit status.
        while (std::fgets(rest, sizeof rest, p)) {}
        const int st = ::pclose(p);
        EXPECT_EQ(std::string(line), std::string(c.first_line) + "\n") << c.args;
        // pclose returns a wait status, and WEXITSTATUS extracts the exit code from it.
        EXPECT_EQ(WEXITSTATUS(st), c.status) << c.args;
    }
}
