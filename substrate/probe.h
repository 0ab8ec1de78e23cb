// Probes: short commands run only for what they print or their status,
// each with a time limit, so that an engine that accepts a connection and
// never answers cannot hold up the menu. A probe that runs out of time
// counts as no answer.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "substrate/command_line.h"

namespace substrate {

inline constexpr unsigned kProbeTimeoutMs = 5000;

// The probe run to its end or to the time limit.
platform::TimedRun run_probe(const CommandLine& command);

// The first line of the probe's output (its line end kept), at most
// size - 1 bytes; empty when the probe cannot be run, prints nothing or runs
// out of time.
std::string probe_first_line(const CommandLine& command, int size);
// The same of a probe's output: the first line (its line end kept), at
// most size - 1 bytes, up to a NUL.
std::string first_line(std::string_view output, int size);

}  // namespace substrate
