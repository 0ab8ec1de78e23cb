#include "substrate/probe.h"

#include "platform/platform.h"

namespace substrate {

std::string probe_first_line(const CommandLine& command, int size) {
    std::string line(static_cast<size_t>(size), '\0');
    platform::Pipe* p = platform::pipe_open(command.text);
    if (!p) return {};
    if (!platform::pipe_read_line(p, line.data(), size)) line[0] = '\0';
    platform::pipe_close(p);
    return line.c_str();
}

}  // namespace substrate
