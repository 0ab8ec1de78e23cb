// The hardware modules' container step: a script from the current directory
// copied into the running lattice container and run there.
#pragma once

#include "modules/screen.h"
#include "platform/platform.h"
#include "substrate/docker.h"

namespace modules {

// After an empty line: the copy, then the run; their statuses are not looked at.
inline void push_and_run(const char* file, const char* guest_path) {
    out("\n");
    console::flush();
    platform::run_command(substrate::docker_copy_script(file, guest_path).text);
    platform::run_command(substrate::docker_exec_script(guest_path).text);
}

}  // namespace modules
