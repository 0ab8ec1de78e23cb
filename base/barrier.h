// A compiler barrier: memory may have changed here, so loads are done again
// and work is not hoisted out of a timed loop.
#pragma once

namespace base {

inline void clobber_memory() { __asm__ __volatile__("" ::: "memory"); }

}  // namespace base
