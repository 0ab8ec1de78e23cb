// The Alpine OS Shell [8] with fake docker and wsl programs first on PATH:
// each records its arguments (one [bracketed] word each) and answers the
// probes from files the test writes. Every branch of the runtime choice,
// the WSL listings, and a hostile current directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// docker: `info` succeeds when the file daemon_up exists; `inspect` prints
// the file state; `exec ... id quorvane` fails when the file no_quorvane
// exists; the user's shell (`exec ... su`) ends with status 1, as one whose
// last command failed does.
void fake_docker(const Sandbox& box) {
    box.recording_fake("docker",
                       "case \"$1\" in\n"
                       "  info) [ -f \"$d/daemon_up\" ] || exit 1 ;;\n"
                       "  inspect) /bin/cat \"$d/state\" 2>/dev/null ;;\n"
                       "  exec) [ \"$3\" = id ] && [ -f \"$d/no_quorvane\" ] && exit 1\n"
                       "        [ \"$4\" = su ] && exit 1 ;;\n"
                       "esac");
}

// wsl: --list prints the file listing as it is; wslpath answers the path (read
// as the distribution's shell would read it) as a path under /mnt when it
// holds the text of the file wslpath_ok.
void fake_wsl(const Sandbox& box) {
    box.recording_fake("wsl",
                       // Z:\\tmp\\x -> /mnt/z/tmp/x (Windows build); /tmp/x -> /mnt/c/tmp/x
                       "to_wsl() { case $1 in\n"
                       "  ?:*) printf '/mnt/%s%s' \"$(printf %s \"${1%%:*}\" | /usr/bin/tr A-Z a-z)\" "
                       "\"$(printf %s \"${1#?:}\" | /usr/bin/tr '\\\\' /)\" ;;\n"
                       "  *) printf '/mnt/c%s' \"$1\" ;; esac; }\n"
                       "if [ \"$1\" = --list ]; then /bin/cat \"$d/listing\" 2>/dev/null; exit 0; fi\n"
                       "if [ \"$4\" = wslpath ] && [ -f \"$d/wslpath_ok\" ]; then eval \"p=$6\"; case $p in\n"
                       "  *\"$(/bin/cat \"$d/wslpath_ok\")\"*) printf '%s\\r\\n' \"$(to_wsl \"$p\")\" ;; esac; fi");
}

void touch(const Sandbox& box, const std::string& name, const std::string& text = "") {
    std::ofstream(box.path(name), std::ios::binary) << text;
}

// The module's output up to the runtime status, for the start-up lattice
// (4096 zero slots, not seeded) with the files in `dir`.
std::string head(const Sandbox& dir) {
    const auto value = [](const std::string& label, const std::string& v) { return label + green(v) + "\n"; };
    return box("|  Alpine OS Shell  --  Quorvane Lattice-Powered OS           |") + "  " +
           yellow("[warn] Lattice not yet seeded.") + "\n         " + yellow("Run Alpine Install [6] first.") +
           "\n         " + yellow("Proceeding with current (blank) lattice state.") + "\n\n" + "  " +
           bold("Lattice-derived OS configuration:") + "\n" + value("    Hostname  : ", "phi4096-00000000") +
           value("    APK mirror: ", "dl-cdn.alpinelinux.org") + value("    Packages  : ", " curl bash") +
           value("    Timezone  : ", "Etc/GMT+11") + value("    Nice      : ", "-20") +
           value("    User      : ", "quorvane  uid=1000") + value("    umask     : ", "0002") +
           value("    ulimit -n : ", "1024") + value("    HISTSIZE  : ", "500") + value("    TMOUT     : ", "300s") +
           "    " + bold("-- kernel sysctl (slots 23-30) --") + "\n" + value("    swappiness: ", "0") +
           value("    pid_max   : ", "32768") + value("    dirty_ratio: ", "5") + value("    somaxconn : ", "128") +
           value("    sched_gran: ", "100000ns") + value("    aslr      : ", "0") +
           value("    tcp_rmem  : ", "4096/4096/16777216") + value("    tcp_wmem  : ", "4096/4096/16777216") +
           value("    Entropy   : ", "4096 slots \u00d7 8 bytes = 32768 bytes") +
           value("    Seed      : ", "0xfc3ed6b03ab19179") + "\n" + "  " +
           dim("lattice_state.env    -> " + dir.shown("lattice_state.env")) + "\n  " +
           dim("lattice_entropy.bin  -> 32768 bytes raw slot data") + "\n  " +
           dim("lattice_init.sh      -> full OS boot script") + "\n\n";
}

std::string runtime(const std::string& docker, const std::string& wsl) {
    return "  Docker     : " + docker + "\n  WSL        : " + wsl + "\n\n";
}

const std::string kDockerUp = green("running");
const std::string kNoDocker = yellow("not found");
const std::string kNoWsl = yellow("no distros found");

std::string launch_lines() {
    return "  " + cyan("Launching Docker Alpine (full lattice substrate)...") + "\n  " +
           yellow("Container name: phi4096-lattice") + "\n  " +
           yellow("Second shell:   docker exec -it phi4096-lattice bash") + "\n  " +
           dim("Detach without stopping: Ctrl-P Ctrl-Q") + "\n\n";
}

// `dir`: the current folder as a -v source names it.
std::string run_line(const std::string& dir) {
    return "docker [run] [-it] [--name] [phi4096-lattice] [--cap-add] [SYS_ADMIN] [--cap-add] [NET_ADMIN] [-e] "
           "[LATTICE_N=4096] [-e] [LATTICE_STEPS=0] [-e] [LATTICE_SEED=0xfc3ed6b03ab19179] [-e] [LATTICE_INSTALLED=0] "
           "[-v] [" +
           dir + "/lattice_init.sh:/lattice/init.sh:ro] [-v] [" + dir +
           "/lattice_entropy.bin:/lattice/entropy.bin:ro] [-v] [" + dir +
           "/lattice_state.env:/lattice/state.env:ro] [-w] [/lattice] [alpine] [sh] [/lattice/init.sh]\n";
}

// A file of the sandbox as the fake wslpath converts it.
std::string in_wsl(const Sandbox& box, const std::string& name) {
    return (windows() ? "/mnt/z" : "/mnt/c") + box.path(name);
}

const std::string kProbes = "docker [info]\n";
const std::string kStatus = "docker [inspect] [--format={{.State.Status}}] [phi4096-lattice]\n";
const std::string kList = "wsl [--list] [--quiet]\n";

}  // namespace

TEST(AlpineOsShell, NoRuntimeWritesTheFilesAndSaysWhatToDo) {
    Sandbox box;
    const Result r = run(box, "", {"8"});
    EXPECT_EQ(r.out,
              banner() + head(box) + runtime(kNoDocker, kNoWsl) + "  " + red("No Linux runtime available.") +
                  "\n\n  Options:\n    1. Start Docker Desktop, then re-run [8]\n    2. wsl --install -d Alpine\n"
                  "    3. wsl --install -d Ubuntu\n\n  " +
                  yellow("Generated files:") + "\n    " + box.shown("lattice_state.env") + "\n    " +
                  box.shown("lattice_entropy.bin") + "\n    " + box.shown("lattice_init.sh") +
                  "\n  Source in any shell:  . lattice_state.env\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("lattice_init.sh"), unit_golden("guest_zero_init.sh"));
    EXPECT_EQ(box.read("lattice_state.env"), unit_golden("guest_zero_state.env"));
    EXPECT_EQ(box.read("lattice_entropy.bin"), std::string(32768, '\0'));
}

TEST(AlpineOsShell, DockerBranchesByContainerState) {
    const struct {
        const char* name;
        const char* state;  // nullptr: no answer
        std::string calls, tail;
    } cases[] = {
        {"absent: a new container", nullptr, "", ""},
        {"exited: removed by force, then a new one", "exited\n", "docker [rm] [-f] [phi4096-lattice]\n", ""},
    };
    for (const auto& c : cases) {
        Sandbox box;
        fake_docker(box);
        fake_wsl(box);
        touch(box, "daemon_up");
        if (c.state) touch(box, "state", c.state);
        const Result r = run(box, "", {"8"});
        EXPECT_EQ(r.out, banner() + head(box) + runtime(kDockerUp, kNoWsl) + launch_lines()) << c.name;
        EXPECT_EQ(box.read("calls.log"), kProbes + kList + kStatus + c.calls + run_line(mounted_path(box.dir)) +
                                             "docker [rm] [phi4096-lattice]\n")
            << c.name;
    }
}

// A running container is re-entered as quorvane, or with bash when it has
// no such user; one shell only, whatever status the user's session ends
// with. A paused one is unpaused first. Nothing is removed and no new
// container is run.
TEST(AlpineOsShell, RunningContainerIsReattached) {
    const std::string user_probe = "docker [exec] [phi4096-lattice] [id] [quorvane]\n";
    const std::string as_user = "docker [exec] [-it] [phi4096-lattice] [su] [-] [quorvane]\n";
    const struct {
        const char* name;
        const char* state;
        bool user;
        std::string calls;
    } cases[] = {
        {"running", "running\n", true, user_probe + as_user},
        {"running, no quorvane", "running\n", false, user_probe + "docker [exec] [-it] [phi4096-lattice] [bash]\n"},
        {"paused", "paused\n", true, "docker [unpause] [phi4096-lattice]\n" + user_probe + as_user},
    };
    for (const auto& c : cases) {
        Sandbox box;
        fake_docker(box);
        touch(box, "daemon_up");
        touch(box, "state", c.state);
        if (!c.user) touch(box, "no_quorvane");
        const Result r = run(box, "", {"8"});
        EXPECT_EQ(r.out, banner() + head(box) + runtime(kDockerUp, kNoWsl) + "  " +
                             green("[live] Container phi4096-lattice is running.") + "\n  " +
                             yellow("Attaching as quorvane...") + "\n  " +
                             dim("(Detach: Ctrl-P Ctrl-Q   |   New shell: docker exec -it phi4096-lattice bash)") +
                             "\n\n")
            << c.name;
        EXPECT_EQ(box.read("calls.log"), kProbes + kStatus + c.calls) << c.name;
    }
}

// docker is there but the engine refuses this user (no access to its
// socket): [8] says so, with the engine's first error line cut to the width
// of the box lines, rather than "not found". An engine that is just down is
// still "not found"; a warning about the client's config file is not the
// engine's refusal.
TEST(AlpineOsShell, RefusedEngineGivesItsReason) {
    const std::string config_warning =
        "WARNING: Error loading config file: open /root/.docker/config.json: permission denied";
    const std::string refused =
        "permission denied while trying to connect to the Docker daemon socket at "
        "unix:///var/run/docker.sock: Get \"http://%2Fvar%2Frun%2Fdocker.sock/v1.24/info\": "
        "dial unix /var/run/docker.sock: connect: permission denied";
    const struct {
        const char* name;
        std::string out, errors;  // what `docker info` writes before it exits with 1
        std::string status;       // the Docker status lines
    } cases[] = {
        {"the engine's permission error, as docker 28 prints it", "Server:\nERROR: " + refused,
         "errors pretty printing info",
         yellow("installed (permission denied)") + "\n  " +
             dim("ERROR: permission denied while trying to connect to the Docker")},
        {"the same on standard error, after a warning", "Server:", config_warning + "\n" + refused,
         yellow("installed (permission denied)") + "\n  " +
             dim("permission denied while trying to connect to the Docker daemon")},
        {"an older engine's, shorter than the box", "", "Got permission denied while trying to connect to the socket",
         yellow("installed (permission denied)") + "\n  " +
             dim("Got permission denied while trying to connect to the socket")},
        {"an engine that is down",
         "Server:", "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?",
         kNoDocker},
        {"only the config warning", "", config_warning, kNoDocker},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.recording_fake("docker", "[ \"$1\" = info ] && { echo 'Client:'; echo '" + c.out + "'; echo '" + c.errors +
                                         "' >&2; exit 1; }");
        const Result r = run(box, "", {"8"});
        EXPECT_EQ(r.out,
                  banner() + head(box) + runtime(c.status, kNoWsl) + "  " + red("No Linux runtime available.") +
                      "\n\n  Options:\n    1. Start Docker Desktop, then re-run [8]\n    2. wsl --install -d Alpine\n"
                      "    3. wsl --install -d Ubuntu\n\n  " +
                      yellow("Generated files:") + "\n    " + box.shown("lattice_state.env") + "\n    " +
                      box.shown("lattice_entropy.bin") + "\n    " + box.shown("lattice_init.sh") +
                      "\n  Source in any shell:  . lattice_state.env\n")
            << c.name;
        EXPECT_EQ(box.calls(), kProbes) << c.name << ": one question to the engine, nothing started";
    }
}

// The listing decides the distribution: docker-desktop names are skipped, the
// first name holding "alpine" in any case wins, else the first other name.
TEST(AlpineOsShell, WslDistributionChoice) {
    const std::string utf16 = std::string("\xff\xfeU\0b\0u\0n\0t\0u\0\r\0\n\0A\0l\0p\0i\0n\0e\0\r\0\n\0", 32);
    const struct {
        const char* name;
        std::string listing, shown, distro;
    } cases[] = {
        {"docker-desktop only", "docker-desktop\r\ndocker-desktop-data\r\n", "", ""},
        {"Ubuntu then Alpine", "Ubuntu\r\nAlpine\r\n", "Alpine (Alpine)", "Alpine"},
        {"Ubuntu only", "Ubuntu\n", "Ubuntu", "Ubuntu"},
        {"upper case", "docker-desktop\r\n\r\nALPINE-3.19\r\n", "ALPINE-3.19 (Alpine)", "ALPINE-3.19"},
        {"UTF-16LE as wsl.exe writes it", utf16, "Alpine (Alpine)", "Alpine"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        fake_wsl(box);
        touch(box, "listing", c.listing);
        touch(box, "wslpath_ok");
        const Result r = run(box, "", {"8"});
        if (c.distro.empty()) {
            EXPECT_NE(r.out.find(runtime(kNoDocker, kNoWsl) + "  " + red("No Linux runtime available.")),
                      std::string::npos)
                << c.name;
            continue;
        }
        EXPECT_EQ(r.out, banner() + head(box) + runtime(kNoDocker, green(c.shown)) + "  " +
                             cyan("Launching WSL " + c.distro + " (full lattice substrate)...") + "\n\n")
            << c.name;
        const std::string d = "[--distribution] [" + c.distro + "] [--]";
        EXPECT_EQ(box.read("calls.log"),
                  kList + "wsl " + d + " [wslpath] [-u] ['" + box.shown("lattice_init.sh") + "']\n" + "wsl " + d +
                      " [wslpath] [-u] ['" + box.shown("lattice_entropy.bin") + "']\n" + "wsl " + d +
                      " [env] [LATTICE_N=4096] [LATTICE_STEPS=0] [LATTICE_SEED=0xfc3ed6b03ab19179] "
                      "[LATTICE_INSTALLED=0] [LATTICE_ENT='" +
                      in_wsl(box, "lattice_entropy.bin") + "'] [sh] ['" + in_wsl(box, "lattice_init.sh") + "']\n")
            << c.name;
    }
}

// No converted script path: the environment-only launch, even though the
// entropy path converts.
TEST(AlpineOsShell, WslWithoutPathConversionRunsTheEnvironmentOnly) {
    Sandbox box;
    fake_wsl(box);
    touch(box, "listing", "it's Alpine\n");
    touch(box, "wslpath_ok", "entropy");
    const Result r = run(box, "", {"8"});
    EXPECT_EQ(r.out, banner() + head(box) + runtime(kNoDocker, green("it's Alpine (Alpine)")) + "  " +
                         yellow("Launching WSL it's Alpine (env-only fallback)...") + "\n\n");
    const std::string d = "[--distribution] [it's Alpine] [--]";
    EXPECT_EQ(box.read("calls.log"),
              kList + "wsl " + d + " [wslpath] [-u] ['" + box.shown("lattice_init.sh") + "']\n" + "wsl " + d +
                  " [wslpath] [-u] ['" + box.shown("lattice_entropy.bin") + "']\n" + "wsl " + d +
                  " [sh] [-c] [export LATTICE_N=4096 LATTICE_STEPS=0 LATTICE_SEED=0xfc3ed6b03ab19179 "
                  "LATTICE_INSTALLED=0; echo '=== Quorvane Lattice-Powered OS (it'\\''s Alpine) ==='; echo Seed: "
                  "$LATTICE_SEED; sh]\n");
}

// A current directory that a shell would split or run: each path still
// reaches docker as exactly one argument (on Linux a backslash in it as it
// is: it is no separator there).
TEST(AlpineOsShell, HostileCurrentDirectoryStaysOneArgument) {
    Sandbox box;
    fake_docker(box);
    touch(box, "daemon_up");
    // A Windows folder name cannot hold a quote or a line end: there the
    // characters cmd.exe treats specially.
    const std::string hostile = box.dir + (windows() ? "/a b'c&d^e(f)!g!;h,i=j %NOT_SET%&echo pwned"
                                                     : "/a b'c\"d$(touch pwned)`touch pwned2`;e\nf\\g");
    std::filesystem::create_directory(hostile);
    const Result r = run_wrapped(box, "", {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", hostile}, {"8"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.read("calls.log"),
              kProbes + kStatus + run_line(mounted_path(hostile)) + "docker [rm] [phi4096-lattice]\n");
    EXPECT_FALSE(box.exists("pwned"));
    EXPECT_FALSE(box.exists(hostile + "/pwned"));
    EXPECT_TRUE(std::filesystem::exists(hostile + "/lattice_init.sh"));
}

// -v splits at ':', so a folder with one in its name cannot be mounted: [8]
// and [9] say so and start nothing (a running guest is still re-attached:
// that needs no mount). Windows names cannot hold a ':'.
TEST(AlpineOsShell, ColonInTheFolderStartsNothing) {
    if (windows()) GTEST_SKIP() << "a Windows folder name cannot hold a ':'";
    const struct {
        const char* key;
        const char* input;
        const char* file;  // the first path -v would get
        std::string calls;
    } cases[] = {
        {"8", "", "lattice_init.sh", kProbes + kStatus},
        {"9", "y\n", "lattice_kbuild.sh", ""},
    };
    for (const auto& c : cases) {
        Sandbox box;
        fake_docker(box);
        box.recording_fake("mkdir", "/bin/mkdir \"$@\"");
        touch(box, "daemon_up");
        touch(box, "state", "exited\n");
        const std::string dir = box.dir + "/a:b\\c";
        std::filesystem::create_directory(dir);
        const Result r =
            run_wrapped(box, c.input, {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir}, {c.key});
        EXPECT_EQ(r.status, 0) << c.key;
        const std::string error =
            "  " + red("[ERR] Docker's -v cannot carry a ':' in a path: " + dir + "/" + c.file) + "\n\n";
        ASSERT_GE(r.out.size(), error.size()) << c.key;
        EXPECT_EQ(r.out.substr(r.out.size() - error.size()), error) << c.key << "\n" << r.out;
        EXPECT_EQ(box.calls(), c.calls) << c.key << ": nothing removed, made or run";
    }
}

// Seeded first in the Lattice Shell: the live line and the values of the
// standard seeding (the sandbox folder masked).
TEST(AlpineOsShell, SeededLatticeFromTheMenu) {
    Sandbox box;
    std::string out = run(box, "7\nseed\nexit\n\n8\n\nq\n").out;
    const std::string dir = box.shown();
    for (size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "<dir>");
    if (windows())
        for (size_t at; (at = out.find("<dir>\\")) != std::string::npos;) out.replace(at, 6, "<dir>/");
    const size_t from = out.find(e2e::box("|  Alpine OS Shell  --  Quorvane Lattice-Powered OS           |"));
    ASSERT_NE(from, std::string::npos);
    // The menu after the screen is the one every test expects (menu.txt).
    const size_t at = out.find(menu(), from);
    ASSERT_NE(at, std::string::npos);
    out.replace(at, menu().size(), "<menu>\n");
    expect_golden("alpine_os_shell_seeded.txt", out.substr(from));
}
