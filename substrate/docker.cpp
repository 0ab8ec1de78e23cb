#include "substrate/docker.h"

#include <string>

#include "platform/platform.h"
#include "substrate/command_line.h"

namespace substrate {

namespace {

// First line of a probe's output, at most 31 bytes; empty when the pipe
// cannot be opened or yields nothing.
std::string probe_first_line(const CommandLine& command) {
    char line[32] = {};
    platform::Pipe* p = platform::pipe_open(command.text);
    if (!p) return {};
    if (!platform::pipe_read_line(p, line, sizeof line)) line[0] = '\0';
    platform::pipe_close(p);
    return line;
}

}  // namespace

bool lattice_container_running() {
    CommandLine c = program("docker");
    add_args(c, {"inspect", "--format={{.State.Status}}", kLatticeContainer});
    redirect(c, Stderr::discard);
    return probe_first_line(c).find("running") != std::string::npos;
}

}  // namespace substrate
