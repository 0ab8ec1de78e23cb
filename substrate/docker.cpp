/*
 * Builds the docker, mkdir and Docker Desktop command lines the program runs, and runs the probes
 * itself. Each builder starts from program(), appends arguments with add_arg or add_args and sets
 * where stdout and stderr go; the caller runs the returned CommandLine. Probes go through
 * run_probe and read its exit status, timed_out flag and captured output. Some builders must agree
 * on guest paths: each copy with its exec, and the lattice run's -v targets with the paths
 * lattice_init.sh reads.
 */
#include "substrate/docker.h"

#include <string>

#include "platform/platform.h"
#include "substrate/probe.h"

namespace substrate {

namespace {

// Every docker builder starts here, so the program name is set in one place.
CommandLine docker() { return program("docker"); }

}  // namespace

// The exit status of `docker info` says it. ("&& echo YES" would say the same
// through a shell, but some cmd.exe implementations, Wine's among them, run
// the second command after a failed first one.)
bool docker_daemon_up() {
    CommandLine info = docker();
    add_arg(info, "info");
    discard_stdout(info);
    redirect(info, Stderr::to_stdout);
    return run_probe(info).status == 0;
}

EngineAnswer docker_engine_answer() {
    CommandLine info = docker();
    add_arg(info, "info");
    redirect(info, Stderr::to_stdout);
    // Unlike docker_daemon_up, stdout is kept, because engine_refusal searches the captured text,
    // stderr included, for the refusal line.
    const platform::TimedRun r = run_probe(info);
    EngineAnswer a;
    a.up = r.status == 0;
    // A timed-out probe leaves refusal empty and its partial output unsearched; a successful one
    // leaves it empty too.
    if (!a.up && !r.timed_out) a.refusal = engine_refusal(r.out);
    return a;
}

std::string engine_refusal(std::string_view output) {
    const auto lower = [](std::string_view s) {
        std::string l(s);
        for (char& c : l)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return l;
    };
    // Walks the output one line at a time; a last line without LF is still read, after which
    // output becomes empty and the loop ends.
    while (!output.empty()) {
        const size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        const std::string l = lower(line);
        // Matching is done on a lower-case copy, so "Warning:" and "WARNING:" lines are skipped
        // alike before any phrase is tried.
        if (l.rfind("warning", 0) == 0) continue;
        // A line counts when it holds the permission-denied phrase, or holds both "error during
        // connect" and "access is denied"; either of that pair alone is not enough.
        if (l.find("permission denied while trying to connect") == std::string::npos &&
            (l.find("error during connect") == std::string::npos || l.find("access is denied") == std::string::npos))
            continue;
        // The trim works on the original line, not the lowered copy, so the returned text keeps
        // its case; a matched line holds letters, so from is never npos here.
        const size_t from = line.find_first_not_of(" \t\r");
        line = line.substr(from, line.find_last_not_of(" \t\r") + 1 - from);
        std::string shown(line);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        return shown;
    }
    return {};
}

ContainerState container_state_of(std::string_view status_line) {
    // Empty or all-blank input means the engine printed no status and maps to absent; "
    // running\r" trims to "running".
    const size_t from = status_line.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos) return ContainerState::absent;
    const std::string_view status = status_line.substr(from, status_line.find_last_not_of(" \t\r\n") + 1 - from);
    // "true" answers the running-flag question; "false" and any unknown word fall through to
    // stopped.
    if (status == "running" || status == "true") return ContainerState::running;
    if (status == "paused") return ContainerState::paused;
    return ContainerState::stopped;
}

ContainerState lattice_container_state(StateQuestion question) {
    CommandLine c = docker();
    add_args(
        c, {"inspect", question == StateQuestion::status ? "--format={{.State.Status}}" : "--format={{.State.Running}}",
            kLatticeContainer});
    redirect(c, Stderr::discard);
    const platform::TimedRun r = run_probe(c);
    // A negative status or a timeout is reported as engine_down; otherwise only the first output
    // line is judged, and an empty one yields absent.
    if (r.timed_out || r.status < 0) return ContainerState::engine_down;
    return container_state_of(r.out.substr(0, r.out.find('\n')));
}

bool lattice_user_present() {
    CommandLine id = docker();
    // quorvane is the user lattice_init.sh creates; only the exit status is read.
    add_args(id, {"exec", kLatticeContainer, "id", "quorvane"});
    discard_stdout(id);
    redirect(id, Stderr::to_stdout);
    return run_probe(id).status == 0;
}

bool docker_desktop_installed() { return platform::file_present(platform::docker_desktop_program()); }

CommandLine docker_desktop_start() {
    const platform::DesktopStart& start = platform::docker_desktop_start_line();
    CommandLine c = program(start.program);
    // The literal text is appended as it stands rather than through add_arg, and null entries in
    // args are skipped.
    c.text += start.literal;
    for (const char* arg : start.args)
        if (arg) add_arg(c, arg);
    return c;
}

CommandLine docker_unpause_lattice() {
    CommandLine c = docker();
    add_args(c, {"unpause", kLatticeContainer});
    discard_stdout(c);  // the container's name
    return c;
}

CommandLine docker_remove_lattice_forced() {
    CommandLine c = docker();
    add_args(c, {"rm", "-f", kLatticeContainer});
    discard_stdout(c);
    redirect(c, Stderr::discard);
    return c;
}

CommandLine docker_remove_lattice() {
    CommandLine c = docker();
    add_args(c, {"rm", kLatticeContainer});
    discard_stdout(c);
    redirect(c, Stderr::discard);
    return c;
}

CommandLine docker_run_lattice(const GuestLaunch& g) {
    CommandLine c = docker();
    // The lattice run gets just these two capabilities, while the kernel build below runs with
    // --privileged.
    add_args(c, {"run", "-it", "--name", kLatticeContainer, "--cap-add", "SYS_ADMIN", "--cap-add", "NET_ADMIN"});
    const auto env = guest_environment(g);
    // Exactly the first four entries of guest_environment are passed, each as its own -e argument.
    add_args(c, {"-e", env[0], "-e", env[1], "-e", env[2], "-e", env[3]});
    // The three host files are mounted read-only where the boot script expects them:
    // /lattice/entropy.bin is the path lattice_init.sh feeds to /dev/urandom, and
    // /lattice/state.env is what its lattice alias prints.
    add_args(c, {"-v", mount_source(g.init_path) + ":/lattice/init.sh:ro", "-v",
                 mount_source(g.entropy_path) + ":/lattice/entropy.bin:ro", "-v",
                 mount_source(g.state_path) + ":/lattice/state.env:ro"});
    add_args(c, {"-w", "/lattice", kGuestImage, "sh", "/lattice/init.sh"});
    return c;
}

CommandLine docker_reattach_as_user() {
    CommandLine as_user = docker();
    add_args(as_user, {"exec", "-it", kLatticeContainer, "su", "-", "quorvane"});
    redirect(as_user, Stderr::discard);
    return as_user;
}

CommandLine docker_reattach_with_bash() {
    CommandLine with_bash = docker();
    add_args(with_bash, {"exec", "-it", kLatticeContainer, "bash"});
    return with_bash;
}

CommandLine make_directory(const std::string& path) {
    CommandLine c = program("mkdir");
    add_arg(c, path);
    discard_stdout(c);
    redirect(c, Stderr::discard);
    return c;
}

CommandLine docker_remove_kbuild_forced() {
    CommandLine c = docker();
    add_args(c, {"rm", "-f", kKbuildContainer});
    discard_stdout(c);
    redirect(c, Stderr::discard);
    return c;
}

CommandLine docker_run_kbuild(const KbuildLaunch& k) {
    CommandLine c = docker();
    // The output directory is mounted writable, so build.sh can leave its config, log and vmlinuz
    // there for the host.
    add_args(c, {"run", "-it", "--name", kKbuildContainer, "--privileged"});
    add_args(c, {"-e", "LATTICE_SEED=" + seed_text(k.seed), "-e", "LATTICE_N=" + std::to_string(k.n), "-e",
                 "LATTICE_STEPS=" + std::to_string(k.steps)});
    add_args(
        c, {"-v", mount_source(k.script_path) + ":/kbuild/build.sh:ro", "-v", mount_source(k.output_dir) + ":/output"});
    add_args(c, {"-w", "/kbuild", kGuestImage, "sh", "/kbuild/build.sh"});
    return c;
}

CommandLine docker_remove_kbuild() {
    CommandLine c = docker();
    add_args(c, {"rm", kKbuildContainer});
    discard_stdout(c);
    redirect(c, Stderr::discard);
    return c;
}

CommandLine docker_copy_proc_script(const std::string& host_path) {
    CommandLine c = docker();
    // The guest path must match the one docker_exec_proc_script runs.
    add_args(c, {"cp", host_path, std::string(kLatticeContainer) + ":/tmp/lattice_proc.sh"});
    discard_stdout(c);
    redirect(c, Stderr::to_stdout);
    return c;
}

CommandLine docker_exec_proc_script() {
    CommandLine c = docker();
    add_args(c, {"exec", "-it", kLatticeContainer, "sh", "/tmp/lattice_proc.sh"});
    return c;
}

CommandLine docker_copy_script(const char* file, const char* guest_path) {
    CommandLine c = docker();
    // The caller passes the same guest_path to docker_exec_script afterwards.
    add_args(c, {"cp", file, std::string(kLatticeContainer) + ":" + guest_path});
    discard_stdout(c);
    redirect(c, Stderr::discard);
    return c;
}

CommandLine docker_exec_script(const char* guest_path) {
    CommandLine c = docker();
    add_args(c, {"exec", kLatticeContainer, "sh", guest_path});
    return c;
}

std::string mount_source(std::string path) { return platform::mount_path(std::move(path)); }

std::string mount_problem(std::initializer_list<std::string_view> paths) {
    for (const std::string_view path : paths) {
        const std::string_view rest = platform::path_after_drive(path);
        // The drive prefix is dropped first, so a path like C:\data passes while any later colon
        // fails.
        if (rest.find(':') != std::string_view::npos)
            return "Docker's -v cannot carry a ':' in a path: " + std::string(path);
        std::string why;
        // Paths are checked in order and the first failure is returned, so later paths go
        // unchecked.
        if (platform::check_link_owner(std::string(path).c_str(), &why) != 0)
            return "Will not mount " + std::string(path) + ": " + why;
    }
    return {};
}

}  // namespace substrate
