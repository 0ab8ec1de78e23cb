#include "substrate/docker.h"

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace substrate {

namespace {

// First line of a probe's output, at most 31 bytes; empty when the pipe
// cannot be opened or yields nothing.
std::string probe_first_line(const std::string& command) {
    char line[32] = {};
    platform::Pipe* p = platform::pipe_open(command);
    if (!p) return {};
    if (!platform::pipe_read_line(p, line, sizeof line)) line[0] = '\0';
    platform::pipe_close(p);
    return line;
}

}  // namespace

bool lattice_container_running() {
    const std::string cmd = std::string("docker inspect --format={{.State.Status}} ") + kLatticeContainer +
                            " 2>" + platform::null_device();
    return probe_first_line(cmd).find("running") != std::string::npos;
}

}  // namespace substrate
