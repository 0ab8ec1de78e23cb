// Reading a command's output through its stream; opening and closing are
// each platform's own (popen/pclose, _popen/_pclose).
#include "platform/pipe_stdio.h"
#include "platform/platform.h"

namespace platform {

bool pipe_read_line(Pipe* p, char* buf, int size) { return std::fgets(buf, size, p->f) != nullptr; }

std::string pipe_read_all(Pipe* p) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p->f)) > 0) out.append(buf, n);
    return out;
}

}  // namespace platform
