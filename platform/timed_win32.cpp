// Windows: commands in job objects. cmd.exe /c runs each command in a job
// of its own (so that the programs it starts belong to the job too); a
// timed command's output is read through a pipe while it runs, and at the
// time limit, or when Ctrl-C comes, the whole job is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/cmd_exe.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/way_out.h"
#include "platform/win32_child.h"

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

// An inheritable copy of `h` for a child, or nullptr.
HANDLE inheritable(HANDLE h) {
    HANDLE copy = nullptr;
    if (!h || h == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

}  // namespace

bool start_child(const std::string& command, HANDLE in, HANDLE out, HANDLE err, Child* child) {
    *child = Child{};
    wchar_t system_dir[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system_dir, MAX_PATH);
    const std::wstring cmd =
        (n > 0 && n < MAX_PATH ? std::wstring(system_dir, n) : L"C:\\Windows\\System32") + L"\\cmd.exe";
    std::u16string units;
    utf8_to_utf16("cmd.exe /c " + cmd_c_line(command), units);
    std::wstring line(units.begin(), units.end());
    HANDLE handles[3] = {inheritable(in), inheritable(out), inheritable(err)};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = handles[0];
    si.hStdOutput = handles[1];
    si.hStdError = handles[2];
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                          nullptr, &si, &pi);
    for (HANDLE h : handles)
        if (h) ::CloseHandle(h);
    if (!started) return false;
    // A job for the command and every program it starts; a command that ends
    // in time is left alone: ending the job then could cut short a program
    // that cmd.exe has handed off.
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job && !::AssignProcessToJobObject(job, pi.hProcess)) {
        ::CloseHandle(job);
        job = nullptr;
    }
    if (job) way_out::track_job(job);
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    child->process = pi.hProcess;
    child->job = job;
    return true;
}

void end_child(Child* child) {
    if (child->job)
        ::TerminateJobObject(child->job, 1);
    else
        ::TerminateProcess(child->process, 1);
    ::WaitForSingleObject(child->process, 1000);
}

void release_child(Child* child) {
    if (child->job) {
        way_out::untrack_job(child->job);
        ::CloseHandle(child->job);
    }
    if (child->process) ::CloseHandle(child->process);
    *child = Child{};
}

TimedRun run_timed(const std::string& command, unsigned timeout_ms) {
    TimedRun r;
    std::fflush(stdout);
    SECURITY_ATTRIBUTES plain{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &plain, 0)) return r;
    const HANDLE null_in =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &plain, OPEN_EXISTING, 0, nullptr);
    Child child;
    const bool started = start_child(command, null_in != INVALID_HANDLE_VALUE ? null_in : nullptr, write_end,
                                     ::GetStdHandle(STD_ERROR_HANDLE), &child);
    ::CloseHandle(write_end);
    if (null_in != INVALID_HANDLE_VALUE) ::CloseHandle(null_in);
    if (!started) {
        ::CloseHandle(read_end);
        return r;
    }

    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    bool ended = false, interrupted = false;
    for (;;) {
        drain(read_end, r.out);
        if (ended) break;
        if ((interrupted = interrupt_pending())) break;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        const ULONGLONG left = deadline - now;
        ended = ::WaitForSingleObject(child.process, left < 10 ? static_cast<DWORD>(left) : 10) == WAIT_OBJECT_0;
    }
    if (ended) {
        DWORD code = 0;
        r.status = ::GetExitCodeProcess(child.process, &code) ? static_cast<int>(code) : -1;
    } else {
        end_child(&child);
        r.timed_out = !interrupted;
    }
    release_child(&child);
    ::CloseHandle(read_end);
    return r;
}

}  // namespace platform
