// The operating-system layer. Modules reach the OS only through these calls,
// so a Win32 implementation can sit beside posix.cpp without touching them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// ---- Console -------------------------------------------------------------

// Prepare the output console for ANSI styles and UTF-8 (virtual-terminal
// processing and code page 65001 on Windows; a terminal on POSIX already is).
// Windows: the code pages and the output mode found are saved first, and
// every way out of the program puts them back (console_restore).
void console_init();
// Puts back what console_init changed; nothing on POSIX.
void console_restore();
// Test hook for the console calls console_init and console_restore make on
// Windows (GetConsoleCP, GetConsoleOutputCP, SetConsoleCP,
// SetConsoleOutputCP, Get/SetConsoleMode of standard output); nullptr puts
// the real ones back. POSIX makes none of them.
struct ConsoleCalls {
    unsigned (*input_cp)();
    unsigned (*output_cp)();
    bool (*set_input_cp)(unsigned cp);
    bool (*set_output_cp)(unsigned cp);
    bool (*output_mode)(unsigned long* mode);
    bool (*set_output_mode)(unsigned long mode);
};
void set_console_calls_hook(const ConsoleCalls* calls);

// True when standard output is a terminal (a console on Windows).
bool output_is_terminal();

// ---- Environment -----------------------------------------------------------

// True when the environment variable `name` is set and not empty.
bool environment_flag(const char* name);

// ---- Interrupts and the way out --------------------------------------------

// Installs the program's handlers, once at start-up. Ctrl-C (SIGINT; on
// Windows Ctrl-C and Ctrl-Break) only marks an interrupt, which the program
// checks at the boundaries of its work, and which ends the waits below (a
// console read, a command's output, a timed command) with the child ended.
// SIGTERM and SIGHUP (closing the console window on Windows) end the
// children being waited for, remove the temporary file being written and
// restore the console, then end the process by the same signal. SIGXFSZ is
// caught so a write past the file size limit fails with the system's reason.
// While a command run by run_command shares the terminal, Ctrl-C is the
// command's alone.
void interrupts_init();
bool interrupt_pending();
void interrupt_clear();
// The way out for Ctrl-C: cleans up as above, then ends the process as
// Ctrl-C ends a program that does not catch it (status 130 in a POSIX
// shell, STATUS_CONTROL_C_EXIT on Windows). Standard output is flushed first.
[[noreturn]] void exit_by_interrupt();

// One console read in line mode with echo, like ReadConsoleW: takes at most
// `max_units` UTF-16 units of the next input line. A line is delivered with
// a CR LF end; what does not fit is dropped, so every read answers with a
// line of its own (the dropped part is read away in fixed pieces: an endless
// line never fills memory). Returns the
// number of units stored, or -1 when the input has ended: for good once
// redirected input runs out (or the read fails), for this read only when
// Ctrl-D is typed at a terminal; or kConsoleInterrupted when Ctrl-C came
// before a line was complete (the part typed so far is dropped, and the
// interrupt stays pending).
inline constexpr int kConsoleInterrupted = -2;
int console_read(char16_t* buf, int max_units);

// True once the input has ended for good (never for Ctrl-D at a terminal).
bool console_input_ended();

// Drops the line being assembled and the end-of-input mark, for when
// standard input has been replaced.
void console_forget_input();

// ---- Command processor ---------------------------------------------------

struct Pipe;

// Runs `command` through the command processor with its standard output
// connected to a read pipe; nullptr when the pipe cannot be opened. The
// command runs apart from the terminal's Ctrl-C (its own process group; a
// job object on Windows): Ctrl-C ends it, and the reads below then return
// as at the end of its output.
Pipe* pipe_open(const std::string& command);
// Reads one line of at most size-1 bytes (its line end kept, as fgets does).
bool pipe_read_line(Pipe* p, char* buf, int size);
// Reads everything the child writes until it closes its output.
std::string pipe_read_all(Pipe* p);
// Closes the pipe; the child's exit code, or -1 when it cannot be had.
int pipe_close(Pipe* p);

// Runs a command line to completion with its output going to the console;
// it shares the terminal, and Ctrl-C meanwhile is its own.
int run_command(const std::string& command);

// A command run with a time limit: what it wrote to its standard output and
// how it ended.
struct TimedRun {
    std::string out;
    int status = -1;         // its exit code; -1 when it could not be started or ran out of time
    bool timed_out = false;  // it was ended at the time limit
};
// Runs `command` through the command processor with the null device as its
// standard input and its standard output read into `out`. One still running
// after `timeout_ms` is ended, with every process it started (a process
// group here, a job object on Windows); the call never waits longer.
TimedRun run_timed(const std::string& command, unsigned timeout_ms);

// Quotes one argument for the command processor so that it stays exactly one
// argument, whatever it holds. Plain words are left as they are.
std::string quote_arg(std::string_view arg);

// The null device as the command processor names it ("NUL" on Windows).
const char* null_device();

// How a command line names a program in the current directory.
std::string local_program(std::string_view name);
// How a command line names a program by its full path, spaces and all.
std::string program_path(std::string_view path);

// Where Docker Desktop is installed: its program under Program Files on
// Windows; the folder of Docker Desktop for Linux, /opt/docker-desktop, here.
const char* docker_desktop_program();
// Where a user of an installed copy finds the user guide, as --help says it.
const char* user_guide_location();

// How Docker Desktop is started: the program, then text that goes into the
// command line as it stands, then the arguments, each to be quoted.
// Windows: `start ""` (an empty window title) and the program's path;
// Linux: its user service, `systemctl --user start docker-desktop`.
struct DesktopStart {
    const char* program;
    const char* literal;
    const char* args[3];  // nullptr after the last
};
const DesktopStart& docker_desktop_start_line();

// A path as `docker run -v` takes it: Windows' backslashes become slashes;
// a POSIX path stays as it is (a backslash is part of a name there).
std::string mount_path(std::string path);
// The part of a path after its drive ("C:"), where -v's own colons must not
// be; the whole path where there are no drives.
std::string_view path_after_drive(std::string_view path);

// ---- Files ---------------------------------------------------------------

// True when the file (or directory) exists and its attributes can be read.
bool file_present(const char* path);

// The current directory: 0 with it in `dir`, or -1 with the system's reason
// in `reason` when it cannot be had (it was deleted while the program runs:
// "No such file or directory"). No length limit of its own.
[[nodiscard]] int32_t working_directory(std::string* dir, std::string* reason);
// 0 when `path` names a directory (a link to one counts); -1 with the
// system's reason otherwise ("Not a directory" for a file).
[[nodiscard]] int32_t check_directory(const char* path, std::string* reason);
// The folder that holds this program's executable (links resolved): 0 with
// it in `dir`, or -1 when the system cannot say.
[[nodiscard]] int32_t executable_directory(std::string* dir);
// The folder above `dir` (the root's is the root itself).
std::string parent_directory(const std::string& dir);
// A file name joined to a directory with the system's separator ("\\" on
// Windows, "/" here); none is added after a directory that ends with one
// ("/" gives "/name", "C:\\" gives "C:\\name").
std::string join_path(const std::string& dir, const char* name);

// ---- What another user may have planted in a shared folder ---------------

// 0 when `path` is no symbolic link (or names nothing), or a link this user
// may follow: one of the user's own, or one whose owner also owns the folder
// that holds it (the rule Linux applies to links in sticky folders, such as
// /tmp, with fs.protected_symlinks). -1 otherwise, with why in `reason`: "it
// is a link that belongs to another user (<name>)". Windows: 0.
[[nodiscard]] int32_t check_link_owner(const char* path, std::string* reason);
// 0 when the program file `path` in the current directory may be run: it,
// and a link that names it, belong to this user or to root, and neither its
// group nor others may write it. -1 otherwise, with why in `reason`: "it
// belongs to another user (<name>)" or "group or others can write it".
// Windows: 0.
[[nodiscard]] int32_t check_program_owner(const char* path, std::string* reason);
// 0 when this user may make an entry in the folder `dir`; -1 with the
// system's reason otherwise ("Permission denied"). Windows: 0 (the folder's
// permissions decide when the entry is made).
[[nodiscard]] int32_t check_folder_writable(const char* dir, std::string* reason);

// Why a file could not be written: at opening (creating) it, or later.
struct WriteError {
    bool opening = false;
    std::string reason;  // the system's message, e.g. "No space left on device"
};

// Writes `bytes` as the whole new content of `path`. A regular file (or a
// new one) is written to a temporary file of a new, unused name in the same
// directory and renamed over `path` only after a complete write and close,
// so a failure never leaves a truncated or empty file, and no other file is
// ever overwritten. A link (a symbolic link or a junction) named `path` is
// replaced by the new file, never followed. A device or pipe is written in
// place; opening it never waits (a FIFO without a reader fails with the
// system's reason). The new file never gets setuid, setgid or sticky bits;
// it keeps the old file's permission bits only when the old file was the
// user's own, and otherwise gets the default mode (0666 less the umask), so
// a file planted in a shared folder passes none of its bits on (Windows: the
// folder's inherited permissions). Returns 0, or -1 with `error` filled in,
// the temporary file removed and `path` untouched.
[[nodiscard]] int32_t replace_file(const char* path, std::string_view bytes, WriteError* error);
// Test hook: called inside replace_file once the temporary file is written
// and before it is renamed into place; nullptr for none.
using ReplaceFilePauseFn = void (*)();
void set_replace_file_pause_hook(ReplaceFilePauseFn fn);

// ---- Time ----------------------------------------------------------------

uint64_t perf_counter();
uint64_t perf_frequency();
// Test hook: replaces the performance counter (the frequency stays); nullptr
// puts the real one back.
using PerfCounterFn = uint64_t (*)();
void set_perf_counter_hook(PerfCounterFn fn);
// A counter reading in seconds: counter / frequency.
inline double perf_seconds() { return static_cast<double>(perf_counter()) / static_cast<double>(perf_frequency()); }
void sleep_ms(unsigned ms);
// Test hook: replaces the sleep (e.g. by one that returns at once); nullptr
// puts the real one back.
using SleepFn = void (*)(unsigned ms);
void set_sleep_hook(SleepFn fn);

// ---- The program's own process ---------------------------------------------

// Windows priority classes. POSIX maps them onto the process's nice value as
// cross-platform runtimes do: 19, 10, 0, -7, -14, -20.
enum class PriorityClass { idle, below_normal, normal, above_normal, high, realtime };
// Sets the class on this process; false when the system refuses.
bool set_priority_class(PriorityClass c);
// This process's CPU mask and the system's (on POSIX: the CPUs this process
// may use, as it found them first), the first 64 CPUs; false on failure.
bool process_affinity(uint64_t* process_mask, uint64_t* system_mask);
bool set_process_affinity(uint64_t mask);

// ---- Randomness ----------------------------------------------------------

// Fills `buf` with `n` bytes from the operating system's cryptographic
// random source (getrandom on Linux, BCryptGenRandom on Windows). The buffer
// is zeroed first; false when the source fails, and then the buffer holds
// no usable bytes.
bool os_random(uint8_t* buf, size_t n);

// Test hook: replaces the random source; nullptr puts the real one back.
using OsRandomFn = bool (*)(uint8_t* buf, size_t n);
void set_os_random_hook(OsRandomFn fn);

}  // namespace platform
