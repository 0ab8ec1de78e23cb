// POSIX: a command run by /bin/sh -c in a process group of its own, so that
// it and every program it starts can be ended together and the terminal's
// Ctrl-C does not reach it. Only the POSIX platform files include this.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Starts the command with its standard output the write end of a new pipe,
// whose read end goes to `*out` (close-on-exec); with `null_input` its
// standard input is the null device, else the program's own. The group is
// tracked, so every way out of the program kills it. The shell's process
// id (the group's id), or -1 when it could not be started.
pid_t start_group(const std::string& command, bool null_input, int* out);

}  // namespace platform
