// The way out of the program: a signal that comes while a generated file is
// written (paused inside the writer by its test hook) leaves the old file
// and no temporary file; Ctrl-C only marks an interrupt, and the write
// completes. Each case runs in a child process, which the signal may end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

int g_paused_fd = -1;

// Tells the test the writer is paused, then waits for a signal.
void pause_in_writer() {
    const char c = 'p';
    if (::write(g_paused_fd, &c, 1) != 1) ::_exit(3);
    ::pause();
}

}  // namespace

TEST(WayOut, SignalWhileAFileIsWritten) {
    const struct {
        int sig;
        bool ends;  // the signal ends the process; else the write completes
    } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        char tmpl[] = "/tmp/kestrova-way-out-XXXXXX";
        const fs::path dir = ::mkdtemp(tmpl);
        const fs::path file = dir / "phi_random.bin";
        std::ofstream(file) << "OLD\n";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            g_paused_fd = fds[1];
            platform::interrupts_init();
            platform::set_replace_file_pause_hook(pause_in_writer);
            platform::WriteError error;
            const int32_t rc = platform::replace_file(file.c_str(), std::string(4096, 'N'), &error);
            ::_exit(rc == 0 && platform::interrupt_pending() ? 0 : 1);
        }
        ::close(fds[1]);
        char c1 = 0;
        ASSERT_EQ(::read(fds[0], &c1, 1), 1) << "the writer did not pause";
        ::close(fds[0]);
        ASSERT_EQ(::kill(pid, c.sig), 0);
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        if (c.ends) {
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.sig) << st;
            EXPECT_EQ(e2e::file_bytes(file), "OLD\n");
        } else {
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
            EXPECT_EQ(e2e::file_bytes(file), std::string(4096, 'N'));
        }
        int entries = 0;
        for (const auto& e : fs::directory_iterator(dir)) entries += e.path() != file;
        EXPECT_EQ(entries, 0) << "a temporary file was left behind";
        fs::remove_all(dir);
    }
}
