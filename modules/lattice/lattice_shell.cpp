/*
 * Runs an interactive loop over the shared g_lattice. Each line is parsed by parse_shell_line into
 * a command id and optional value and dispatched to a cmd_ helper. After every command, a pending
 * Ctrl-C is reported and cleared. `step` and `seed` run checked lattice calls whose callback,
 * keep_stepping, both polls Ctrl-C and throttles a progress line held in g_progress, so
 * start_progress must come before each such call and end_progress after it. `install` repeats the
 * two stages with fixed arguments and then seeds the lattice whatever their exit statuses, unless
 * a stage run was stopped by Ctrl-C.
 */
#include "modules/modules.h"

#include <cmath>
#include <cstring>
#include <string>

#include "lattice/lattice.h"
#include "lattice/shell_commands.h"
#include "modules/shared/screen.h"
#include "modules/shared/stages.h"
#include "modules/state.h"
#include "platform/platform.h"

namespace modules {

using namespace ::lattice;

namespace {

// Printed one entry per line by `help`. A command added to the switch needs its line here as well.
constexpr const char* kHelp[] = {
    "  help           Show this help message",
    "  status         Show Alpine install / seeding status",
    "  stats          Show lattice statistics",
    "  step [n]       Advance lattice n resonance steps (default 1)",
    "  reset [N]      Reset lattice to zero (default N=4096)",
    "  query <i>      Show value at slot i",
    "  seed [steps]   Phi-seed lattice (default 50 steps, like Alpine)",
    "  install        Run Alpine Install pipeline + seed lattice",
    "  exit           Leave the shell",
};

void cmd_status() {
    // Only the seeded flag is tested; n and seed_steps are printed as stored.
    if (g_lattice.seeded)
        styled(Style::bold_green, "  [Alpine] Installed -- %d slots, %d seed steps.\n", g_lattice.n,
               g_lattice.seed_steps);
    else
        styled(Style::bold_yellow, "  [Not installed] Lattice is blank or manually reset.\n");
}

void cmd_stats() {
    const SlotStats s = lattice_stats(g_lattice);
    out("  Lattice size: %d\n", g_lattice.n);
    // An empty lattice has no mean: printed as nan, whatever sign the NaN has.
    if (std::isnan(s.mean))
        out("  Min: %.6f  Max: %.6f  Mean: nan\n", s.min, s.max);
    else
        out("  Min: %.6f  Max: %.6f  Mean: %.6f\n", s.min, s.max, s.mean);
}

void cmd_reset(int32_t n) {
    lattice_reset(g_lattice, n);
    out("  [OK] Lattice reset to zero, N=%d.\n", g_lattice.n);
}

void cmd_query(const ShellCommand& c) {
    // Without an argument nothing is looked up.
    if (!c.has_value) {
        out("  Usage: query <i>\n");
        return;
    }
    const int32_t i = c.value;
    // With n = 4096, `query 4096` fails and reports the range 0-4095.
    if (i >= 0 && i < g_lattice.n)
        out("  lattice[%d] = %.8f\n", i, g_lattice.slots[i]);
    else
        out("  [error] Index out of range (0-%d)\n", g_lattice.n - 1);
}

// A long `step` or `seed`: Ctrl-C stops it after a whole step, and on a
// terminal, from about a second on, one progress line is redrawn in place a
// few times a second and erased before the result line. Piped output gets
// no progress line.
struct Progress {
    // Captured once per command, so piped output never gets \r redraws.
    bool terminal = false;
    // Both are perf_seconds readings. A drawn value of 0.0 means nothing has been drawn yet, so
    // the first redraw waits only on the one-second test.
    double start = 0.0, drawn = 0.0;
    // Lets end_progress erase the line only when something was drawn.
    bool shown = false;
};
Progress g_progress;

// Returns false only on Ctrl-C. As an example, with start at 10.0: a call at 10.9 draws nothing, a
// call at 11.1 draws, one at 11.2 is skipped (0.1 s after the last draw), and one at 11.4 draws
// again.
bool keep_stepping(int32_t done, int32_t total) {
    if (console::interrupted()) return false;
    if (!g_progress.terminal) return true;
    const double now = platform::perf_seconds();
    if (now - g_progress.start < 1.0 || now - g_progress.drawn < 0.25) return true;
    g_progress.drawn = now;
    g_progress.shown = true;
    out("\r  ");
    styled(Style::dim, "%d of %d steps (%.1f%%)  Ctrl-C stops", done, total, 100.0 * done / total);
    console::flush();
    return true;
}

// Resets every field, so a `shown` left over from the previous command cannot erase a line that
// was never drawn.
void start_progress() { g_progress = Progress{platform::output_is_terminal(), platform::perf_seconds(), 0.0, false}; }

// Erases the progress line, and says so when Ctrl-C stopped the steps.
void end_progress() {
    // \r returns to the start of the line and ESC[K clears it, so the result line overwrites the
    // progress text.
    if (g_progress.shown) out("\r\x1b[K");
    if (console::interrupted()) {
        console::interrupted_line();
        // Cleared here so the loop's check after the switch does not report the same Ctrl-C a
        // second time.
        console::clear_interrupt();
    }
}

void cmd_step(int32_t steps) {
    start_progress();
    // done can be less than steps when Ctrl-C stopped the run, and that smaller count is what gets
    // printed.
    const int32_t done = lattice_advance_checked(g_lattice, g_lattice.n, steps, keep_stepping);
    end_progress();
    out("  [OK] Lattice advanced %d step(s).\n", done);
}

void cmd_seed(int32_t steps) {
    // The live slots; an empty lattice is seeded whole.
    start_progress();
    const int32_t done =
        lattice_seed_checked(g_lattice, g_lattice.n >= 1 ? g_lattice.n : kMaxSlots, steps, keep_stepping);
    end_progress();
    styled(Style::bold_green, "  [OK] Lattice phi-seeded: %d slots, %d steps.\n", g_lattice.n, done);
}

void stage_status(const char* label, bool present, Style missing_style, const char* missing) {
    out("  %s", label);
    if (present)
        styled(Style::bold_green, "found");
    else
        styled(missing_style, "%s", missing);
    out("\n");
}

void cmd_install() {
    out("\n");
    styled(Style::bold_cyan, "  ---- Alpine Install (inline) ----\n");
    const Stage stage1 = find_stage(kStage1);
    const Stage stage2 = find_stage(kStage2);
    stage_status("quillane.exe : ", stage1.found, Style::bold_yellow, "not found");
    stage_status("morrowen.exe   : ", stage2.found, Style::bold_red, "NOT FOUND");
    // A failing first stage only warns; the second stage still runs.
    if (stage1.found) {
        styled(Style::bold_cyan, "  -- Stage 1: quillane --\n");
        const int s = console::run_and_echo(stage_finish(stage1.command));
        if (console::interrupted()) return;
        if (s != 0) styled(Style::bold_yellow, "  [warn] quillane exited %d\n", s);
    }
    if (stage2.found) {
        styled(Style::bold_cyan, "  -- Stage 2: morrowen --\n");
        substrate::CommandLine c = stage2.command;
        // Fixed arguments with no seed, unlike the prompted values in alpine_install.
        substrate::add_args(c, {"--N", "4096", "--steps", "1024"});
        const int s = console::run_and_echo(stage_finish(c));
        if (console::interrupted()) return;
        if (s != 0) styled(Style::bold_yellow, "  [warn] morrowen exited %d\n", s);
    } else {
        styled(Style::bold_yellow, "  [skip] morrowen.exe not found -- seeding from quillane only.\n");
    }
    // Reached whatever the exit statuses; only a Ctrl-C during a stage returns before it.
    lattice_seed_standard(g_lattice);
    styled(Style::bold_green, "  [OK] In-memory lattice seeded: %d slots, 50 resonance steps.\n", kMaxSlots);
}

}  // namespace

void lattice_shell() {
    console::box_banner("|  Lattice Shell  --  Interactive Quorvane Lattice REPL       |");
    if (g_lattice.seeded) {
        styled(Style::bold_green, "  [Alpine] Lattice live: %d slots, seeded with %d resonance steps.\n", g_lattice.n,
               g_lattice.seed_steps);
    } else {
        // A blank lattice is sized to kMaxSlots so that step, query and stats have slots to work
        // on. A lattice that already has slots keeps its values.
        if (g_lattice.n == 0) lattice_reset(g_lattice, kMaxSlots);
        styled(Style::bold_yellow,
               "  [Note] Lattice not Alpine-seeded. Run Alpine Install [6] first, or type 'install' / "
               "'seed [steps]'.\n");
    }
    out("\n");
    out("  Commands: help, status, stats, step [n], reset [N], query <i>,\n"
        "            seed [steps], install, exit\n\n");

    for (;;) {
        styled(Style::bold_white, "lattice> ");
        char line[128];
        console::prompt_line(Style::bold_white, "", line, sizeof line);
        // Ctrl-C drops the typed line and asks again, as shells do.
        if (console::last_read_interrupted()) {
            console::clear_interrupt();
            continue;
        }
        // End of input (Ctrl-D at a terminal, or redirected input that ran
        // out) leaves the shell as "exit" would.
        if (console::last_read_ended()) std::strcpy(line, "exit");
        const ShellLine typed = parse_shell_line(line);
        // A blank line prompts again without any message.
        if (typed.word.empty()) continue;
        const ShellCommand& c = typed.command;

        switch (c.id) {
        case ShellCommandId::help:
            for (const char* h : kHelp) out("%s\n", h);
            break;
        case ShellCommandId::status:
            cmd_status();
            break;
        case ShellCommandId::stats:
            cmd_stats();
            break;
        case ShellCommandId::step:
            cmd_step(c.value);
            break;
        case ShellCommandId::reset:
            cmd_reset(c.value);
            break;
        case ShellCommandId::query:
            cmd_query(c);
            break;
        case ShellCommandId::seed:
            cmd_seed(c.value);
            break;
        case ShellCommandId::install:
            cmd_install();
            break;
        case ShellCommandId::exit:
            out("  Leaving lattice shell.\n");
            return;
        case ShellCommandId::unknown:
            // The word is printed with an explicit length taken from its size and data, so no
            // terminator is needed.
            out("  [error] Unknown command: %.*s  (type 'help')\n", static_cast<int>(typed.word.size()),
                typed.word.data());
            break;
        }
        if (console::interrupted()) {  // a stage program of `install` ended by Ctrl-C
            console::interrupted_line();
            console::clear_interrupt();
        }
    }
}

}  // namespace modules
