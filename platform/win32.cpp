// Win32 implementation of the platform layer: the services the program was
// designed against.
//   console                 GetStdHandle, Get/SetConsoleMode (output OR 5,
//                           input 7 for each read), SetConsole(Output)CP 65001,
//                           each saved first and put back on the way out,
//                           ReadConsoleW; redirected input read with the
//                           same line rules as the POSIX build
//   command processor       cmd.exe /c in a job object (timed_win32.cpp), the
//                           UTF-8 command line passed as UTF-16 in one more
//                           pair of quotes (cmd_exe.h); its output through a
//                           pipe, or the console shared
//   Ctrl-C, console close    SetConsoleCtrlHandler (interrupt_win32.cpp)
//   files                   GetFileAttributesW, GetModuleFileNameW,
//                           GetCurrentDirectoryW (UTF-8
//                           to and from UTF-16), a temporary file of a new
//                           name (CREATE_NEW) + MoveFileExW for generated
//                           files; a replaced file takes the folder's
//                           inherited permissions, as a new one does
//   link and program owners, not checked (answers 0): the owner rules are
//   a folder's write access     POSIX ones; a folder's ACLs decide here
//   time                    QueryPerformanceFrequency/Counter, Sleep
//   randomness              BCryptGenRandom
//   own process             SetPriorityClass, Get/SetProcessAffinityMask
#include "platform/platform.h"

#include <windows.h>
#include <bcrypt.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pipe_read.h"
#include "platform/text.h"
#include "platform/way_out.h"
#include "platform/win32_child.h"

namespace platform {

namespace {

struct ConsoleInput {
    ConsoleLines lines;
    bool ended = false;
};
ConsoleInput g_in;

HANDLE input_handle() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return ::GetConsoleMode(h, &mode) != 0;
}

// Redirected input: one byte at a time, so that nothing past the line is
// taken from a pipe a child may inherit; of a long line only what a read of
// `max_units` can take is kept. False at the end of the input.
bool read_redirected_line(int max_units) {
    const HANDLE h = input_handle();
    for (;;) {
        char c;
        DWORD got = 0;
        if (!::ReadFile(h, &c, 1, &got, nullptr) || got == 0) return !g_in.lines.raw.empty();
        if (console_lines_push(g_in.lines, c, false, max_units)) return true;
    }
}

// The console keeps what a read did not take of a line for the next read:
// read it away, a fixed piece at a time, up to the line's end.
void drop_rest_of_console_line(HANDLE h) {
    wchar_t rest[64];
    DWORD got = 0;
    while (::ReadConsoleW(h, rest, 64, &got, nullptr) && got > 0 && rest[got - 1] != L'\n') {}
}

// The program's text is UTF-8; the wide Windows calls take UTF-16, so a
// seed, a folder or a distribution name outside ASCII reaches the child or
// the file system unchanged (the A calls would go through the ANSI code page).
std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string utf8(const wchar_t* w, int units) {
    if (units <= 0) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, units, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, units, s.data(), n, nullptr, nullptr);
    return s;
}

std::string system_message(DWORD err) {
    wchar_t buf[256] = {};
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0, buf,
                                     256, nullptr);
    std::string s = utf8(buf, static_cast<int>(n));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
}

}  // namespace

namespace {

unsigned real_input_cp() { return ::GetConsoleCP(); }
unsigned real_output_cp() { return ::GetConsoleOutputCP(); }
bool real_set_input_cp(unsigned cp) { return ::SetConsoleCP(cp) != 0; }
bool real_set_output_cp(unsigned cp) { return ::SetConsoleOutputCP(cp) != 0; }
bool real_output_mode(unsigned long* mode) {
    DWORD m = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &m)) return false;
    *mode = m;
    return true;
}
bool real_set_output_mode(unsigned long mode) { return ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), mode) != 0; }
constexpr ConsoleCalls kRealConsole = {real_input_cp,      real_output_cp,   real_set_input_cp,
                                       real_set_output_cp, real_output_mode, real_set_output_mode};
const ConsoleCalls* g_console = &kRealConsole;

// What console_init found: code page 0 when there was none to read.
struct SavedConsole {
    unsigned input_cp = 0, output_cp = 0;
    unsigned long mode = 0;
    bool have_mode = false;
    volatile LONG saved = 0;
};
SavedConsole g_saved;

}  // namespace

void set_console_calls_hook(const ConsoleCalls* calls) { g_console = calls ? calls : &kRealConsole; }

void console_init() {
    const ConsoleCalls& c = *g_console;
    g_saved.input_cp = c.input_cp();
    g_saved.output_cp = c.output_cp();
    g_saved.have_mode = c.output_mode(&g_saved.mode);
    g_saved.saved = 1;
    if (g_saved.have_mode) c.set_output_mode(g_saved.mode | 5);  // processed output, virtual terminal
    c.set_output_cp(65001);
    c.set_input_cp(65001);
}

void console_restore() {
    if (::InterlockedExchange(&g_saved.saved, 0) == 0) return;
    const ConsoleCalls& c = *g_console;
    if (g_saved.have_mode) c.set_output_mode(g_saved.mode);
    if (g_saved.output_cp != 0) c.set_output_cp(g_saved.output_cp);
    if (g_saved.input_cp != 0) c.set_input_cp(g_saved.input_cp);
}

bool environment_flag(const char* name) {
    std::u16string wide;
    utf8_to_utf16(name, wide);
    wchar_t one[2];
    // The length with its terminator when it fits, the size it needs when
    // not; 0 when unset, and also when set to the empty string.
    return ::GetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide.c_str()), one, 2) > 0;
}

bool output_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int console_read(char16_t* buf, int max_units) {
    if (g_in.ended || max_units <= 0) return -1;
    const HANDLE h = input_handle();
    if (is_console(h)) {
        DWORD saved = 0;
        ::GetConsoleMode(h, &saved);
        ::SetConsoleMode(h, 7);  // processed input, line input, echo
        DWORD got = 0;
        const BOOL ok = ::ReadConsoleW(h, buf, static_cast<DWORD>(max_units), &got, nullptr);
        const DWORD err = ok ? 0 : ::GetLastError();
        if (ok && got > 0 && buf[got - 1] != u'\n') drop_rest_of_console_line(h);
        ::SetConsoleMode(h, saved);
        // Ctrl-C ends the read (processed input), or the handler cancels it.
        if (interrupt_pending() || err == ERROR_OPERATION_ABORTED) return kConsoleInterrupted;
        if (!ok) {
            g_in.ended = true;
            return -1;
        }
        return got == 0 ? -1 : static_cast<int>(got);
    }
    if (!read_redirected_line(max_units)) {
        if (interrupt_pending()) {  // the handler cancelled the read
            g_in.lines = ConsoleLines{};
            return kConsoleInterrupted;
        }
        g_in.ended = true;
        return -1;
    }
    return console_lines_take(g_in.lines, buf, max_units);
}

bool console_input_ended() { return g_in.ended; }

void console_forget_input() { g_in = ConsoleInput{}; }

// The command's output, read as it comes; Ctrl-C ends the command (its
// whole job) and the reading.
struct Pipe {
    HANDLE read = nullptr;
    Child child;
    std::string pending;
    bool done = false;
};

Pipe* pipe_open(const std::string& command) {
    std::fflush(stdout);
    SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &plain, 0)) return nullptr;
    Child child;
    const bool started =
        start_child(command, ::GetStdHandle(STD_INPUT_HANDLE), write_end, ::GetStdHandle(STD_ERROR_HANDLE), &child);
    ::CloseHandle(write_end);
    if (!started) {
        ::CloseHandle(read_end);
        return nullptr;
    }
    return new Pipe{read_end, child, {}, false};
}

std::string& pipe_pending(Pipe* p) { return p->pending; }

bool pipe_fill(Pipe* p) {
    if (p->done) return false;
    char buf[4096];
    DWORD got = 0;
    const BOOL ok = !interrupt_pending() && ::ReadFile(p->read, buf, sizeof buf, &got, nullptr);
    if (interrupt_pending()) end_child(&p->child);
    if (!ok || got == 0 || interrupt_pending()) {
        p->done = true;
        return false;
    }
    p->pending.append(buf, got);
    return true;
}

int pipe_close(Pipe* p) {
    ::CloseHandle(p->read);
    ::WaitForSingleObject(p->child.process, INFINITE);
    DWORD code = 0;
    const int status = ::GetExitCodeProcess(p->child.process, &code) ? static_cast<int>(code) : -1;
    release_child(&p->child);
    delete p;
    return status;
}

// The command shares the console, and with it Ctrl-C: while it runs, Ctrl-C
// is its own.
int run_command(const std::string& command) {
    std::fflush(stdout);
    Child child;
    if (!start_child(command, ::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                     ::GetStdHandle(STD_ERROR_HANDLE), &child))
        return -1;
    way_out::set_child_owns_console(true);
    ::WaitForSingleObject(child.process, INFINITE);
    way_out::set_child_owns_console(false);
    DWORD code = 0;
    const int status = ::GetExitCodeProcess(child.process, &code) ? static_cast<int>(code) : -1;
    release_child(&child);
    return status;
}

// One argument for a program started by cmd.exe: quoted for the C runtime's
// argument parser (backslashes doubled before a quote), then every character
// cmd.exe treats specially escaped with a caret, the quotes included, so cmd
// never sees a quoted region and no text can end the argument or start a
// command. A percent sign is always followed by a caret, which keeps cmd from
// taking it as the start of a variable. (The closing quote follows the last
// character, so a percent sign is never last.)
namespace {

// Text that needs no quoting: letters, digits and a few marks.
bool plain_word(std::string_view arg) {
    bool plain = !arg.empty();
    for (char c : arg)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("_@+=:,./-\\{}").find(c) != std::string_view::npos);
    return plain;
}

}  // namespace

std::string quote_arg(std::string_view arg) {
    const auto special = [](char c) { return std::string_view("\"^&|<>()!").find(c) != std::string_view::npos; };
    if (plain_word(arg)) return std::string(arg);
    std::string crt = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        crt.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        crt += c;
    }
    crt.append(2 * backslashes, '\\');
    crt += '"';
    std::string out;
    for (size_t i = 0; i < crt.size(); ++i) {
        const char c = crt[i];
        if (special(c)) out += '^';
        out += c;
        // A caret right after a percent sign keeps cmd from reading a
        // variable name: the escape of a special character already is one.
        if (c == '%' && !special(crt[i + 1])) out += '^';
    }
    return out;
}

const char* null_device() { return "NUL"; }

std::string local_program(std::string_view name) { return quote_arg(name); }

// cmd.exe finds a program whose path holds a space only inside real quotes
// (an escaped quote does not group), and inside them its special characters
// are plain text; a Windows path cannot hold a quote itself.
std::string program_path(std::string_view path) {
    if (plain_word(path)) return std::string(path);
    std::string quoted(1, '"');
    quoted.append(path);
    return quoted += '"';
}

const char* docker_desktop_program() { return "C:\\Program Files\\Docker\\Docker\\Docker Desktop.exe"; }

const char* user_guide_location() { return "README.txt, in the folder of kestrova.exe"; }

// `start` takes its first quoted argument as the window title: an empty one
// goes first, as it stands.
const DesktopStart& docker_desktop_start_line() {
    static const DesktopStart kStart{"start", " \"\"", {docker_desktop_program(), nullptr, nullptr}};
    return kStart;
}

std::string mount_path(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string_view path_after_drive(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return path;
}

bool file_present(const char* path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

int32_t check_directory(const char* path, std::string* reason) {
    const DWORD a = ::GetFileAttributesW(wide(path).c_str());
    const DWORD err = a == INVALID_FILE_ATTRIBUTES     ? ::GetLastError()
                      : (a & FILE_ATTRIBUTE_DIRECTORY) ? 0
                                                       : ERROR_DIRECTORY;
    if (err == 0) return 0;
    *reason = system_message(err);
    return -1;
}

std::string join_path(const std::string& dir, const char* name) {
    std::string path = dir;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path += name;
}

// The owner rules for a shared folder hold on POSIX systems; here the
// folder's permissions, inherited by what is made in it, decide.
int32_t check_link_owner(const char*, std::string*) { return 0; }
int32_t check_program_owner(const char*, std::string*) { return 0; }
int32_t check_folder_writable(const char*, std::string*) { return 0; }

int32_t executable_directory(std::string* dir) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return -1;
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);  // cut short: try a larger buffer
    }
    const size_t sep = buf.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return -1;
    *dir = utf8(buf.data(), static_cast<int>(sep));
    return 0;
}

std::string parent_directory(const std::string& dir) {
    const size_t sep = dir.find_last_of("\\/");
    return sep == std::string::npos ? dir : dir.substr(0, sep);
}

int32_t working_directory(std::string* dir, std::string* reason) {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) {
            *reason = system_message(::GetLastError());
            return -1;
        }
        if (n < buf.size()) {
            *dir = utf8(buf.data(), static_cast<int>(n));
            return 0;
        }
        buf.resize(n);  // the size it needs, its terminator included
    }
}

namespace {

int32_t fail(WriteError* error, bool opening, DWORD err) {
    error->opening = opening;
    error->reason = system_message(err);
    return -1;
}

// Writes all of `bytes` to `h`; 0 or the error code.
DWORD write_all(HANDLE h, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
        if (!::WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr)) return ::GetLastError();
        if (wrote == 0) return ERROR_WRITE_FAULT;  // no progress and no error of its own
        done += wrote;
    }
    return 0;
}

// A device (NUL, CON, COM1, \\.\pipe\...): its full path is in the device
// namespace.
bool is_device(const std::wstring& path) {
    const DWORD room = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (room == 0) return false;
    std::wstring full(room, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), room, full.data(), nullptr);
    return n > 0 && n < room && full.compare(0, 4, L"\\\\.\\") == 0;
}

// A symbolic link or a junction: a name that points elsewhere.
bool is_link(const std::wstring& path, DWORD attrs) {
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::FindClose(h);
    return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// Creates the temporary file beside `target` under a name that no file has:
// <name>.<16 hex digits>.tmp from the system's random source, created only
// where nothing of that name exists (CREATE_NEW), a new name tried when one
// is taken. No file of the user's is overwritten, and two writers never
// share one. INVALID_HANDLE_VALUE with the reason in `err` when none can be
// made.
HANDLE create_temporary(const std::wstring& target, std::wstring* tmp, DWORD* err) {
    static uint64_t counter = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint64_t r = 0;
        if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&r), sizeof r, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
            LARGE_INTEGER c;
            ::QueryPerformanceCounter(&c);
            r = (uint64_t{::GetCurrentProcessId()} << 32) ^ static_cast<uint64_t>(c.QuadPart);
        }
        r ^= ++counter;
        *tmp = target + L'.';
        for (int shift = 60; shift >= 0; shift -= 4) *tmp += L"0123456789abcdef"[r >> shift & 15];
        *tmp += L".tmp";
        const HANDLE h =
            ::CreateFileW(tmp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        *err = ::GetLastError();
        if (*err != ERROR_FILE_EXISTS && *err != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

// A device: nothing to rename over, so the bytes go to it.
int32_t write_in_place(const std::wstring& target, std::string_view bytes, WriteError* error) {
    const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error, true, ::GetLastError());
    DWORD err = write_all(h, bytes);
    if (!::CloseHandle(h) && err == 0) err = ::GetLastError();
    return err == 0 ? 0 : fail(error, false, err);
}

}  // namespace

namespace {
ReplaceFilePauseFn g_replace_pause = nullptr;
}  // namespace

int32_t replace_file(const char* path, std::string_view bytes, WriteError* error) {
    const std::wstring target = wide(path);
    if (is_device(target)) return write_in_place(target, bytes, error);
    const DWORD attrs = ::GetFileAttributesW(target.c_str());
    const bool present = attrs != INVALID_FILE_ATTRIBUTES;
    // A link named like the file is replaced by it, never followed: the new
    // file is renamed over the name. A directory link (a junction, say) is
    // removed first, which leaves the folder it names as it is.
    const bool link = present && is_link(target, attrs);
    if (present && (attrs & FILE_ATTRIBUTE_DIRECTORY) && !link) return fail(error, true, ERROR_DIRECTORY);
    std::wstring tmp;
    DWORD err = 0;
    const HANDLE h = create_temporary(target, &tmp, &err);
    if (h == INVALID_HANDLE_VALUE) return fail(error, true, err);
    way_out::track_temporary(tmp.c_str());
    err = write_all(h, bytes);
    if (err == 0 && !::FlushFileBuffers(h)) err = ::GetLastError();
    if (!::CloseHandle(h) && err == 0) err = ::GetLastError();
    if (err == 0 && g_replace_pause) g_replace_pause();
    if (err == 0 && link && (attrs & FILE_ATTRIBUTE_DIRECTORY) && !::RemoveDirectoryW(target.c_str()))
        err = ::GetLastError();
    if (err == 0 && !::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = ::GetLastError();
    if (err != 0) ::DeleteFileW(tmp.c_str());
    way_out::untrack_temporary();
    return err == 0 ? 0 : fail(error, false, err);
}

void set_replace_file_pause_hook(ReplaceFilePauseFn fn) { g_replace_pause = fn; }

namespace {
PerfCounterFn g_perf_hook = nullptr;
SleepFn g_sleep_hook = nullptr;
OsRandomFn g_random_hook = nullptr;
}  // namespace

void set_perf_counter_hook(PerfCounterFn fn) { g_perf_hook = fn; }

uint64_t perf_counter() {
    if (g_perf_hook) return g_perf_hook();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<uint64_t>(c.QuadPart);
}

uint64_t perf_frequency() {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<uint64_t>(f.QuadPart);
}

void set_sleep_hook(SleepFn fn) { g_sleep_hook = fn; }

void sleep_ms(unsigned ms) {
    if (g_sleep_hook) {
        g_sleep_hook(ms);
        return;
    }
    ::Sleep(ms);
}

bool set_priority_class(PriorityClass c) {
    static constexpr DWORD kClass[] = {IDLE_PRIORITY_CLASS,   BELOW_NORMAL_PRIORITY_CLASS,
                                       NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
                                       HIGH_PRIORITY_CLASS,   REALTIME_PRIORITY_CLASS};
    return ::SetPriorityClass(::GetCurrentProcess(), kClass[static_cast<int>(c)]) != 0;
}

bool process_affinity(uint64_t* process_mask, uint64_t* system_mask) {
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
    *process_mask = process;
    *system_mask = system;
    return true;
}

bool set_process_affinity(uint64_t mask) {
    return ::SetProcessAffinityMask(::GetCurrentProcess(), static_cast<DWORD_PTR>(mask)) != 0;
}

bool os_random(uint8_t* buf, size_t n) {
    std::memset(buf, 0, n);
    if (g_random_hook) return g_random_hook(buf, n);
    if (::BCryptGenRandom(nullptr, buf, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        std::memset(buf, 0, n);
        return false;
    }
    return true;
}

void set_os_random_hook(OsRandomFn fn) { g_random_hook = fn; }

}  // namespace platform
