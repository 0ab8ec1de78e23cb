/*
 * Runs the Alpine Install screen. It reports whether each stage program is present and returns at
 * once if the second is missing. It then reads the slot count, step count and seed from prompts.
 * The first stage runs only when found, and its failure only warns. The second stage runs with the
 * prompted values, and its exit status decides whether g_lattice is seeded in memory. A Ctrl-C
 * caught after the prompts or after either program run returns from the screen, and nothing
 * further runs.
 */
#include "modules/modules.h"

#include <cinttypes>
#include <string>

#include "base/decimal.h"
#include "lattice/lattice.h"
#include "modules/shared/screen.h"
#include "modules/shared/stages.h"
#include "modules/state.h"

namespace modules {

using namespace ::lattice;

namespace {

// The seed text after "--seed ", 39 bytes in all at most. The cut never
// splits a UTF-8 character, so the program is handed well-formed text.
std::string seed_text(const char* text) {
    // Seven bytes are taken by "--seed ", which leaves 32 for the seed itself.
    constexpr size_t kRoom = 39 - 7;
    std::string seed(text);
    if (seed.size() > kRoom) {
        size_t cut = kRoom;
        while (cut > 0 && (static_cast<unsigned char>(seed[cut]) & 0xC0) == 0x80) --cut;
        seed.resize(cut);
    }
    return seed;
}

}  // namespace

void alpine_install() {
    console::box_banner("|  Alpine Install  --  Quorvane Lattice Boot + GPU Resonance   |");
    out("  Stage 1: ");
    styled(Style::bold_yellow, "%s", kStage1);
    out("  -- initialize APA phi-lattice (Quorvane)\n  Stage 2: ");
    styled(Style::bold_yellow, "%s", kStage2);
    out("   -- GPU dual-slot lambda-sigma resonance classifier\n\n");

    const Stage stage1 = find_stage(kStage1);
    const Stage stage2 = find_stage(kStage2);
    out("  quillane.exe : ");
    if (stage1.found)
        styled(Style::bold_green, "found");
    else
        styled(Style::bold_yellow, "not found (self-seed fallback)");
    out("\n  morrowen.exe   : ");
    if (stage2.found)
        styled(Style::bold_green, "found");
    else
        styled(Style::bold_red, "NOT FOUND");
    out("\n\n");
    // Without the second stage nothing is prompted or run, not even the first stage.
    if (!stage2.found) {
        out("  ");
        styled(Style::bold_red, "Cannot proceed -- run build_morrowen.bat first.\n");
        return;
    }

    char buf[64];
    console::prompt_line(Style::bold_yellow, "  N slots   [default 8192]", buf, sizeof buf);
    // An empty answer (buf[0] is 0) picks the default, so pressing Enter gives 8192 slots.
    const uint64_t slots = buf[0] ? base::decimal_to_u64(buf) : 8192;
    console::prompt_line(Style::bold_yellow, "  steps     [default 1024]", buf, sizeof buf);
    const int32_t steps = buf[0] ? base::decimal_to_i32(buf) : 1024;
    console::prompt_line(Style::bold_yellow, "  seed hex  [blank = random]", buf, sizeof buf);
    const std::string seed = seed_text(buf);
    if (console::interrupted()) return;  // a prompt answered by Ctrl-C: nothing runs

    if (!stage1.found) {
        out("\n  ");
        styled(Style::bold_yellow, "[skip] quillane.exe absent -- morrowen will self-seed Quorvane.\n");
    } else {
        out("\n");
        styled(Style::bold_cyan, "  ---- Stage 1: quillane ----\n");
        console::flush();
        const int s = console::run_and_echo(stage_finish(stage1.command));
        if (console::interrupted()) return;
        out("  ");
        if (s != 0)
            styled(Style::bold_yellow, "[warn] quillane exited %d -- morrowen will self-seed.\n", s);
        else
            styled(Style::bold_green, "[OK] Lattice initialized.\n");
    }

    out("\n");
    styled(Style::bold_cyan, "  ---- Stage 2: morrowen (GPU resonance) ----\n");
    console::flush();
    // "morrowen.exe --N <slots> --steps <steps> [--seed <text>] 2>&1"; without
    // a seed its place stays empty (two spaces before the redirection).
    substrate::CommandLine c = stage2.command;
    substrate::add_args(c, {"--N", std::to_string(slots), "--steps", std::to_string(steps)});
    // A blank seed lets the program choose one.
    if (seed.empty())
        substrate::add_gap(c);
    else
        substrate::add_args(c, {"--seed", seed});
    const std::string cmd = stage_finish(c);
    out("  ");
    styled(Style::dim, "%s\n", cmd.c_str());
    out("\n");
    const int status = console::run_and_echo(cmd);
    if (console::interrupted()) return;
    out("\n");

    out("  ");
    if (status == 0) {
        styled(Style::bold_green, "[OK] Alpine install complete -- lattice live, resonance verdict above.\n");
        // g_lattice is seeded only after the second stage succeeds, or after it fails while the
        // first stage had run.
        lattice_seed_standard(g_lattice);
        out("  ");
        styled(Style::bold_green, "[OK] In-memory lattice seeded: %d slots, 50 resonance steps.\n", kMaxSlots);
        return;
    }
    styled(Style::bold_red, "[FAILED] morrowen.exe exited %d.\n", status);
    // Both stages failed or were absent, so g_lattice is left as it was.
    if (!stage1.found) return;
    lattice_seed_standard(g_lattice);
    out("  ");
    styled(Style::bold_yellow, "[warn] GPU stage failed; in-memory lattice seeded from quillane state only.\n");
}

}  // namespace modules
