// What `cmd.exe /c` is handed for a command line (Windows only).
#pragma once

#include <string>

namespace platform {

// The command line in one more pair of quotes. Unless its line is a lone
// quoted program name, cmd /c strips the first and the last quote of it:
// with the outer pair those are all it strips, so a quoted program path
// ("C:\Program Files\...") and the quoted arguments after it reach the
// command processor as they were built.
inline std::string cmd_c_line(const std::string& command) {
    std::string line(1, '"');
    line += command;
    return line += '"';
}

}  // namespace platform
