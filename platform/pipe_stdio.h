// The read pipe of both platform files: a C stream from popen/_popen. Only
// the platform files include this.
#pragma once

#include <cstdio>

namespace platform {

struct Pipe {
    std::FILE* f;
};

}  // namespace platform
