// A program driven through a pseudo-terminal: what it shows, and keys typed
// at it as a user would.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Pty {
    int master = -1;
    int pid = -1;
    std::string seen;  // everything the terminal showed so far
    size_t mark = 0;   // where the last `expect` match ended

    // Reads until `want` has appeared anywhere in the output; false on a
    // time-out or when the program's side closed.
    bool wait_for(const std::string& want, int timeout_ms = 10000);
    // Reads until `want` appears after the last match, and moves past it.
    bool expect(const std::string& want, int timeout_ms = 60000);
    void type(const std::string& keys) const;
    // The local flags of the terminal (ICANON, ECHO).
    unsigned lflag() const;
    // Waits (up to 5 s) until the program has put the terminal in line mode.
    bool wait_line_mode() const;
};

// Starts `argv` (argv[0] an absolute path) on a new pseudo-terminal in
// `dir` with exactly the environment `env`; with `raw`, the terminal is in
// raw mode (no echo, no lines) before the program starts.
void start_on_pty(Pty& t, const std::string& dir, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, bool raw = false);

}  // namespace e2e
