// The Alpine OS Shell against a real Docker engine: a private dockerd (no
// network, vfs storage, its own socket under the build folder) and a local
// image tagged alpine built from busybox-static, since nothing may be
// pulled. Through a pseudo-terminal: seed the lattice, run [8], look at what
// the boot script did inside the guest, detach, see the live label,
// re-attach (to a paused guest, which is unpaused), leave with an error
// status (one shell only), stop the container and let [8] replace it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/harness.h"
#include "tests/support/pty.h"

namespace fs = std::filesystem;
using e2e::Pty;

namespace {

const std::string kDir = DOCKER_TEST_DIR;  // short: a socket path has a length limit
const std::string kSocket = kDir + "/d.sock";
const std::string kHost = "unix://" + kSocket;
const std::string kPath = "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin";

// Runs a shell command against the private engine; its exit status.
int sh(const std::string& command) {
    const std::string full = "export DOCKER_HOST=" + kHost + " HOME=" + kDir + " PATH=" + kPath + "; " + command;
    const int st = std::system(full.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The output of a shell command against the private engine.
std::string out_of(const std::string& command) {
    const std::string full = "export DOCKER_HOST=" + kHost + " HOME=" + kDir + " PATH=" + kPath + "; " + command;
    FILE* p = ::popen(full.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++n;
    return n;
}

pid_t g_daemon = -1;

class DockerEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::getuid() != 0 || ::access("/usr/sbin/dockerd", X_OK) != 0) return;  // the test fails below
        // What an interrupted earlier run may have left: its daemon, its mounts.
        sh("kill $(cat " + kDir + "/d.pid 2>/dev/null) 2>/dev/null; sleep 1; umount -R " + kDir +
           "/data 2>/dev/null; true");
        fs::remove_all(kDir);
        fs::create_directories(kDir);
        g_daemon = ::fork();
        if (g_daemon == 0) {
            const std::string log = kDir + "/dockerd.log";
            // No daemon without its log: a failed start is then read from it.
            if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) ::_exit(125);
            ::setsid();
            const std::string data = "--data-root=" + kDir + "/data", exec = "--exec-root=" + kDir + "/exec",
                              pid = "--pidfile=" + kDir + "/d.pid", host = "-H" + kHost;
            ::execl("/usr/sbin/dockerd", "dockerd", "--bridge=none", "--iptables=false", "--ip6tables=false",
                    "--storage-driver=vfs", data.c_str(), exec.c_str(), pid.c_str(), host.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 60 && sh("docker info >/dev/null 2>&1") != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The image: a busybox root shaped like Alpine's, imported as alpine.
        fs::create_directories(kDir + "/rootfs");
        sh(std::string(ALPINE_ROOTFS_SCRIPT) + " " + kDir + "/rootfs >/dev/null && tar -C " + kDir +
           "/rootfs -c . | docker import - alpine >/dev/null");
    }
    static void TearDownTestSuite() {
        if (g_daemon > 0) {
            ::kill(g_daemon, SIGTERM);
            int st = 0;
            ::waitpid(g_daemon, &st, 0);
        }
        sh("umount -R " + kDir + "/data 2>/dev/null; true");
        std::error_code ec;
        fs::remove_all(kDir, ec);
    }
};

}  // namespace

TEST_F(DockerEngine, GuestBootsFromTheLatticeDetachesAndIsReattached) {
    // This machine kind runs a Docker engine: not having one is a failure.
    ASSERT_EQ(::getuid(), 0u) << "the private Docker engine needs root";
    ASSERT_EQ(sh("docker info >/dev/null 2>&1"), 0)
        << "the private dockerd did not start; see " << kDir << "/dockerd.log";
    ASSERT_EQ(sh("docker image inspect alpine >/dev/null 2>&1"), 0) << "the local alpine image was not built";
    const std::string work = kDir + "/work";
    fs::create_directories(work);

    Pty t;
    start_on_pty(t, work, {KESTROVA_BIN}, {"PATH=" + kPath, "DOCKER_HOST=" + kHost, "HOME=" + kDir, "TERM=xterm"});
    const std::string pause = "[Enter to return to menu]";
    // Seed the lattice the standard way in the Lattice Shell.
    ASSERT_TRUE(t.expect("> "));
    t.type("7\r");
    ASSERT_TRUE(t.expect("lattice> "));
    t.type("seed\r");
    ASSERT_TRUE(t.expect("lattice> "));
    t.type("exit\r");
    ASSERT_TRUE(t.expect(pause));
    t.type("\r");

    // [8]: a new container boots from the generated script.
    ASSERT_TRUE(t.expect("> "));
    t.type("8\r");
    ASSERT_TRUE(t.expect("Launching Docker Alpine (full lattice substrate)..."));
    ASSERT_TRUE(t.expect("[lattice] OS fully initialised -- resonance substrate active")) << t.seen;
    t.type(
        "hostname; id quorvane; ls /lattice/slots | wc -l; cat /lattice/slots/0; cat /etc/motd; "
        "grep SEED /etc/profile.d/lattice.sh; cat /run/lattice/state; echo END-ONE\r");
    const size_t from = t.mark;
    ASSERT_TRUE(t.expect("\nEND-ONE")) << t.seen.substr(from);
    const std::string guest = t.seen.substr(from, t.mark - from);
    std::ofstream(kDir + "/../docker_guest_transcript.txt", std::ios::binary) << guest;
    EXPECT_NE(guest.find("\nphi4096-2aa611ae\r\n"), std::string::npos) << guest;
    EXPECT_NE(guest.find("uid=6561(quorvane) gid=6561(quorvane)"), std::string::npos) << guest;
    EXPECT_NE(guest.find("\n256\r\n"), std::string::npos) << guest;
    EXPECT_NE(guest.find("\n0.6180339887498950\r\n"), std::string::npos) << guest;
    EXPECT_NE(guest.find("| host : phi4096-2aa611ae"), std::string::npos) << guest;
    EXPECT_NE(guest.find("| seed : 0xd5a7f1cf644721bd"), std::string::npos) << guest;
    EXPECT_NE(guest.find("export LATTICE_SEED=0xd5a7f1cf644721bd"), std::string::npos) << guest;
    EXPECT_NE(guest.find("\nLATTICE_SEED=0xd5a7f1cf644721bd\r\n"), std::string::npos) << guest;
    EXPECT_NE(guest.find("\nLATTICE_HOST=phi4096-2aa611ae\r\n"), std::string::npos) << guest;

    // Detach: the container keeps running and the menu says so.
    t.type("\x10\x11");
    ASSERT_TRUE(t.expect(pause)) << t.seen.substr(from);
    EXPECT_EQ(sh("docker inspect --format={{.State.Status}} phi4096-lattice | grep -q running"), 0);
    t.type("\r");
    ASSERT_TRUE(t.expect("[live: phi4096-lattice]"));
    ASSERT_TRUE(t.expect("> "));

    // [A] twice, answering y: the script goes into the running container.
    for (int run = 0; run < 2; ++run) {
        t.type("A\r");
        ASSERT_TRUE(t.expect("Apply to phi4096-lattice container? [y/N] "));
        t.type("y\r");
        ASSERT_TRUE(t.expect("Lattice-native process environment applied.")) << t.seen.substr(from);
        ASSERT_TRUE(t.expect(pause));
        t.type("\r");
        ASSERT_TRUE(t.expect("> "));
    }
    const std::string exec = "docker exec phi4096-lattice ";
    EXPECT_NE(out_of(exec + "cat /usr/local/bin/sched_run").find("exec chrt -b 0 \"$@\"\n"), std::string::npos);
    const std::string sched_profile = out_of(exec + "cat /etc/profile.d/lattice_sched.sh");
    EXPECT_NE(sched_profile.find("export SCHED_POLICY=SCHED_BATCH\n"), std::string::npos) << sched_profile;
    EXPECT_EQ(count(sched_profile, "alias lscpu='lattice-lscpu'\n"), 1u) << sched_profile;
    EXPECT_EQ(count(sched_profile, "alias cpu='lattice-lscpu'\n"), 1u) << sched_profile;
    const std::string regs = out_of(exec + "cat /run/lattice/cpu_regs");
    EXPECT_NE(regs.find("IA32_PMC0=0xf1cf644721bd  # lattice seed\n"), std::string::npos) << regs;
    EXPECT_NE(regs.find("IA32_PMC1=0xc6ef372fe951  # lattice[0]=0.6180339887\n"), std::string::npos) << regs;
    const std::string lscpu = out_of(exec + "lattice-lscpu");
    EXPECT_NE(lscpu.find("|  seed : 0xd5a7f1cf644721bd"), std::string::npos) << lscpu;
    EXPECT_NE(lscpu.find("PMC registers (lattice-native):"), std::string::npos) << lscpu;
    std::ofstream(kDir + "/../docker_guest_transcript.txt", std::ios::app | std::ios::binary)
        << "\n--- lattice_sched.sh\n"
        << sched_profile << "--- cpu_regs\n"
        << regs << "--- lattice-lscpu\n"
        << lscpu;

    // [C] re-seeds and pushes its crystal script into the running guest.
    t.type("C\r");
    ASSERT_TRUE(t.expect("Apply crystal init to container? [y/N] ")) << t.seen.substr(from);
    t.type("y\r");
    ASSERT_TRUE(t.expect("Crystal pipeline complete:")) << t.seen.substr(from);
    ASSERT_TRUE(t.expect(pause));
    t.type("\r");
    ASSERT_TRUE(t.expect("> "));
    std::ifstream script_file(work + "/lattice_crystal.sh");
    std::string script_vars, l;  // the script's first five variable lines
    for (int found = 0; found < 5 && std::getline(script_file, l);)
        if (l.rfind("CRYSTAL_", 0) == 0 || l.rfind("TSC_HZ=", 0) == 0 || l.rfind("STATIC_", 0) == 0) {
            script_vars += l + "\n";
            ++found;
        }
    const std::string crystal_state = out_of(exec + "cat /run/lattice/crystal_state");
    EXPECT_EQ(crystal_state, script_vars) << "the five values of the state file are the script's";
    const std::string seed_tool = out_of(exec + "crystal_seed");
    EXPECT_EQ(seed_tool, "---\n" + script_vars) << seed_tool;
    std::ofstream(kDir + "/../docker_guest_transcript.txt", std::ios::app | std::ios::binary)
        << "--- crystal_state\n"
        << crystal_state << "--- crystal_seed\n"
        << seed_tool;

    // [8] again re-attaches to the same container, paused from outside: it
    // is unpaused, not replaced.
    const std::string id = out_of("docker inspect --format={{.Id}} phi4096-lattice");
    ASSERT_EQ(sh("docker pause phi4096-lattice >/dev/null"), 0);
    t.type("8\r");
    ASSERT_TRUE(t.expect("[live] Container phi4096-lattice is running."));
    ASSERT_TRUE(t.expect("Attaching as quorvane..."));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Leaving with a failed status ends the visit: no second shell as root.
    t.type("id -un; echo END-TWO; exit 3\r");
    ASSERT_TRUE(t.expect("\nquorvane\r\n")) << t.seen.substr(from);
    ASSERT_TRUE(t.expect(pause));
    EXPECT_EQ(out_of("docker inspect --format={{.Id}} phi4096-lattice"), id);
    EXPECT_EQ(sh("docker inspect --format={{.State.Status}} phi4096-lattice | grep -q running"), 0);
    t.type("\r");
    ASSERT_TRUE(t.expect("> "));

    // A container stopped from outside is removed and a new one is run.
    ASSERT_EQ(sh("docker kill phi4096-lattice >/dev/null"), 0);
    t.type("8\r");
    ASSERT_TRUE(t.expect("Launching Docker Alpine (full lattice substrate)..."));
    ASSERT_TRUE(t.expect("[lattice] OS fully initialised -- resonance substrate active"));
    t.type("hostname; echo END-THREE; exit\r");
    ASSERT_TRUE(t.expect("\nEND-THREE"));
    ASSERT_TRUE(t.expect(pause));
    // Leaving the login shell ends the container, which the module removes.
    EXPECT_EQ(sh("test -z \"$(docker ps -aq)\""), 0) << "the stopped container was removed";
    t.type("\r");
    ASSERT_TRUE(t.expect("> "));
    t.type("q\r");
    ASSERT_TRUE(t.expect("Goodbye."));
    int st = 0;
    ASSERT_EQ(::waitpid(t.pid, &st, 0), t.pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ::close(t.master);
}

// [9] against the engine (which refuses --privileged here, so only Docker's
// refusal and the failure it makes show), then its script in the local image with
// stub tools first on PATH: make succeeding, then failing with status 2. Last,
// a shared folder where another user has made lattice_kbuild a link: the
// engine follows such a -v source as root, so [9] refuses it and starts no
// container.
TEST_F(DockerEngine, KernelBuildScriptRunsWithStubTools) {
    ASSERT_EQ(sh("docker image inspect alpine >/dev/null 2>&1"), 0) << "the private engine or its image is missing";
    const std::string work = kDir + "/kbuild";
    fs::create_directories(work);
    Pty t;
    start_on_pty(t, work, {KESTROVA_BIN, "9"}, {"PATH=" + kPath, "DOCKER_HOST=" + kHost, "HOME=" + kDir, "TERM=xterm"});
    ASSERT_TRUE(t.expect("Start lattice-native kernel build? [y/N] "));
    t.type("yes\r");
    const size_t from = t.mark;
    // The engine's refusal is the container's failure, reported as such.
    ASSERT_TRUE(t.expect("Output in: " + work + "/lattice_kbuild")) << t.seen;
    const std::string module = t.seen.substr(from);
    if (module.find("Error response from daemon") != std::string::npos) {
        EXPECT_NE(module.find("[ERR]\x1b[0m Build container failed (exit status 125)."), std::string::npos) << module;
        EXPECT_EQ(module.find("Build container exited."), std::string::npos) << module;
    }
    std::ofstream(kDir + "/../docker_kbuild_module.txt", std::ios::binary) << module;
    int st = 0;
    ::waitpid(t.pid, &st, 0);
    ::close(t.master);
    ASSERT_TRUE(fs::exists(work + "/lattice_kbuild.sh"));

    const std::string stubs = kDir + "/stubs";
    fs::create_directories(stubs);
    const auto stub = [&](const std::string& name, const std::string& body) {
        std::ofstream(stubs + "/" + name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(stubs + "/" + name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
    };
    stub("apk", "exit 0");
    // Debian's busybox-static runs its own applets ahead of PATH, so wget and
    // tar are stubbed as shell functions, read before the script. The source
    // tree gets a scripts/config that records its arguments in .config.
    std::ofstream(stubs + "/functions.sh")
        << "wget() { for a; do u=$a; done; : > \"${u##*/}\"; }\n"
           "tar() { mkdir -p linux-6.6/scripts && printf '#!/bin/sh\\necho \"$*\" >> .config\\n' > "
           "linux-6.6/scripts/config && chmod +x linux-6.6/scripts/config; }\n";
    stub("make",
         "case $1 in defconfig) : > .config ;; olddefconfig) ;; *) echo 'CC kernel/lattice.o'\n"
         "  [ \"$MAKE_RC\" = 0 ] && mkdir -p arch/x86/boot && echo bzImage > arch/x86/boot/bzImage; exit $MAKE_RC ;; "
         "esac");

    for (const int rc : {0, 2}) {
        const std::string out = work + "/out" + std::to_string(rc);
        fs::create_directories(out);
        const std::string log = out_of(
            "docker run --rm -v " + work + "/lattice_kbuild.sh:/kbuild/build.sh:ro -v " + out + ":/output -v " + stubs +
            ":/stubs:ro -e PATH=/stubs:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin -e MAKE_RC=" +
            std::to_string(rc) + " -w /kbuild alpine sh -c '. /stubs/functions.sh; . /kbuild/build.sh' 2>&1");
        std::ofstream(kDir + "/../docker_kbuild_rc" + std::to_string(rc) + ".txt", std::ios::binary) << log;
        EXPECT_NE(log.find("| Lattice-Native Kernel Config             |"), std::string::npos) << log;
        EXPECT_NE(log.find("| HZ   : 100   preempt: PREEMPT_NONE  NR_CPUS: 8    |"), std::string::npos) << log;
        EXPECT_EQ(e2e::file_bytes(out + "/lattice-kernel.config"),
                  "--set-val CONFIG_HZ 100\n--enable CONFIG_HZ_100\n--enable CONFIG_PREEMPT_NONE\n"
                  "--disable CONFIG_PREEMPT_VOLUNTARY\n--disable CONFIG_PREEMPT\n"
                  "--set-str CONFIG_TRANSPARENT_HUGEPAGE_MADVISE always\n--set-str CONFIG_DEFAULT_TCP_CONG cubic\n"
                  "--disable CONFIG_RANDOMIZE_BASE\n--disable CONFIG_SECURITY_APPARMOR\n--disable CONFIG_BTRFS_FS\n"
                  "--disable CONFIG_FTRACE\n--set-str CONFIG_CPU_FREQ_DEFAULT_GOV_performance y\n"
                  "--set-val CONFIG_NR_CPUS 8\n")
            << "the start-up lattice's overrides, in order";
        EXPECT_TRUE(fs::exists(out + "/kernel_build.log"));
        if (rc == 0) {
            EXPECT_NE(log.find("[kbuild] === BUILD COMPLETE ==="), std::string::npos) << log;
            EXPECT_TRUE(fs::exists(out + "/vmlinuz"));
        } else {
            EXPECT_NE(log.find("[kbuild] === BUILD FAILED (rc=2) ==="), std::string::npos) << log;
            EXPECT_FALSE(fs::exists(out + "/vmlinuz"));
        }
    }

    const e2e::OtherUser other;
    if (!other.skip.empty()) GTEST_SKIP() << other.skip;
    const std::string shared = kDir + "/shared", victim = kDir + "/victim", link = shared + "/lattice_kbuild";
    fs::create_directories(shared);
    fs::create_directories(victim);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_symlink(victim, link);
    other.give(link);
    // The fault: a container writing /output/vmlinuz writes through the link.
    ASSERT_EQ(sh("docker run --rm -v " + link + ":/output alpine sh -c 'echo x > /output/vmlinuz'"), 0);
    EXPECT_TRUE(fs::exists(victim + "/vmlinuz")) << "the engine follows a link given as a -v source";
    fs::remove(victim + "/vmlinuz");
    Pty p;
    start_on_pty(p, shared, {KESTROVA_BIN, "9"},
                 {"PATH=" + kPath, "DOCKER_HOST=" + kHost, "HOME=" + kDir, "TERM=xterm"});
    ASSERT_TRUE(p.expect("Start lattice-native kernel build? [y/N] "));
    p.type("y\r");
    EXPECT_TRUE(
        p.expect("[ERR] Will not mount " + link + ": it is a link that belongs to another user (" + other.name + ")"))
        << p.seen;
    ::waitpid(p.pid, &st, 0);
    ::close(p.master);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(out_of("docker ps -aq"), "") << "no build container was made";
    EXPECT_TRUE(fs::is_empty(victim));
    EXPECT_FALSE(fs::exists(shared + "/lattice_kbuild.sh"));
}
