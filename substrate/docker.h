// The Docker, Docker Desktop and WSL command lines: probes read through a
// pipe, actions run to completion with their exit status ignored. Every
// name and path goes through the command-line builder; what a distribution's
// shell reads is quoted for it as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "substrate/command_line.h"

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

// The distribution names of "wsl --list --quiet", in listing order: the
// output is decoded from UTF-16LE (what wsl.exe writes) or UTF-8; CR and LF
// are dropped and empty lines skipped.
std::vector<std::string> wsl_distributions();
std::vector<std::string> wsl_listing_names(std::string_view raw);

struct WslChoice {
    std::string name;    // empty: none
    const char* suffix;  // " (Alpine)" or ""
};
// docker-desktop names are skipped; the first name containing "alpine" (in
// any case) wins with the suffix, otherwise the first other name.
WslChoice choose_wsl_distribution(const std::vector<std::string>& names);

// The distribution's own form of a host path (wslpath -u); empty when no
// answer comes.
std::string wsl_path(const std::string& distribution, const std::string& host_path);

// ---- Actions -----------------------------------------------------------------

struct GuestLaunch {
    int32_t n;
    int32_t steps;
    uint64_t seed;
    int32_t installed;
    std::string init_path, entropy_path, state_path;  // host paths
};

CommandLine docker_remove_lattice_forced();  // a stopped container
CommandLine docker_remove_lattice();         // not forced: a detached, running one survives
CommandLine docker_run_lattice(const GuestLaunch& g);
// Re-enters the running container as quorvane; with bash when that fails.
// (Two command lines, the second run by the caller on the first's failure:
// some cmd.exe implementations, Wine's among them, ignore "||".)
CommandLine docker_reattach_as_user();
CommandLine docker_reattach_with_bash();

// The boot script run in the distribution with the lattice in its
// environment; `entropy_path` is the converted path or "/dev/null".
CommandLine wsl_run_full(const std::string& distribution, const GuestLaunch& g, const std::string& entropy_path,
                         const std::string& script_path);
// Without a converted script path: the environment and a shell.
CommandLine wsl_run_env_only(const std::string& distribution, const GuestLaunch& g);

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
