// [8] Alpine OS Shell: derives the guest configuration from the lattice,
// writes the three guest files, finds a Linux runtime (Docker, Docker
// Desktop started on demand, or a WSL distribution) and hands the console
// to the guest; a running guest container is re-entered instead.
#include <cinttypes>
#include <string>

#include "modules/modules.h"
#include "modules/shared/files.h"
#include "modules/shared/format.h"
#include "modules/shared/screen.h"
#include "modules/state.h"
#include "platform/platform.h"
#include "substrate/docker.h"
#include "substrate/guest_files.h"
#include "substrate/os_profile.h"
#include "substrate/wsl.h"

namespace modules {

using namespace ::substrate;

namespace {

// The engine's refusal under the Docker status: with its two spaces, as
// wide as the box lines.
constexpr size_t kRefusalColumns = console::kBoxColumns - 2;

// "label" then the value in `style`, then the line end.
void labelled(const char* label, Style style, const std::string& value) {
    // The value arrives already formatted; only the value is styled, not the label.
    out("%s", label);
    styled(style, "%s", value.c_str());
    out("\n");
}

// Prints the derived profile one field per line. Numbers are formatted with `format`; for example,
// nice 5 prints "+5", and a umask of 18 prints "0022" as four octal digits.
void show_profile(const lattice::LatticeView L, const os_profile& p) {
    out("  ");
    styled(Style::bold, "Lattice-derived OS configuration:");
    out("\n");
    const Style g = Style::bold_green;
    labelled("    Hostname  : ", g, p.hostname);
    labelled("    APK mirror: ", g, p.mirror);
    labelled("    Packages  : ", g, p.packages);
    labelled("    Timezone  : ", g, p.timezone);
    labelled("    Nice      : ", g, format("%+d", p.nice));
    labelled("    User      : ", g, format("quorvane  uid=%d", p.uid));
    labelled("    umask     : ", g, format("%04o", static_cast<unsigned>(p.umask)));
    labelled("    ulimit -n : ", g, format("%d", p.nofile));
    labelled("    HISTSIZE  : ", g, format("%d", p.histsize));
    labelled("    TMOUT     : ", g, format("%ds", p.tmout));
    out("    ");
    styled(Style::bold, "-- kernel sysctl (slots 23-30) --");
    out("\n");
    labelled("    swappiness: ", g, format("%d", p.swappiness));
    labelled("    pid_max   : ", g, format("%d", p.pid_max));
    labelled("    dirty_ratio: ", g, format("%d", p.dirty_ratio));
    labelled("    somaxconn : ", g, format("%d", p.somaxconn));
    labelled("    sched_gran: ", g, format("%dns", p.sched_gran_ns));
    labelled("    aslr      : ", g, format("%d", p.aslr));
    // Only the middle value of tcp_rmem and tcp_wmem comes from the profile; both outer values are
    // fixed text.
    labelled("    tcp_rmem  : ", g, format("4096/%d/16777216", p.tcp_rmem));
    labelled("    tcp_wmem  : ", g, format("4096/%d/16777216", p.tcp_wmem));
    char entropy[96];
    // The entropy size is derived from the slot count at 8 bytes per slot; for example, n = 4096
    // prints 32768 bytes.
    std::snprintf(entropy, sizeof entropy, "%d slots \u00d7 8 bytes = %d bytes", L.n, 8 * L.n);
    labelled("    Entropy   : ", g, entropy);
    labelled("    Seed      : ", g, format("0x%016" PRIx64, p.seed));
    out("\n");
}

// `written`: the three guest files are in place; without them only a
// running guest is re-attached (that needs no mount).
void run_docker(const GuestLaunch& g, bool written) {
    // The container state is read once. A paused container is unpaused first and then treated as
    // running, so it is re-attached rather than relaunched.
    const ContainerState state = lattice_container_state();
    if (console::interrupted()) return;
    if (state == ContainerState::paused) platform::run_command(docker_unpause_lattice().text);
    if (state == ContainerState::running || state == ContainerState::paused) {
        line(Style::bold_green, "[live] Container phi4096-lattice is running.");
        line(Style::bold_yellow, "Attaching as quorvane...");
        line(Style::dim, "(Detach: Ctrl-P Ctrl-Q   |   New shell: docker exec -it phi4096-lattice bash)");
        out("\n");
        console::flush();
        // The re-attach enters as the lattice user when that user exists in the container;
        // otherwise it falls back to a bash shell.
        platform::run_command((lattice_user_present() ? docker_reattach_as_user() : docker_reattach_with_bash()).text);
        return;
    }
    // Without the three files nothing new is launched. Only the re-attach above works without
    // them.
    if (!written) return;
    // A non-empty mount_problem reason for any of the three paths stops the launch before the
    // container is touched.
    if (const std::string why = mount_problem({g.init_path, g.entropy_path, g.state_path}); !why.empty()) {
        line(Style::bold_red, "[ERR] " + why);
        out("\n");
        return;
    }
    // Docker container names are unique, so a stopped container under that name is removed before
    // a new run is started.
    if (state == ContainerState::stopped) platform::run_command(docker_remove_lattice_forced().text);
    line(Style::bold_cyan, "Launching Docker Alpine (full lattice substrate)...");
    line(Style::bold_yellow, "Container name: phi4096-lattice");
    line(Style::bold_yellow, "Second shell:   docker exec -it phi4096-lattice bash");
    line(Style::dim, "Detach without stopping: Ctrl-P Ctrl-Q");
    out("\n");
    console::flush();
    platform::run_command(docker_run_lattice(g).text);
    // The container is removed after the run command returns.
    platform::run_command(docker_remove_lattice().text);
}

void run_wsl(const WslChoice& wsl, const GuestLaunch& g) {
    // An empty script path means the guest cannot see the files, and the env-only launch is used
    // instead. An empty entropy path falls back to /dev/null.
    const std::string script = wsl_path(wsl.name, g.init_path);
    const std::string entropy = wsl_path(wsl.name, g.entropy_path);
    out("  ");
    if (!script.empty()) {
        styled(Style::bold_cyan, "Launching WSL %s (full lattice substrate)...", wsl.name.c_str());
        out("\n\n");
        console::flush();
        platform::run_command(wsl_run_full(wsl.name, g, entropy.empty() ? "/dev/null" : entropy, script).text);
    } else {
        styled(Style::bold_yellow, "Launching WSL %s (env-only fallback)...", wsl.name.c_str());
        out("\n\n");
        console::flush();
        platform::run_command(wsl_run_env_only(wsl.name, g).text);
    }
}

// With no runtime the user still gets the paths of the written files, so they can be sourced by
// hand.
void no_runtime(const GuestLaunch& g) {
    line(Style::bold_red, "No Linux runtime available.");
    out("\n"
        "  Options:\n"
        "    1. Start Docker Desktop, then re-run [8]\n"
        "    2. wsl --install -d Alpine\n"
        "    3. wsl --install -d Ubuntu\n"
        "\n");
    line(Style::bold_yellow, "Generated files:");
    out("    %s\n    %s\n    %s\n", g.state_path.c_str(), g.entropy_path.c_str(), g.init_path.c_str());
    out("  Source in any shell:  . lattice_state.env\n");
}

// Starts Docker Desktop and polls the daemon up to 15 times a second apart.
bool start_docker_desktop() {
    // Polls up to 15 times with a one-second sleep before each poll, so it waits at most about 15
    // s. The \r keeps the progress on one line, and Ctrl-C ends the wait with false.
    line(Style::bold_yellow, "Attempting to start Docker Desktop...");
    console::flush();
    platform::run_command(docker_desktop_start().text);
    for (int attempt = 1; attempt <= 15; ++attempt) {
        platform::sleep_ms(1000);
        if (console::interrupted()) {
            out("\n");
            return false;
        }
        out("  waiting for Docker daemon (%d/15)...\r", attempt);
        console::flush();
        if (docker_daemon_up()) {
            out("\n");
            line(Style::bold_green, "[OK] Docker daemon up.");
            out("\n");
            return true;
        }
    }
    out("\n");
    line(Style::bold_yellow, "[warn] Docker still down -- using WSL.");
    out("\n");
    return false;
}

}  // namespace

void alpine_os_shell() {
    console::box_banner("|  Alpine OS Shell  --  Quorvane Lattice-Powered OS           |");
    // The view is taken once, so the banner, the profile and all three files are built from the
    // same lattice state.
    const lattice::LatticeView L = g_lattice;
    if (L.seeded) {
        out("  ");
        styled(Style::bold_green, "[OK] Lattice live: %d slots, %d seed steps.", L.n, L.seed_steps);
        out("\n");
    } else {
        line(Style::bold_yellow, "[warn] Lattice not yet seeded.");
        out("         ");
        styled(Style::bold_yellow, "Run Alpine Install [6] first.");
        out("\n         ");
        styled(Style::bold_yellow, "Proceeding with current (blank) lattice state.");
        out("\n");
    }
    out("\n");

    // The profile is derived even from an unseeded lattice, as the warning above says.
    const os_profile p = derive_os_profile(L);
    show_profile(L, p);

    // The current directory joined with the file names; without it nothing
    // is written or started.
    std::string dir;
    if (!working_folder_or_stop(&dir)) return;
    GuestLaunch g{L.n,
                  L.seed_steps,
                  p.seed,
                  L.seeded,
                  platform::join_path(dir, kInitScriptFile),
                  platform::join_path(dir, kEntropyFile),
                  platform::join_path(dir, kStateEnvFile)};
    // Each file is tried; one that fails is reported with its reason, and no
    // step that mounts or runs the files follows.
    bool written = write_reported(g.state_path, kStateEnvFile, lattice_state_env(L, p));
    // The write comes first in each && so that every file is tried even after an earlier one
    // failed. Written the other way round, a failure would short-circuit and skip the remaining
    // files.
    written = write_reported(g.entropy_path, kEntropyFile, lattice_entropy_bin(L)) && written;
    written = write_reported(g.init_path, kInitScriptFile, lattice_init_sh(L, p)) && written;
    if (written) {
        out("  ");
        styled(Style::dim, "lattice_state.env    -> %s", g.state_path.c_str());
        out("\n  ");
        styled(Style::dim, "lattice_entropy.bin  -> %d bytes raw slot data", 8 * L.n);
        out("\n  ");
        styled(Style::dim, "lattice_init.sh      -> full OS boot script");
        out("\n");
    }
    out("\n");

    // All runtime probes run before any status line is printed, and a Ctrl-C during them ends the
    // screen.
    const bool desktop = docker_desktop_installed();
    const EngineAnswer engine = docker_engine_answer();
    const bool daemon = engine.up;
    const WslChoice wsl = choose_wsl_distribution(wsl_distributions());
    if (console::interrupted()) return;
    out("  Docker     : ");
    if (daemon)
        styled(Style::bold_green, "running");
    else if (!engine.refusal.empty())
        styled(Style::bold_yellow, "installed (permission denied)");
    else if (desktop)
        styled(Style::bold_yellow, "installed (not running)");
    else
        styled(Style::bold_yellow, "not found");
    out("\n");
    // Docker is there but refused this user: the engine's own words, as far
    // as they fit the width of the box lines.
    if (!daemon && !engine.refusal.empty()) line(Style::dim, console::cut_to_columns(engine.refusal, kRefusalColumns));
    out("  WSL        : ");
    if (!wsl.name.empty())
        styled(Style::bold_green, "%s%s", wsl.name.c_str(), wsl.suffix);
    else
        styled(Style::bold_yellow, "no distros found");
    out("\n\n");

    // Docker Desktop is started only when the daemon is down and Desktop is installed; a daemon
    // already up is used as it is.
    const bool docker = daemon || (desktop && start_docker_desktop());
    if (console::interrupted()) return;
    // Docker is tried even without written files so a running guest can still be re-attached. WSL
    // and the no-runtime listing both need the files, so an unwritten set ends the screen here.
    if (docker) {
        run_docker(g, written);
    } else if (!written) {
        return;
    } else if (!wsl.name.empty()) {
        run_wsl(wsl, g);
    } else {
        no_runtime(g);
    }
}

}  // namespace modules
