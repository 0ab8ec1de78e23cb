// The two stage programs of the Alpine Install: beside Kestrova in the
// current directory, or where an installed Kestrova keeps them.
#pragma once

#include <string>

#include "substrate/command_line.h"

namespace modules {

inline constexpr const char* kStage1 = "quillane.exe";
inline constexpr const char* kStage2 = "morrowen.exe";

// A stage program found, and the command line that runs it; its arguments
// are added by the caller, then `stage_finish` sends its error output along
// with its output.
struct Stage {
    bool found = false;
    substrate::CommandLine command;  // empty when not found
};

// The current directory's copy when there is one (a build folder's copy
// finds its stages so), else the installed one: beside the executable on
// Windows, in the install's libexec folder on Linux. A current-directory
// copy that belongs to another user (root aside) or that group or others
// can write is not used: "[warn] Not running <name> from the current
// directory: <why>" says so, and the installed one is looked for.
Stage find_stage(const char* name);

inline std::string stage_finish(substrate::CommandLine c) {
    substrate::redirect(c, substrate::Stderr::to_stdout);
    return c.text;
}

}  // namespace modules
