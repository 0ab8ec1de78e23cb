// What a way out of the program must undo, kept where a signal handler (a
// console control handler on Windows) can reach it: the temporary file being
// written, the children being waited for, the console's saved settings.
// Only the platform files include this.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#include <sys/types.h>
#include <termios.h>
#endif

namespace platform::way_out {

// The temporary file replace_file is writing (one at a time); removed by
// every way out until it is renamed into place or removed.
#if defined(_WIN32)
void track_temporary(const wchar_t* path);
#else
void track_temporary(const char* path);
#endif
void untrack_temporary();

#if defined(_WIN32)
// A job holding children the program waits for; ended by every way out.
void track_job(HANDLE job);
void untrack_job(HANDLE job);
// While a child that shares the console runs, Ctrl-C is the child's alone.
void set_child_owns_console(bool owns);
#else
// A process group of children the program waits for; killed by every way
// out.
void track_group(pid_t group);
void untrack_group(pid_t group);
// The terminal settings to put back should a signal end the program while a
// read has changed them; nullptr once they are back.
void track_terminal(const termios* saved);

// poll(2) that also returns when Ctrl-C comes (at once when it already
// has): the number of ready descriptors, 0 at the time limit (-1: none),
// -2 for Ctrl-C, -1 on other errors.
int poll_or_interrupt(pollfd* fds, nfds_t n, int timeout_ms);
#endif

// Ends the children being waited for, removes the temporary file and
// restores the console. Async-signal-safe on POSIX.
void clean_up();

}  // namespace platform::way_out
