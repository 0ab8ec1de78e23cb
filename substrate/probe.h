// Probes: short commands run only for what they print.
#pragma once

#include <string>

#include "substrate/command_line.h"

namespace substrate {

// The first line of the command's output (its line end kept), at most
// size - 1 bytes; empty when the command cannot be run or prints nothing.
std::string probe_first_line(const CommandLine& command, int size);

}  // namespace substrate
