// The two stage programs that live beside Kestrova in the current directory.
#pragma once

#include <string>

namespace modules {

inline constexpr const char* kStage1 = "quillane.exe";
inline constexpr const char* kStage2 = "morrowen.exe";

// "<program> <args> 2>&1" for a stage program in the current directory;
// `args` must already be quoted.
std::string stage_command(const char* program, const std::string& args);

}  // namespace modules
