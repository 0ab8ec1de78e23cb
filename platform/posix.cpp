// POSIX implementation of the platform layer.
//   Windows service                      here
//   GetConsoleMode/SetConsoleMode        tcgetattr/tcsetattr around each read
//   SetConsoleOutputCP/SetConsoleCP      nothing: terminals take UTF-8 as it is
//   ReadConsoleW                         read(2) of one line, UTF-8 -> UTF-16
//   _popen/_pclose                       /bin/sh -c in a process group of its
//                                        own, its output read through a pipe
//   system                               system(3) (/bin/sh)
//   SetConsoleCtrlHandler                sigaction (interrupt_posix.cpp)
//   GetFileAttributesA                   stat(2)
//   file output (replace a file)         mkstemp, write, fsync, rename(2); fchmod to
//                                        the old bits only when geteuid(2) owned it
//   owners in a shared folder (nothing   lstat(2)/stat(2) st_uid against geteuid(2)
//   on Windows: its ACLs decide)         and the folder's, getpwuid(3) for the name
//   may a folder take a new entry        faccessat(2) W_OK|X_OK, AT_EACCESS
//   GetCurrentDirectoryW                 getcwd(3), its buffer grown as needed
//   GetModuleFileNameW                   readlink(2) of /proc/self/exe
//   QueryPerformanceCounter/Frequency    clock_gettime(CLOCK_MONOTONIC), 1 GHz
//   Sleep                                nanosleep(2)
//   BCryptGenRandom                      getrandom(2)
//   SetPriorityClass                     setpriority(2): nice 19, 10, 0, -7, -14, -20
//   Get/SetProcessAffinityMask           sched_getaffinity/sched_setaffinity(2)
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "base/sh_quote.h"
#include "platform/pipe_read.h"
#include "platform/posix_child.h"
#include "platform/text.h"
#include "platform/way_out.h"

namespace platform {

namespace {

struct ConsoleInput {
    ConsoleLines lines;
    bool ended = false;  // for good: redirected input ran out, or the read failed
};
ConsoleInput g_in;

enum class LineRead { line, end_for_now, ended, interrupted };

// Reads one line of bytes from standard input, byte by byte so that nothing
// past the line is taken from a pipe that a child process may inherit; of a
// long line only what a read of `max_units` can take is kept.
// End of input before any byte of a line: on a terminal that is Ctrl-D,
// which ends only this read; redirected input has ended for good.
// Ctrl-C drops the line so far.
LineRead read_raw_line(bool tty, int max_units) {
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = way_out::poll_or_interrupt(&p, 1, -1);
        if (ready == -2) {
            g_in.lines = ConsoleLines{};
            return LineRead::interrupted;
        }
        if (ready == 0) continue;
        char c;
        const ssize_t r = ::read(STDIN_FILENO, &c, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return g_in.lines.raw.empty() ? LineRead::ended : LineRead::line;
        if (r == 0) {
            if (!g_in.lines.raw.empty()) return LineRead::line;
            return tty ? LineRead::end_for_now : LineRead::ended;
        }
        if (console_lines_push(g_in.lines, c, tty, max_units)) return LineRead::line;
    }
}

// Line mode with echo for one read (the console's mode 7: processed input,
// line input, echo), then the caller's mode back.
LineRead read_line_from_console(int max_units) {
    termios saved{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios t = saved;
        t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        t.c_iflag |= ICRNL;
        t.c_iflag &= ~(INLCR | IGNCR);
        way_out::track_terminal(&saved);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    const LineRead r = read_raw_line(tty, max_units);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        way_out::track_terminal(nullptr);
    }
    return r;
}

}  // namespace

void console_init() {}

void console_restore() {}

void set_console_calls_hook(const ConsoleCalls*) {}

bool environment_flag(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

int console_read(char16_t* buf, int max_units) {
    if (g_in.ended || max_units <= 0) return -1;
    switch (read_line_from_console(max_units)) {
    case LineRead::ended:
        g_in.ended = true;
        return -1;
    case LineRead::end_for_now:
        return -1;
    case LineRead::interrupted:
        return kConsoleInterrupted;
    case LineRead::line:
        break;
    }
    return console_lines_take(g_in.lines, buf, max_units);
}

bool console_input_ended() { return g_in.ended; }

void console_forget_input() { g_in = ConsoleInput{}; }

namespace {
int exit_code(int status) {
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
}  // namespace

// The command's output, read as it comes; Ctrl-C ends the command (its
// whole process group) and the reading.
struct Pipe {
    int fd = -1;
    pid_t pid = -1;
    std::string pending;  // read but not yet handed out
    bool done = false;    // the output has ended, or Ctrl-C ended the command
};

Pipe* pipe_open(const std::string& command) {
    int out = -1;
    const pid_t pid = start_group(command, false, &out);
    return pid < 0 ? nullptr : new Pipe{out, pid, {}, false};
}

std::string& pipe_pending(Pipe* p) { return p->pending; }

bool pipe_fill(Pipe* p) {
    while (!p->done) {
        pollfd pf{p->fd, POLLIN, 0};
        const int ready = way_out::poll_or_interrupt(&pf, 1, -1);
        if (ready == -2) {
            ::kill(-p->pid, SIGKILL);
            p->done = true;
            break;
        }
        if (ready == 0) continue;
        char buf[4096];
        const ssize_t n = ::read(p->fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            p->done = true;
            break;
        }
        p->pending.append(buf, static_cast<size_t>(n));
        return true;
    }
    return false;
}

int pipe_close(Pipe* p) {
    ::close(p->fd);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(p->pid, &status, 0)) < 0 && errno == EINTR) {}
    way_out::untrack_group(p->pid);
    delete p;
    return r < 0 ? -1 : exit_code(status);
}

int run_command(const std::string& command) {
    std::fflush(stdout);
    return exit_code(std::system(command.c_str()));
}

// The command processor is /bin/sh here.
std::string quote_arg(std::string_view arg) { return base::sh_quote(arg); }

const char* null_device() { return "/dev/null"; }

const char* docker_desktop_program() { return "/opt/docker-desktop"; }

const char* user_guide_location() { return "/usr/share/doc/kestrova/user-guide.md (tarball: share/doc/kestrova)"; }

// Docker Desktop for Linux runs as a user service.
const DesktopStart& docker_desktop_start_line() {
    static constexpr DesktopStart kStart{"systemctl", "", {"--user", "start", "docker-desktop"}};
    return kStart;
}

std::string mount_path(std::string path) { return path; }

std::string_view path_after_drive(std::string_view path) { return path; }

std::string local_program(std::string_view name) { return "./" + quote_arg(name); }

std::string program_path(std::string_view path) { return quote_arg(path); }

bool file_present(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

int32_t check_directory(const char* path, std::string* reason) {
    struct stat st;
    const int err = ::stat(path, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err == 0) return 0;
    *reason = std::strerror(err);
    return -1;
}

namespace {

int32_t fail(WriteError* error, bool opening, int err) {
    error->opening = opening;
    error->reason = std::strerror(err);
    return -1;
}

// Writes all of `bytes` to `fd`; 0 or the error number.
int write_all(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return EIO;
        done += static_cast<size_t>(w);
    }
    return 0;
}

// A device or a FIFO: nothing to rename over, so the bytes go to it (and
// not through a link that took its place meanwhile). The open does not wait: a FIFO nobody reads fails at once (ENXIO)
// instead of hanging until a reader comes; the write itself then waits as usual.
int32_t write_in_place(const char* path, std::string_view bytes, WriteError* error) {
    const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(error, true, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    int err = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno : 0;
    if (err == 0) err = write_all(fd, bytes);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err == 0 ? 0 : fail(error, false, err);
}

}  // namespace

namespace {
ReplaceFilePauseFn g_replace_pause = nullptr;
}  // namespace

int32_t replace_file(const char* path, std::string_view bytes, WriteError* error) {
    struct stat st {};
    const bool exists = ::lstat(path, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return fail(error, true, EISDIR);
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return write_in_place(path, bytes, error);
    const bool regular = exists && S_ISREG(st.st_mode);
    // A file the user may not write stays as it is, as opening it would.
    if (regular && ::access(path, W_OK) != 0) return fail(error, true, errno);

    // The new file is made beside the name and renamed over it: a link of
    // that name is replaced, never followed, so a link planted in a shared
    // folder cannot send the bytes to the file it names. mkstemp creates a
    // file that did not exist (O_EXCL), so nothing of that name is touched.
    // The termination signals are held back while the temporary file is
    // made and recorded, and while it is renamed and forgotten, so no way
    // out falls between and leaves it behind.
    std::string tmp = std::string(path) + ".XXXXXX";
    sigset_t hold, old;
    ::sigemptyset(&hold);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&hold, sig);
    ::sigprocmask(SIG_BLOCK, &hold, &old);
    const int fd = ::mkstemp(tmp.data());
    const int made = fd < 0 ? errno : 0;
    if (fd >= 0) way_out::track_temporary(tmp.c_str());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) return fail(error, true, made);
    // mkstemp makes the file private. A replaced file of the user's own keeps
    // its permission bits; a new one, or one of another user's (planted in a
    // shared folder), gets the usual mode. Never setuid, setgid or sticky.
    mode_t mode = st.st_mode & 0777;
    if (!regular || st.st_uid != ::geteuid()) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int err = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (err == 0) err = write_all(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && g_replace_pause) g_replace_pause();
    ::sigprocmask(SIG_BLOCK, &hold, nullptr);
    if (err == 0 && ::rename(tmp.c_str(), path) != 0) err = errno;
    if (err != 0) ::unlink(tmp.c_str());
    way_out::untrack_temporary();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return err == 0 ? 0 : fail(error, false, err);
}

void set_replace_file_pause_hook(ReplaceFilePauseFn fn) { g_replace_pause = fn; }

std::string join_path(const std::string& dir, const char* name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    return path += name;
}

namespace {

// "alice", or "uid 1001" for a user the system cannot name.
std::string user_name(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    if (pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return "uid " + std::to_string(uid);
}

// The folder that holds `path` ("." for a bare name).
std::string holding_folder(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    return slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
}

}  // namespace

int32_t check_link_owner(const char* path, std::string* reason) {
    struct stat link {};
    if (::lstat(path, &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid == ::geteuid()) return 0;
    struct stat folder {};
    if (::stat(holding_folder(path).c_str(), &folder) == 0 && folder.st_uid == link.st_uid) return 0;
    *reason = "it is a link that belongs to another user (" + user_name(link.st_uid) + ")";
    return -1;
}

int32_t check_program_owner(const char* path, std::string* reason) {
    struct stat link {
    }, file{};
    if (::lstat(path, &link) != 0 || ::stat(path, &file) != 0) return 0;  // nothing there to run
    const uid_t me = ::geteuid();
    for (const uid_t owner : {link.st_uid, file.st_uid}) {
        if (owner == me || owner == 0) continue;
        *reason = "it belongs to another user (" + user_name(owner) + ")";
        return -1;
    }
    if (file.st_mode & (S_IWGRP | S_IWOTH)) {
        *reason = "group or others can write it";
        return -1;
    }
    return 0;
}

int32_t check_folder_writable(const char* dir, std::string* reason) {
    if (::faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) == 0) return 0;
    *reason = std::strerror(errno);
    return -1;
}

int32_t executable_directory(std::string* dir) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return -1;
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    const size_t slash = buf.rfind('/');
    if (buf.empty() || buf[0] != '/' || slash == std::string::npos) return -1;
    buf.resize(slash == 0 ? 1 : slash);
    *dir = std::move(buf);
    return 0;
}

std::string parent_directory(const std::string& dir) {
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return dir;
    return slash == 0 ? std::string("/") : dir.substr(0, slash);
}

int32_t working_directory(std::string* dir, std::string* reason) {
    std::string buf(256, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) {
            *reason = std::strerror(errno);
            return -1;
        }
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    *dir = std::move(buf);
    return 0;
}

namespace {
PerfCounterFn g_perf_hook = nullptr;
}  // namespace

void set_perf_counter_hook(PerfCounterFn fn) { g_perf_hook = fn; }

uint64_t perf_counter() {
    if (g_perf_hook) return g_perf_hook();
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t perf_frequency() { return 1000000000u; }

namespace {
SleepFn g_sleep_hook = nullptr;
}  // namespace

void set_sleep_hook(SleepFn fn) { g_sleep_hook = fn; }

void sleep_ms(unsigned ms) {
    if (g_sleep_hook) {
        g_sleep_hook(ms);
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

bool set_priority_class(PriorityClass c) {
    static constexpr int kNice[] = {19, 10, 0, -7, -14, -20};
    return ::setpriority(PRIO_PROCESS, 0, kNice[static_cast<int>(c)]) == 0;
}

namespace {

bool read_affinity(uint64_t* mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return false;
    *mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set)) *mask |= uint64_t{1} << cpu;
    return true;
}

}  // namespace

bool process_affinity(uint64_t* process_mask, uint64_t* system_mask) {
    static uint64_t first = 0;
    static bool have_first = read_affinity(&first);
    if (!have_first || !read_affinity(process_mask)) return false;
    *system_mask = first;
    return true;
}

bool set_process_affinity(uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask >> cpu & 1) CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

namespace {
OsRandomFn g_random_hook = nullptr;
}  // namespace

bool os_random(uint8_t* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] = 0;
    if (g_random_hook) return g_random_hook(buf, n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(buf + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            for (size_t i = 0; i < n; ++i) buf[i] = 0;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

void set_os_random_hook(OsRandomFn fn) { g_random_hook = fn; }

}  // namespace platform
