// The Docker and Docker Desktop command lines: probes with a time limit
// (substrate/probe.h), actions run to completion with their exit status
// ignored. Every name and
// path goes through the command-line builder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "substrate/command_line.h"
#include "substrate/launch.h"

namespace substrate {

inline constexpr const char* kLatticeContainer = "phi4096-lattice";
inline constexpr const char* kKbuildContainer = "phi4096-kbuild";
inline constexpr const char* kGuestImage = "alpine";

// ---- Probes ----------------------------------------------------------------

// Up when `docker info` exits with status 0.
bool docker_daemon_up();

// The same probe, with the engine's reason when it refused this user.
struct EngineAnswer {
    bool up = false;
    std::string refusal;  // the engine's first permission error line; empty otherwise
};
EngineAnswer docker_engine_answer();
// The first line of `docker info`'s output that says the engine refused
// this user ("permission denied while trying to connect to the Docker
// daemon socket at ...", or Windows' "error during connect: ... Access is
// denied."), its line end and spaces around it dropped and any control
// character shown as '?'; empty when there is none. A warning (about the
// client's own config file, say) is not the engine's refusal.
std::string engine_refusal(std::string_view output);

// What the engine says of the lattice container.
enum class ContainerState {
    absent,  // no such container: the engine printed no status
    running,
    stopped,  // any other status: created, exited, dead, restarting, removing
    paused,
    engine_down,  // the probe could not be run or ran out of time
};
// What the probe asks the engine: the status word (the menu, [8], [A]), or
// the running flag (the hardware screens [C] and [D]; a paused container
// counts as running there).
enum class StateQuestion { status, running_flag };
// The one probe of the lattice container: docker inspect
// --format={{.State.Status}} (or {{.State.Running}}) phi4096-lattice.
ContainerState lattice_container_state(StateQuestion question = StateQuestion::status);
// The state an answer line stands for (its line end and spaces around it
// ignored): a status word, or the running flag "true" / "false".
ContainerState container_state_of(std::string_view status_line);

// Whether the lattice container knows the user quorvane: the probe
// docker exec phi4096-lattice id quorvane exits with status 0.
bool lattice_user_present();

// Docker Desktop: whether it is installed, and the command line that starts
// it (returning at once).
bool docker_desktop_installed();
CommandLine docker_desktop_start();

// ---- Actions -----------------------------------------------------------------

CommandLine docker_unpause_lattice();                  // a paused container, before it is re-attached
CommandLine docker_remove_lattice_forced();            // a stopped container
CommandLine docker_remove_lattice();                   // not forced: a detached, running one survives
CommandLine docker_run_lattice(const GuestLaunch& g);  // when mount_problem finds none in its paths
// Re-enters the running container as quorvane, or with bash when the
// container has no such user (lattice_user_present asks first: the user's
// session may end with any status, so its status cannot tell whether it
// started).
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
CommandLine docker_run_kbuild(const KbuildLaunch& k);  // when mount_problem finds none in its paths
CommandLine docker_remove_kbuild();

// Process scheduler: the script copied into the lattice container and run
// there interactively.
CommandLine docker_copy_proc_script(const std::string& host_path);
CommandLine docker_exec_proc_script();

// Crystal and quantum scripts: the copy of a script from the current
// directory into the running lattice container and its run there.
CommandLine docker_copy_script(const char* file, const char* guest_path);
CommandLine docker_exec_script(const char* guest_path);

// ---- Host paths as -v sources -------------------------------------------------

// A host path as a -v source: on Windows with every backslash turned into a
// forward slash (the drive's colon stays); elsewhere as it is, since a
// backslash is an ordinary character of a POSIX file name.
std::string mount_source(std::string path);
// -v splits its value at ':', so a path can hold no colon but a Windows
// drive's; and a source that is a link planted by another user would let
// that user pick what the container reads or writes (as root, for a
// privileged one). Empty when -v may carry every path; otherwise the message
// for the first it may not: "Docker's -v cannot carry a ':' in a path:
// <path>", or "Will not mount <path>: it is a link that belongs to another
// user (<name>)".
std::string mount_problem(std::initializer_list<std::string_view> paths);

}  // namespace substrate
