/*
 * Wraps directory reads, file writes, yes/no prompts and the copy-then-run of commands so that
 * each failure prints an [ERR] line and returns false. The _or_stop forms add an empty line after
 * the error. Callers chain these steps with && so that each step runs only after the one before it
 * returned true.
 */
#include "modules/shared/files.h"

#include "modules/shared/screen.h"

namespace modules {

bool working_folder(std::string* dir) {
    std::string reason;
    // A status of 0 means the directory was read; any other value comes with a reason string,
    // which is printed.
    if (platform::working_directory(dir, &reason) == 0) return true;
    err_tag();
    out(" Cannot read the current directory: %s\n", reason.c_str());
    return false;
}

void report_write_error(const char* name, const platform::WriteError& error) {
    err_tag();
    if (error.opening)
        out(" Could not open %s for write: %s\n", name, error.reason.c_str());
    else
        out(" Could not write %s: %s\n", name, error.reason.c_str());
}

bool write_reported(const std::string& path, const char* name, const substrate::GeneratedFile& f) {
    platform::WriteError error;
    if (substrate::write_generated(path.c_str(), f, &error) == 0) return true;
    report_write_error(name, error);
    return false;
}

bool working_folder_or_stop(std::string* dir) {
    if (working_folder(dir)) return true;
    out("\n");
    return false;
}

bool write_or_stop(const std::string& path, const char* name, const substrate::GeneratedFile& f) {
    if (write_reported(path, name, f)) return true;
    out("\n");
    return false;
}

bool confirmed(const char* question, const char* declined) {
    const std::string text = "  " + std::string(console::sgr(Style::bold)) + question + console::kReset;
    const bool yes = console::confirm_yes(text.c_str());
    // Ctrl-C is checked after the prompt and counts as no, without printing the declined line.
    if (console::interrupted()) return false;
    if (!yes) {
        line(Style::dim, declined);
        out("\n");
    }
    return yes;
}

bool copy_and_run(const substrate::CommandLine& copy, const substrate::CommandLine& run, const char* file) {
    // A non-zero copy status stops the step before the run. The run's own status is not checked,
    // so a true result means only that the copy worked.
    const int status = platform::run_command(copy.text);
    if (status != 0) {
        err_tag();
        out(" Copying %s into phi4096-lattice failed (status %d); nothing was run.\n", file, status);
        return false;
    }
    platform::run_command(run.text);
    return true;
}

}  // namespace modules
