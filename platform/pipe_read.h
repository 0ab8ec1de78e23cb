// Reading a command's output, shared by both platform files: each keeps
// the text read but not yet handed out in its Pipe, and fills it its own way.
// Only the platform files include this.
#pragma once

#include <string>

namespace platform {

struct Pipe;

// Reads more of the command's output into the pending text; false once the
// output has ended, or Ctrl-C has ended the command.
bool pipe_fill(Pipe* p);
// The text read but not yet handed out.
std::string& pipe_pending(Pipe* p);

}  // namespace platform
