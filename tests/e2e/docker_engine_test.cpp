// The Alpine OS Shell against a real Docker engine: a private dockerd (no
// network, vfs storage, its own socket under the build folder) and a local
// image tagged alpine built from busybox-static, since nothing may be
// pulled. Through a pseudo-terminal: seed the lattice, run [8], look at what
// the boot script did inside the guest, detach, see the live label,
// re-attach, stop the container and let [8] replace it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

pid_t g_daemon = -1;

class DockerEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::getuid() != 0 || ::access("/usr/sbin/dockerd", X_OK) != 0) return;  // the test fails below
        sh("kill $(cat " + kDir + "/d.pid 2>/dev/null) 2>/dev/null; sleep 1");
        fs::remove_all(kDir);
        fs::create_directories(kDir);
        g_daemon = ::fork();
        if (g_daemon == 0) {
            const std::string log = kDir + "/dockerd.log";
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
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
        std::error_code ec;
        fs::remove_all(kDir, ec);
    }
};

}  // namespace

TEST_F(DockerEngine, GuestBootsFromTheLatticeDetachesAndIsReattached) {
    // This machine kind runs a Docker engine: not having one is a failure.
    ASSERT_EQ(::getuid(), 0u) << "the private Docker engine needs root";
    ASSERT_EQ(sh("docker info >/dev/null 2>&1"), 0) << "the private dockerd did not start; see " << kDir << "/dockerd.log";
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
    t.type("hostname; id quorvane; ls /lattice/slots | wc -l; cat /lattice/slots/0; cat /etc/motd; "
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

    // [8] again re-attaches to the same container.
    t.type("8\r");
    ASSERT_TRUE(t.expect("[live] Container phi4096-lattice is running."));
    ASSERT_TRUE(t.expect("Attaching as quorvane..."));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    t.type("id -un; echo END-TWO; exit\r");
    ASSERT_TRUE(t.expect("\nquorvane\r\n")) << t.seen.substr(from);
    ASSERT_TRUE(t.expect(pause));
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
