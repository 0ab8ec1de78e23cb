// POSIX: commands in process groups of their own. A command with a time
// limit has its output read through a pipe until the pipe closes and the
// shell has ended, or the time is up or Ctrl-C comes; then the whole group
// is killed.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_child.h"
#include "platform/way_out.h"

namespace platform {

namespace {

uint64_t now_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void nap_ms(long ms) {
    timespec ts{0, ms * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

pid_t start_group(const std::string& command, bool null_input, int* out) {
    std::fflush(stdout);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        if (null_input) {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) ::dup2(null, STDIN_FILENO);
        }
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // in the parent as well: the group exists before any kill
    way_out::track_group(pid);
    ::close(fds[1]);
    *out = fds[0];
    return pid;
}

TimedRun run_timed(const std::string& command, unsigned timeout_ms) {
    TimedRun r;
    int out = -1;
    const pid_t pid = start_group(command, true, &out);
    if (pid < 0) return r;

    // The shell is reaped only once its output has closed, so the group's
    // id cannot be taken by another process before a kill.
    const uint64_t deadline = now_ms() + timeout_ms;
    bool open = true, ended = false, interrupted = false;
    int st = 0;
    for (uint64_t now; (open || !ended) && !interrupted && (now = now_ms()) < deadline;) {
        if (open) {
            pollfd p{out, POLLIN, 0};
            const int ready = way_out::poll_or_interrupt(&p, 1, static_cast<int>(deadline - now));
            interrupted = ready == -2;
            if (ready <= 0) continue;  // Ctrl-C, or the time is up
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n > 0)
                r.out.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                open = false;
        } else if (::waitpid(pid, &st, WNOHANG) == pid) {
            ended = true;
        } else if (interrupt_pending()) {
            interrupted = true;
        } else {
            nap_ms(5);
        }
    }
    ::close(out);
    if (ended) {
        way_out::untrack_group(pid);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
        return r;
    }
    ::killpg(pid, SIGKILL);
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    way_out::untrack_group(pid);
    r.timed_out = !interrupted;
    return r;
}

}  // namespace platform
