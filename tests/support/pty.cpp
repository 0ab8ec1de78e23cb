/*
 * Drives a child program through a pseudo-terminal. start_on_pty forks it onto a new terminal and
 * keeps the master side in the Pty; the methods then write keystrokes to that side and collect
 * everything printed into `seen`. wait_for searches all output from the start, while expect
 * searches only after `mark` and advances it, so successive expect calls must match text in the
 * order it appears. Both rely on read_until, which polls with the time left until the text shows
 * up.
 */
#include "tests/support/pty.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace e2e {

namespace {

// Reads what is there within `ms`; false on a time-out or a closed side.
bool read_some(Pty& t, int ms) {
    // Waits at most `ms` for output, then takes whatever one read returns, up to 4096 bytes.
    pollfd p{t.master, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(t.master, buf, sizeof buf);
    if (n <= 0) return false;
    t.seen.append(buf, static_cast<size_t>(n));
    return true;
}

// Looks in what was already seen before reading, so text that arrived earlier matches at once. The
// deadline is fixed on entry, so many short reads cannot stretch it.
bool read_until(Pty& t, const std::string& want, size_t from, int timeout_ms, size_t& at) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        at = t.seen.find(want, from);
        if (at != std::string::npos) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_some(t, static_cast<int>(left.count()))) return false;
    }
}

}  // namespace

bool Pty::wait_for(const std::string& want, int timeout_ms) {
    size_t at;
    return read_until(*this, want, 0, timeout_ms, at);
}

bool Pty::expect(const std::string& want, int timeout_ms) {
    size_t at;
    if (!read_until(*this, want, mark, timeout_ms, at)) return false;
    // Moving past the match keeps the next expect from matching the same text again.
    mark = at + want.size();
    return true;
}

void Pty::type(const std::string& keys) const {
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("typing at the terminal failed");
}

unsigned Pty::lflag() const {
    termios t{};
    ::tcgetattr(master, &t);
    return t.c_lflag;
}

bool Pty::wait_line_mode() const {
    // Checks every 20 ms, up to 250 times, which is about 5 seconds. The final read gives the
    // answer after the time runs out.
    for (int i = 0; i < 250 && !(lflag() & ICANON); ++i) ::usleep(20000);
    return lflag() & ICANON;
}

void start_on_pty(Pty& t, const std::string& dir, const std::vector<std::string>& argv,
                  const std::vector<std::string>& env, bool raw) {
    // The child gets the new terminal as its standard streams and controlling terminal, and the
    // parent gets the master descriptor.
    t.pid = ::forkpty(&t.master, nullptr, nullptr, nullptr);
    if (t.pid < 0) throw std::runtime_error("forkpty");
    if (t.pid > 0) return;
    // Raw mode is set in the child before exec, so the program sees those settings from its first
    // read.
    if (raw) {
        termios r{};
        ::tcgetattr(0, &r);
        ::cfmakeraw(&r);
        ::tcsetattr(0, TCSANOW, &r);
    }
    // _exit keeps the forked child from running the parent's exit handlers. The statuses 126
    // (chdir failed) and 127 (exec failed) tell these cases apart from the program's own exit
    // codes.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> a, e;
    // execve takes non-const pointers. The strings stay alive until exec replaces the process
    // image.
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
}

}  // namespace e2e
