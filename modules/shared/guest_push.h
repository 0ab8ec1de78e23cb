// The guest script of [C] and [D]: written into the current directory,
// then, on confirmation, copied into the running lattice container and run
// there.
#pragma once

#include "console/io.h"
#include "modules/shared/files.h"
#include "modules/shared/screen.h"
#include "platform/platform.h"
#include "substrate/docker.h"

namespace modules {

// Writes the script; true when it is there to push. A folder that cannot be
// read or a file that cannot be written is reported (after the
// "Generating ..." text, on its line).
inline bool write_guest_script(const char* file, const substrate::GeneratedFile& f) {
    std::string dir;
    return working_folder_or_stop(&dir) && write_or_stop(file, file, f);
}

// After an empty line: the copy, then the run, only when the copy worked (a
// failed copy would run an older script left in the guest).
inline void push_and_run(const char* file, const char* guest_path) {
    out("\n");
    console::flush();
    copy_and_run(substrate::docker_copy_script(file, guest_path), substrate::docker_exec_script(guest_path), file);
}

// The container step: when the lattice container runs, `question` (one
// line, ending with its "[y/N] ") and on yes the script pushed and run; else
// the `absent` line, dim.
inline void offer_push(const std::string& question, const char* absent, const char* file, const char* guest_path) {
    const auto state = substrate::lattice_container_state(substrate::StateQuestion::running_flag);
    if (console::interrupted()) return;
    if (state != substrate::ContainerState::running) {
        line(Style::dim, absent);
        return;
    }
    const bool yes = console::confirm_yes(question.c_str());
    if (console::interrupted()) return;
    if (yes)
        push_and_run(file, guest_path);
    else
        out("  Skipped.\n");
}

// The whole guest step of a screen: the script written; then "  [OK] <file>"
// in bold-green followed by `notes` (the lines under it, from that line's
// end), and the container step above. Without the script nothing is
// offered.
struct GuestScript {
    const char* file;        // in the current directory
    const char* guest_path;  // where the guest gets it
    const char* notes;
    const char* absent;  // offer_push's line when no container runs
};
inline void write_and_offer(const GuestScript& s, const substrate::GeneratedFile& f, const std::string& question) {
    if (!write_guest_script(s.file, f)) return;
    out("  ");
    styled(Style::bold_green, "[OK] %s", s.file);
    out("%s", s.notes);
    offer_push(question, s.absent, s.file, s.guest_path);
}

// "[live: phi4096-lattice]" in bold-green.
inline std::string live_tag() {
    return std::string(console::sgr(Style::bold_green)) + "[live: phi4096-lattice]" + console::kReset;
}

}  // namespace modules
