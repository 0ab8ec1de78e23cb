// The Lattice Shell, run once from the command line (key 7) or from the menu.
#include <gtest/gtest.h>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// The prompt exactly as the shell prints it: the styled "lattice> ", an empty styled piece, then a
// space. Each input line, blank ones included, is answered after one copy of it. So "\n \t
// \nHELP\nhelp me now\n" expects P+P+P, the error for HELP, then P and the help text, because
// words after "help" are ignored.
const std::string kPrompt = white("lattice> ") + white("") + " ";

// The intro for a lattice that was never seeded in this process. Every Commands case expects it,
// because each case runs in a new Sandbox and a new process.
std::string shell_intro_blank() {
    return box("|  Lattice Shell  --  Interactive Quorvane Lattice REPL       |") +
           yellow(
               "  [Note] Lattice not Alpine-seeded. Run Alpine Install [6] first, or type 'install' / "
               "'seed [steps]'.\n") +
           "\n"
           "  Commands: help, status, stats, step [n], reset [N], query <i>,\n"
           "            seed [steps], install, exit\n\n";
}

// The intro when an earlier visit from the same menu seeded the lattice. n and steps are taken
// from that seeding, e.g. 4096 and 7 in StateOutlivesTheShell.
std::string shell_intro_seeded(int n, int steps) {
    return box("|  Lattice Shell  --  Interactive Quorvane Lattice REPL       |") +
           green("  [Alpine] Lattice live: " + std::to_string(n) + " slots, seeded with " + std::to_string(steps) +
                 " resonance steps.\n") +
           "\n"
           "  Commands: help, status, stats, step [n], reset [N], query <i>,\n"
           "            seed [steps], install, exit\n\n";
}

// The help text is compared byte for byte. Its defaults must match the Commands cases: step 1,
// reset N=4096 and seed 50.
const std::string kHelpText =
    "  help           Show this help message\n"
    "  status         Show Alpine install / seeding status\n"
    "  stats          Show lattice statistics\n"
    "  step [n]       Advance lattice n resonance steps (default 1)\n"
    "  reset [N]      Reset lattice to zero (default N=4096)\n"
    "  query <i>      Show value at slot i\n"
    "  seed [steps]   Phi-seed lattice (default 50 steps, like Alpine)\n"
    "  install        Run Alpine Install pipeline + seed lattice\n"
    "  exit           Leave the shell\n";
// What leaving prints: one last prompt, then the leave line. Every shell session below ends with
// it, whether "exit" was typed or the input simply ran out.
const std::string kLeave = kPrompt + "  Leaving lattice shell.\n";
// The statistics after a 50-step seed of 4096 slots. Reset 0 followed by "seed 50" gives the same
// numbers, so that seed fills all 4096 slots again. The minimum, 0.618034, is lattice[0] =
// 0.61803399 rounded to six places.
const std::string kStatsSeeded = "  Lattice size: 4096\n  Min: 0.618034  Max: 0.624299  Mean: 0.621168\n";

// The seed confirmation. n is the size the seed ran on and steps is the count after clamping:
// "seed 0" and "seed -5" both report 1.
std::string seeded(int n, int steps) {
    return green("  [OK] Lattice phi-seeded: " + std::to_string(n) + " slots, " + std::to_string(steps) + " steps.\n");
}
// The status line once seeded. It keeps the steps of the last seeding: after "seed 3" and five
// "step" commands, status still reports 3.
std::string installed(int n, int steps) {
    return green("  [Alpine] Installed -- " + std::to_string(n) + " slots, " + std::to_string(steps) +
                 " seed steps.\n");
}
// The status shown both for the start-up lattice and after any reset that follows a seed.
const std::string kNotInstalled = yellow("  [Not installed] Lattice is blank or manually reset.\n");

// One scripted session: the lines typed into the shell, and everything it prints for them.
struct Case {
    const char* name;
    const char* input;
    std::string replies;  // everything between the intro and the final prompt
};

}  // namespace

TEST(LatticeShell, Commands) {
    const std::string P = kPrompt;
    // In "reset bounds", 5000 comes back as N=4096, while "abc" and -7 both give N=0. A query on
    // the empty lattice then reports its range as 0 to N-1, which prints "(0--1)". Seed keeps a
    // size of 100, but seed on size 0 fills 4096 slots.
    const Case cases[] = {
        {"help", "help\n", P + kHelpText},
        {"blank and separator lines prompt again; case matters", "\n \t \nHELP\nhelp me now\n",
         P + P + P + "  [error] Unknown command: HELP  (type 'help')\n" + P + kHelpText},
        {"seed, stats, query",
         "status\nseed\nstatus\nstats\nquery 0\nquery 2\nquery 4095\nquery 4096\nquery -1\nquery\n",
         P + kNotInstalled + P + seeded(4096, 50) + P + installed(4096, 50) + P + kStatsSeeded + P +
             "  lattice[0] = 0.61803399\n" + P + "  lattice[2] = 0.61804131\n" + P + "  lattice[4095] = 0.62429913\n" +
             P + "  [error] Index out of range (0-4095)\n" + P + "  [error] Index out of range (0-4095)\n" + P +
             "  Usage: query <i>\n"},
        {"steps below one count as one; status keeps the seeding's count",
         "seed 3\nstep 0\nstep -3\nstep abc\nstep\nstep 2\nstatus\n",
         P + seeded(4096, 3) + P + "  [OK] Lattice advanced 1 step(s).\n" + P + "  [OK] Lattice advanced 1 step(s).\n" +
             P + "  [OK] Lattice advanced 1 step(s).\n" + P + "  [OK] Lattice advanced 1 step(s).\n" + P +
             "  [OK] Lattice advanced 2 step(s).\n" + P + installed(4096, 3)},
        {"seed 0 and -5 seed one step", "seed 0\nseed -5\n", P + seeded(4096, 1) + P + seeded(4096, 1)},
        {"reset bounds", "reset 5000\nreset abc\nquery 0\nreset -7\nreset 100\nseed\nreset\nstatus\n",
         P + "  [OK] Lattice reset to zero, N=4096.\n" + P + "  [OK] Lattice reset to zero, N=0.\n" + P +
             "  [error] Index out of range (0--1)\n" + P + "  [OK] Lattice reset to zero, N=0.\n" + P +
             "  [OK] Lattice reset to zero, N=100.\n" + P + seeded(100, 50) + P +
             "  [OK] Lattice reset to zero, N=4096.\n" + P + kNotInstalled},
        {"seed after a reset to 0 seeds all slots", "reset 0\nseed 50\nstats\n",
         P + "  [OK] Lattice reset to zero, N=0.\n" + P + seeded(4096, 50) + P + kStatsSeeded},
        {"stats of an empty lattice", "seed\nreset 0\nstats\n",
         P + seeded(4096, 50) + P + "  [OK] Lattice reset to zero, N=0.\n" + P +
             "  Lattice size: 0\n  Min: 0.618034  Max: 0.618034  Mean: nan\n"},
        {"stats of a partial reset", "seed\nreset 2\nstats\n",
         P + seeded(4096, 50) + P + "  [OK] Lattice reset to zero, N=2.\n" + P +
             "  Lattice size: 2\n  Min: 0.000000  Max: 0.000000  Mean: 0.000000\n"},
        {"stats of the start-up lattice", "stats\n",
         P + "  Lattice size: 4096\n  Min: 0.000000  Max: 0.000000  Mean: 0.000000\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        // Module key 7 runs the shell once. The "exit" appended to the input gives every case the
        // same ending.
        const Result r = run(box, std::string(c.input) + "exit\n", {"7"});
        // The whole standard output is compared, from the banner through the blank intro to the
        // leave line.
        EXPECT_EQ(r.out, banner() + shell_intro_blank() + c.replies + kLeave) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

TEST(LatticeShell, EndOfInputLeavesAsExit) {
    Sandbox box;
    // End of input acts as exit. The last line is still run without its newline, so status answers
    // before the shell leaves with status 0.
    const Result r = run(box, "status", {"7"});  // last line without its end
    EXPECT_EQ(r.out, banner() + shell_intro_blank() + kPrompt + kNotInstalled + kLeave);
    EXPECT_EQ(r.status, 0);
}

TEST(LatticeShell, StateOutlivesTheShell) {
    Sandbox box;
    // Seeded lattice: the next entry greets it. Emptied lattice: the next
    // entry restores 4096 zero slots.
    const Result r = run(box, "7\nseed 7\nexit\n\n7\nreset 0\nexit\n\n7\nstats\nexit\n\nq\n");
    // The menu and its prompt, drawn again before each key.
    const std::string M = menu() + prompt();
    EXPECT_EQ(r.out, banner() + M + shell_intro_blank() + kPrompt + seeded(4096, 7) + kLeave + menu_pause() + M +
                         shell_intro_seeded(4096, 7) + kPrompt + "  [OK] Lattice reset to zero, N=0.\n" + kLeave +
                         menu_pause() + M + shell_intro_blank() + kPrompt +
                         "  Lattice size: 4096\n  Min: 0.000000  Max: 0.000000  Mean: 0.000000\n" + kLeave +
                         menu_pause() + M + goodbye());
}

namespace {
// Expected text of "install" inside the shell. q and m pick the found labels for each program: a
// missing morrowen.exe is red "NOT FOUND", a missing quillane.exe yellow. Every outcome ends with
// the same seeding of 4096 slots and 50 steps.
std::string inline_install(bool q, bool m, const std::string& stages) {
    std::string s = "\n" + cyan("  ---- Alpine Install (inline) ----\n");
    s += "  quillane.exe : " + (q ? green("found") : yellow("not found")) + "\n";
    s += "  morrowen.exe   : " + (m ? green("found") : red("NOT FOUND")) + "\n";
    return s + stages + green("  [OK] In-memory lattice seeded: 4096 slots, 50 resonance steps.\n");
}
}  // namespace

TEST(LatticeShell, InlineInstall) {
    // Printed when morrowen.exe is absent, whether or not quillane.exe ran.
    const std::string skip2 = yellow("  [skip] morrowen.exe not found -- seeding from quillane only.\n");
    {
        Sandbox box;  // neither program: seeded all the same
        const Result r = run(box, "install\nstats\nstatus\nexit\n", {"7"});
        EXPECT_EQ(r.out, banner() + shell_intro_blank() + kPrompt + inline_install(false, false, skip2) + kPrompt +
                             kStatsSeeded + kPrompt + installed(4096, 50) + kLeave);
    }
    {
        Sandbox box;  // both fail: warnings, seeded all the same
        // Stage output is indented four spaces. A nonzero exit becomes a yellow warning, and the
        // install still seeds.
        box.script("quillane.exe", "echo q-out; exit 1");
        // The fake echoes its arguments, so the expected line shows that morrowen is given --N
        // 4096 --steps 1024.
        box.script("morrowen.exe", "echo \"m-args: $*\"; exit 4");
        const Result r = run(box, "install\nexit\n", {"7"});
        EXPECT_EQ(r.out, banner() + shell_intro_blank() + kPrompt +
                             inline_install(
                                 true, true,
                                 cyan("  -- Stage 1: quillane --\n") + "    q-out\n" +
                                     yellow("  [warn] quillane exited 1\n") + cyan("  -- Stage 2: morrowen --\n") +
                                     "    m-args: --N 4096 --steps 1024\n" + yellow("  [warn] morrowen exited 4\n")) +
                             kLeave);
    }
    {
        Sandbox box;  // only stage 1, succeeding
        box.script("quillane.exe", "echo ok");
        const Result r = run(box, "install\nexit\n", {"7"});
        EXPECT_EQ(r.out, banner() + shell_intro_blank() + kPrompt +
                             inline_install(true, false, cyan("  -- Stage 1: quillane --\n") + "    ok\n" + skip2) +
                             kLeave);
    }
}
