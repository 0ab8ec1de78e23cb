#include "substrate/probe.h"

namespace substrate {

platform::TimedRun run_probe(const CommandLine& command) { return platform::run_timed(command.text, kProbeTimeoutMs); }

std::string probe_first_line(const CommandLine& command, int size) {
    const platform::TimedRun r = run_probe(command);
    if (r.timed_out || size <= 1) return {};
    const size_t end = r.out.find('\n');
    std::string line = r.out.substr(0, end == std::string::npos ? end : end + 1);
    if (line.size() > static_cast<size_t>(size - 1)) line.resize(static_cast<size_t>(size - 1));
    return line.substr(0, line.find('\0'));
}

}  // namespace substrate
