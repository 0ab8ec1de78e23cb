#include "substrate/docker.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/sh_quote.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace substrate {

namespace {

// First line of a probe's output, at most size - 1 bytes; empty when the
// pipe cannot be opened or yields nothing.
std::string probe_first_line(const CommandLine& command, int size) {
    std::string line(static_cast<size_t>(size), '\0');
    platform::Pipe* p = platform::pipe_open(command.text);
    if (!p) return {};
    if (!platform::pipe_read_line(p, line.data(), size)) line[0] = '\0';
    platform::pipe_close(p);
    return line.c_str();
}

CommandLine docker() { return program("docker"); }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string formatted(const char* fmt, long long v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string seed_text(uint64_t seed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, seed);
    return buf;
}

}  // namespace

// The exit status of `docker info` says it. ("&& echo YES" would say the same
// through a shell, but some cmd.exe implementations, Wine's among them, run
// the second command after a failed first one.)
bool docker_daemon_up() {
    CommandLine info = docker();
    add_arg(info, "info");
    discard_stdout(info);
    redirect(info, Stderr::to_stdout);
    platform::Pipe* p = platform::pipe_open(info.text);
    if (!p) return false;
    platform::pipe_read_all(p);
    return platform::pipe_close(p) == 0;
}

std::string lattice_container_status() {
    CommandLine c = docker();
    add_args(c, {"inspect", "--format={{.State.Status}}", kLatticeContainer});
    redirect(c, Stderr::discard);
    return probe_first_line(c, 32);
}

bool lattice_container_running() { return lattice_container_status().find("running") != std::string::npos; }

bool docker_desktop_installed() { return platform::file_present(platform::docker_desktop_program()); }

CommandLine docker_desktop_start() {
#if defined(_WIN32)
    CommandLine c = program("start");
    c.text += " \"\"";  // the window title: empty
    add_arg(c, platform::docker_desktop_program());
    return c;
#else
    // Docker Desktop for Linux runs as a user service.
    CommandLine c = program("systemctl");
    add_args(c, {"--user", "start", "docker-desktop"});
    return c;
#endif
}

std::vector<std::string> wsl_listing_names(std::string_view raw) {
    // wsl.exe writes UTF-16LE; a NUL byte cannot occur in UTF-8 text.
    std::string text;
    if (raw.find('\0') != std::string_view::npos) {
        std::u16string units;
        for (size_t i = 0; i + 1 < raw.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                                  static_cast<unsigned char>(raw[i + 1]) << 8));
        if (!units.empty() && units[0] == u'\uFEFF') units.erase(0, 1);
        std::u16string clean;
        for (char16_t u : units)
            if (u != 0) clean.push_back(u);
        text.resize(clean.size() * 3 + 1);
        const int n = platform::utf16_to_utf8(clean.c_str(), text.data(), static_cast<int>(text.size()));
        text.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    } else {
        text = raw;
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    }
    std::vector<std::string> names;
    std::string line;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n') {
            if (!line.empty()) names.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    return names;
}

std::vector<std::string> wsl_distributions() {
    CommandLine c = program("wsl");
    add_args(c, {"--list", "--quiet"});
    redirect(c, Stderr::discard);
    platform::Pipe* p = platform::pipe_open(c.text);
    if (!p) return {};
    const std::string raw = platform::pipe_read_all(p);
    platform::pipe_close(p);
    return wsl_listing_names(raw);
}

WslChoice choose_wsl_distribution(const std::vector<std::string>& names) {
    WslChoice first{"", ""};
    for (const std::string& name : names) {
        const std::string l = lower(name);
        if (l.find("docker-desktop") != std::string::npos) continue;
        if (l.find("alpine") != std::string::npos) return {name, " (Alpine)"};
        if (first.name.empty()) first.name = name;
    }
    return first;
}

std::string wsl_path(const std::string& distribution, const std::string& host_path) {
    CommandLine c = program("wsl");
    add_args(c, {"--distribution", distribution, "--", "wslpath", "-u", base::sh_single_quote(host_path)});
    std::string line = probe_first_line(c, 512);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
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
    add_args(c, {"run", "-it", "--name", kLatticeContainer, "--cap-add", "SYS_ADMIN", "--cap-add", "NET_ADMIN"});
    add_args(c, {"-e", formatted("LATTICE_N=%lld", g.n), "-e", formatted("LATTICE_STEPS=%lld", g.steps), "-e",
                 "LATTICE_SEED=" + seed_text(g.seed), "-e", formatted("LATTICE_INSTALLED=%lld", g.installed)});
    add_args(c, {"-v", forward_slashes(g.init_path) + ":/lattice/init.sh:ro", "-v",
                 forward_slashes(g.entropy_path) + ":/lattice/entropy.bin:ro", "-v",
                 forward_slashes(g.state_path) + ":/lattice/state.env:ro"});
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

CommandLine wsl_run_full(const std::string& distribution, const GuestLaunch& g, const std::string& entropy_path,
                         const std::string& script_path) {
    CommandLine c = program("wsl");
    add_args(c, {"--distribution", distribution, "--", "env", formatted("LATTICE_N=%lld", g.n),
                 formatted("LATTICE_STEPS=%lld", g.steps), "LATTICE_SEED=" + seed_text(g.seed),
                 formatted("LATTICE_INSTALLED=%lld", g.installed),
                 "LATTICE_ENT=" + base::sh_single_quote(entropy_path), "sh", base::sh_single_quote(script_path)});
    return c;
}

CommandLine wsl_run_env_only(const std::string& distribution, const GuestLaunch& g) {
    char exports[160];
    std::snprintf(exports, sizeof exports,
                  "export LATTICE_N=%d LATTICE_STEPS=%d LATTICE_SEED=%s LATTICE_INSTALLED=%d; echo ", g.n, g.steps,
                  seed_text(g.seed).c_str(), g.installed);
    const std::string script = exports +
                               base::sh_single_quote("=== Quorvane Lattice-Powered OS (" + distribution + ") ===") +
                               "; echo Seed: $LATTICE_SEED; sh";
    CommandLine c = program("wsl");
    add_args(c, {"--distribution", distribution, "--", "sh", "-c", script});
    return c;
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
    add_args(c, {"run", "-it", "--name", kKbuildContainer, "--privileged"});
    add_args(c, {"-e", "LATTICE_SEED=" + seed_text(k.seed), "-e", formatted("LATTICE_N=%lld", k.n), "-e",
                 formatted("LATTICE_STEPS=%lld", k.steps)});
    add_args(c, {"-v", forward_slashes(k.script_path) + ":/kbuild/build.sh:ro", "-v",
                 forward_slashes(k.output_dir) + ":/output"});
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

bool lattice_container_running_probe() {
    CommandLine c = docker();
    add_args(c, {"inspect", "--format={{.State.Running}}", kLatticeContainer});
    redirect(c, Stderr::discard);
    return probe_first_line(c, 32).find("true") != std::string::npos;
}

CommandLine docker_copy_script(const char* file, const char* guest_path) {
    CommandLine c = docker();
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

std::string forward_slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace substrate
