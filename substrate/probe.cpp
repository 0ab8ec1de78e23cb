/*
 * Runs probe commands under the shared time limit and cuts their output to its first line.
 */
#include "substrate/probe.h"

namespace substrate {

platform::TimedRun run_probe(const CommandLine& command) { return platform::run_timed(command.text, kProbeTimeoutMs); }

std::string probe_first_line(const CommandLine& command, int size) {
    const platform::TimedRun r = run_probe(command);
    if (r.timed_out) return {};
    return first_line(r.out, size);
}

std::string first_line(std::string_view output, int size) {
    if (size <= 1) return {};
    const size_t end = output.find('\n');
    // Example: size 4 and output "abcdef\n" keep "abc"; with no newline, the whole output is the
    // line.
    std::string_view line = output.substr(0, end == std::string_view::npos ? end : end + 1);
    if (line.size() > static_cast<size_t>(size - 1)) line = line.substr(0, static_cast<size_t>(size - 1));
    return std::string(line.substr(0, line.find('\0')));
}

}  // namespace substrate
