// Buffers from malloc/calloc owned by a unique_ptr that frees them.
#pragma once

#include <cstdlib>
#include <memory>

namespace base {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using MallocArray = std::unique_ptr<T[], FreeDeleter>;

}  // namespace base
