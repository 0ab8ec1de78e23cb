// Windows: Ctrl-C, closing the console and every way out.
//   Ctrl-C, Ctrl-Break   mark an interrupt and cancel the main thread's
//                        waiting read (CancelSynchronousIo); while a command
//                        that shares the console runs, they are its alone
//   close, logoff,       end the jobs, remove the temporary file, restore
//   shutdown             the console, then ExitProcess
// The handler runs on a thread of its own, so what it reads is kept in
// fixed storage.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "platform/platform.h"
#include "platform/way_out.h"

namespace platform {

namespace {

constexpr DWORD kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

volatile LONG g_interrupt = 0;
volatile LONG g_child_owns_console = 0;
HANDLE g_main_thread = nullptr;

wchar_t g_temporary[32768];
volatile LONG g_have_temporary = 0;

constexpr int kJobs = 4;
HANDLE volatile g_jobs[kJobs] = {};

BOOL WINAPI on_control(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (g_child_owns_console) return TRUE;
        ::InterlockedExchange(&g_interrupt, 1);
        if (g_main_thread) ::CancelSynchronousIo(g_main_thread);
        return TRUE;
    }
    way_out::clean_up();
    ::ExitProcess(kControlCExit);
    return TRUE;
}

}  // namespace

void interrupts_init() {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &g_main_thread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    ::SetConsoleCtrlHandler(on_control, TRUE);
}

bool interrupt_pending() { return g_interrupt != 0; }

void interrupt_clear() { ::InterlockedExchange(&g_interrupt, 0); }

void exit_by_interrupt() {
    std::fflush(stdout);
    way_out::clean_up();
    ::ExitProcess(kControlCExit);
}

namespace way_out {

void track_temporary(const wchar_t* path) {
    ::InterlockedExchange(&g_have_temporary, 0);
    const size_t n = std::wcslen(path);
    if (n >= sizeof g_temporary / sizeof g_temporary[0]) return;
    std::wmemcpy(g_temporary, path, n + 1);
    ::InterlockedExchange(&g_have_temporary, 1);
}

void untrack_temporary() { ::InterlockedExchange(&g_have_temporary, 0); }

void track_job(HANDLE job) {
    for (HANDLE volatile& j : g_jobs)
        if (!j) {
            j = job;
            return;
        }
}

void untrack_job(HANDLE job) {
    for (HANDLE volatile& j : g_jobs)
        if (j == job) j = nullptr;
}

void set_child_owns_console(bool owns) { ::InterlockedExchange(&g_child_owns_console, owns ? 1 : 0); }

void clean_up() {
    for (HANDLE volatile& j : g_jobs)
        if (j) {
            ::TerminateJobObject(j, kControlCExit);
            j = nullptr;
        }
    if (::InterlockedExchange(&g_have_temporary, 0)) ::DeleteFileW(g_temporary);
    console_restore();
}

}  // namespace way_out

}  // namespace platform
