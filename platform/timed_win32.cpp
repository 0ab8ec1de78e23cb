// Windows: a command with a time limit. cmd.exe /c runs it in a job object
// (so that the programs it starts belong to the job too), its output read
// through a pipe while it runs; at the time limit the whole job is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/cmd_exe.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace platform {

namespace {

// Everything waiting in the pipe, without blocking.
void drain(HANDLE pipe, std::string& out) {
    DWORD waiting = 0;
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buf[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buf, waiting < sizeof buf ? waiting : sizeof buf, &got, nullptr) || got == 0) return;
        out.append(buf, got);
    }
}

// A job for the command and every program it starts, ended as a whole at
// the time limit; nullptr when the system gives none. A command that ends
// in time is left alone: ending the job then could cut short a program that
// cmd.exe has handed off but that has not finished its own work yet.
HANDLE new_job() { return ::CreateJobObjectW(nullptr, nullptr); }

}  // namespace

TimedRun run_timed(const std::string& command, unsigned timeout_ms) {
    TimedRun r;
    std::fflush(stdout);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherited, 0)) return r;
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null_in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                         OPEN_EXISTING, 0, nullptr);
    HANDLE err = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(), &err, 0, TRUE,
                      DUPLICATE_SAME_ACCESS);

    wchar_t system_dir[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system_dir, MAX_PATH);
    const std::wstring cmd = (n > 0 && n < MAX_PATH ? std::wstring(system_dir, n) : L"C:\\Windows\\System32") +
                             L"\\cmd.exe";
    std::u16string units;
    utf8_to_utf16("cmd.exe /c " + cmd_c_line(command), units);
    std::wstring line(units.begin(), units.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in != INVALID_HANDLE_VALUE ? null_in : nullptr;
    si.hStdOutput = write_end;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                          nullptr, &si, &pi);
    ::CloseHandle(write_end);
    if (null_in != INVALID_HANDLE_VALUE) ::CloseHandle(null_in);
    if (err) ::CloseHandle(err);
    if (!started) {
        ::CloseHandle(read_end);
        return r;
    }
    HANDLE job = new_job();
    if (job && !::AssignProcessToJobObject(job, pi.hProcess)) {
        ::CloseHandle(job);
        job = nullptr;
    }
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);

    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    bool ended = false;
    for (;;) {
        drain(read_end, r.out);
        if (ended) break;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        const ULONGLONG left = deadline - now;
        ended = ::WaitForSingleObject(pi.hProcess, left < 10 ? static_cast<DWORD>(left) : 10) == WAIT_OBJECT_0;
    }
    if (ended) {
        DWORD code = 0;
        r.status = ::GetExitCodeProcess(pi.hProcess, &code) ? static_cast<int>(code) : -1;
    } else {
        if (job)
            ::TerminateJobObject(job, 1);
        else
            ::TerminateProcess(pi.hProcess, 1);
        ::WaitForSingleObject(pi.hProcess, 1000);
        r.timed_out = true;
    }
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(read_end);
    if (job) ::CloseHandle(job);
    return r;
}

}  // namespace platform
