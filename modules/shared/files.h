// The files the screens write into the current directory, and how a screen
// reports one it could not write.
#pragma once

#include <string>

#include "platform/platform.h"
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

// Runs a copy of `file` into the lattice container; when it fails prints
// "[ERR] Copying <file> into phi4096-lattice failed (status N); nothing was
// run." and returns false, so an older script left in the guest is never run.
[[nodiscard]] bool copied_into_guest(const std::string& command, const char* file);

}  // namespace modules
