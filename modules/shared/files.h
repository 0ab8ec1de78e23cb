// The files the screens write into the current directory, how a screen
// reports one it could not write, and the steps of a screen that writes a
// script, copies it into the guest and runs it there: each step only when
// the one before worked.
#pragma once

#include <string>

#include "platform/platform.h"
#include "substrate/command_line.h"
#include "substrate/generated_file.h"

namespace modules {

// The current directory. When it cannot be read (deleted while the program
// runs, or longer than the system allows) prints "[ERR] Cannot read the
// current directory: <reason>" and returns false: the screen then writes
// nothing and starts nothing, rather than writing beside "/".
[[nodiscard]] bool working_folder(std::string* dir);

// "  [ERR] Could not open <name> for write: <reason>" (or "Could not write
// <name>: <reason>") with its line end.
void report_write_error(const char* name, const platform::WriteError& error);

// Writes `f` under `path`; on failure reports it under `name` and returns
// false.
[[nodiscard]] bool write_reported(const std::string& path, const char* name, const substrate::GeneratedFile& f);

// The two above for a screen that stops at a failure: after the [ERR] line,
// an empty line, and false.
[[nodiscard]] bool working_folder_or_stop(std::string* dir);
[[nodiscard]] bool write_or_stop(const std::string& path, const char* name, const substrate::GeneratedFile& f);

// "  " and `question` (ending with "[y/N] ") in bold; true on yes. On no,
// `declined` dim and an empty line; false then and on Ctrl-C.
[[nodiscard]] bool confirmed(const char* question, const char* declined);

// The guest step: `copy` puts `file` into the lattice container and, only
// when it worked, `run` runs it there. A failed copy prints "[ERR] Copying
// <file> into phi4096-lattice failed (status N); nothing was run." and gives
// false, so an older script left in the guest is never run.
bool copy_and_run(const substrate::CommandLine& copy, const substrate::CommandLine& run, const char* file);

}  // namespace modules
