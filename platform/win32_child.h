// Windows: a command run by cmd.exe /c inside a job object of its own, so
// that it and every program it starts can be ended together. Only the
// Win32 platform files include this.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

struct Child {
    HANDLE process = nullptr;
    HANDLE job = nullptr;  // nullptr when the system gave none
};

// Starts `cmd.exe /c <command>` with the given standard handles (each made
// inheritable for the child; nullptr for none), suspended until it is in
// its job. The job is tracked, so every way out of the program ends it.
// False when the command could not be started.
bool start_child(const std::string& command, HANDLE in, HANDLE out, HANDLE err, Child* child);
// Ends the child and everything it started.
void end_child(Child* child);
// Closes the handles and forgets the job; what is still running is left
// alone (a program a command handed off, such as one `start` launched).
void release_child(Child* child);

}  // namespace platform
