// A command's output handed out a line, or all of it, at a time, as fgets
// and fread would: the platform files fill the pending text.
#include <algorithm>
#include <cstring>

#include "platform/pipe_read.h"
#include "platform/platform.h"

namespace platform {

bool pipe_read_line(Pipe* p, char* buf, int size) {
    if (size < 2) return false;
    std::string& pending = pipe_pending(p);
    const size_t room = static_cast<size_t>(size - 1);
    size_t eol;
    while ((eol = pending.find('\n')) == std::string::npos && pending.size() < room && pipe_fill(p)) {}
    if (pending.empty()) return false;
    const size_t n = std::min(eol != std::string::npos ? eol + 1 : pending.size(), room);
    std::memcpy(buf, pending.data(), n);
    buf[n] = '\0';
    pending.erase(0, n);
    return true;
}

std::string pipe_read_all(Pipe* p) {
    while (pipe_fill(p)) {}
    std::string all = std::move(pipe_pending(p));
    pipe_pending(p).clear();
    return all;
}

}  // namespace platform
