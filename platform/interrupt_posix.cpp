// POSIX: Ctrl-C, the termination signals and every way out.
//   SIGINT          marks an interrupt (SA_RESTART: output and waits go on;
//                   the waits that must notice it use ppoll)
//   SIGTERM, SIGHUP clean up, then end the process by the same signal
//   SIGXFSZ         caught by a handler that does nothing, so a write past
//                   the file size limit fails with EFBIG instead of killing
//                   the program (SIG_IGN would be inherited through exec)
// A signal the program was started with ignored (nohup, a background job)
// stays ignored.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/way_out.h"

namespace platform {

namespace {

volatile sig_atomic_t g_interrupt = 0;

// The temporary file: its name copied into a fixed buffer, so a handler
// reads no memory that the program may be changing.
char g_temporary[4096];
volatile sig_atomic_t g_have_temporary = 0;

constexpr int kGroups = 4;
volatile pid_t g_groups[kGroups] = {};

termios g_terminal;
volatile sig_atomic_t g_have_terminal = 0;

void on_interrupt(int) { g_interrupt = 1; }

void on_file_size(int) {}

// Ends the process by `sig` as if it had no handler, so the parent sees it.
[[noreturn]] void end_by(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t s;
    ::sigemptyset(&s);
    ::sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void on_termination(int sig) {
    way_out::clean_up();
    end_by(sig);
}

// Installs `handler` unless the signal was ignored when the program started.
void catch_signal(int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    ::sigemptyset(&sa.sa_mask);
    // The clean-up runs with the other signals held back.
    if (handler == on_termination)
        for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&sa.sa_mask, s);
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void interrupts_init() {
    catch_signal(SIGINT, on_interrupt, SA_RESTART);
    catch_signal(SIGXFSZ, on_file_size, SA_RESTART);
    catch_signal(SIGTERM, on_termination, 0);
    catch_signal(SIGHUP, on_termination, 0);
}

bool interrupt_pending() { return g_interrupt != 0; }

void interrupt_clear() { g_interrupt = 0; }

void exit_by_interrupt() {
    std::fflush(stdout);
    way_out::clean_up();
    end_by(SIGINT);
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace way_out {

void track_temporary(const char* path) {
    g_have_temporary = 0;
    const size_t n = std::strlen(path);
    if (n >= sizeof g_temporary) return;  // too long to keep: nothing to remove by name
    std::memcpy(g_temporary, path, n + 1);
    g_have_temporary = 1;
}

void untrack_temporary() { g_have_temporary = 0; }

void track_group(pid_t group) {
    for (volatile pid_t& g : g_groups)
        if (g == 0) {
            g = group;
            return;
        }
}

void untrack_group(pid_t group) {
    for (volatile pid_t& g : g_groups)
        if (g == group) g = 0;
}

void track_terminal(const termios* saved) {
    g_have_terminal = 0;
    if (!saved) return;
    g_terminal = *saved;
    g_have_terminal = 1;
}

int poll_or_interrupt(pollfd* fds, nfds_t n, int timeout_ms) {
    // Ctrl-C is held back between the check and the wait, and let through
    // only inside ppoll: one that comes in between ends the wait at once.
    sigset_t hold, old;
    ::sigemptyset(&hold);
    ::sigaddset(&hold, SIGINT);
    ::sigprocmask(SIG_BLOCK, &hold, &old);
    int r = -2;
    if (!g_interrupt) {
        timespec ts{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        sigset_t during = old;
        ::sigdelset(&during, SIGINT);
        r = ::ppoll(fds, n, timeout_ms >= 0 ? &ts : nullptr, &during);
        if (r < 0 && errno == EINTR) r = g_interrupt ? -2 : 0;
    }
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return r;
}

void clean_up() {
    for (volatile pid_t& g : g_groups)
        if (g > 0) {
            ::kill(-g, SIGKILL);
            g = 0;
        }
    if (g_have_temporary) {
        ::unlink(g_temporary);
        g_have_temporary = 0;
    }
    if (g_have_terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
        g_have_terminal = 0;
    }
}

}  // namespace way_out

}  // namespace platform
