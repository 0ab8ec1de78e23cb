// The Docker and Docker Desktop command lines: probes read through a pipe,
// actions run to completion with their exit status ignored. Every name and
// path goes through the command-line builder.
#pragma once

#include <cstdint>
#include <string>

#include "substrate/command_line.h"
#include "substrate/launch.h"

namespace substrate {

inline constexpr const char* kLatticeContainer = "phi4096-lattice";
inline constexpr const char* kKbuildContainer = "phi4096-kbuild";
inline constexpr const char* kGuestImage = "alpine";

// ---- Probes ----------------------------------------------------------------

// "docker info >NUL 2>&1 && echo YES": up only when a line starting with Y
// comes back.
bool docker_daemon_up();
// The first line (at most 31 characters) of the container status probe;
// empty when there is no answer.
std::string lattice_container_status();
// True when the lattice container's status line contains "running".
bool lattice_container_running();

// Docker Desktop: whether it is installed, and the command line that starts
// it (returning at once).
bool docker_desktop_installed();
CommandLine docker_desktop_start();

// ---- Actions -----------------------------------------------------------------

CommandLine docker_remove_lattice_forced();  // a stopped container
CommandLine docker_remove_lattice();         // not forced: a detached, running one survives
CommandLine docker_run_lattice(const GuestLaunch& g);
// Re-enters the running container as quorvane; with bash when that fails.
// (Two command lines, the second run by the caller on the first's failure:
// some cmd.exe implementations, Wine's among them, ignore "||".)
CommandLine docker_reattach_as_user();
CommandLine docker_reattach_with_bash();

// Kernel build: the output directory (an existing one is no error), the
// forced removal of an earlier build container, the privileged run with the
// script and the output directory mounted, and the final removal.
struct KbuildLaunch {
    uint64_t seed;
    int32_t n;
    int32_t steps;
    std::string script_path, output_dir;  // host paths
};
CommandLine make_directory(const std::string& path);
CommandLine docker_remove_kbuild_forced();
CommandLine docker_run_kbuild(const KbuildLaunch& k);
CommandLine docker_remove_kbuild();

// Process scheduler: the script copied into the lattice container and run
// there interactively.
CommandLine docker_copy_proc_script(const std::string& host_path);
CommandLine docker_exec_proc_script();

// Crystal and quantum scripts: the probe of the running lattice container
// ("true" in {{.State.Running}}), the copy of a script from the current
// directory and its run there.
bool lattice_container_running_probe();
CommandLine docker_copy_script(const char* file, const char* guest_path);
CommandLine docker_exec_script(const char* guest_path);

// A host path with every backslash turned into a forward slash (Docker's
// -v wants forward slashes; POSIX paths have none).
std::string forward_slashes(std::string path);

}  // namespace substrate
