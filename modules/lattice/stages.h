// The two stage programs that live beside Kestrova in the current directory.
#pragma once

#include <string>

#include "substrate/command_line.h"

namespace modules {

inline constexpr const char* kStage1 = "quillane.exe";
inline constexpr const char* kStage2 = "morrowen.exe";

// A stage program in the current directory; its arguments are added by the
// caller, then `stage_finish` sends its error output along with its output.
inline substrate::CommandLine stage_command(const char* program) {
    return substrate::program(program, substrate::Where::current_directory);
}
inline std::string stage_finish(substrate::CommandLine c) {
    substrate::redirect(c, substrate::Stderr::to_stdout);
    return c.text;
}

}  // namespace modules
