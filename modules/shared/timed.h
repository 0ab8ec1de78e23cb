// How the benchmark screens time a workload.
#pragma once

#include "platform/platform.h"

namespace modules {

// The seconds `work` takes: the difference of two performance-counter
// readings around it.
template <class Work>
double timed(Work work) {
    const double t0 = platform::perf_seconds();
    work();
    const double t1 = platform::perf_seconds();
    return t1 - t0;
}

}  // namespace modules
