// The screens that write files or hand them to Docker, where the folder or
// a file cannot be had: each says why, and no container step runs on
// missing, stale or uncopied files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/harness.h"

using namespace e2e;

namespace {

// docker: `inspect` answers that the guest runs; `cp` and `run` exit with the status
// in the files cp_status and run_status when they are there.
void running_guest(const Sandbox& box) {
    box.recording_fake("docker",
                       "case \"$1\" in\n"
                       "  inspect) case \"$2\" in *Running*) echo true ;; *) echo running ;; esac ;;\n"
                       "  cp) [ -f \"$d/cp_status\" ] && exit $(/bin/cat \"$d/cp_status\") ;;\n"
                       "  run) [ -f \"$d/run_status\" ] && exit $(/bin/cat \"$d/run_status\") ;;\n"
                       "esac");
    box.recording_fake("mkdir", "/bin/mkdir \"$@\"");
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Docker calls that start, copy or run something (probes aside).
bool acted(const std::string& calls) {
    return has(calls, "[run]") || has(calls, "[cp]") || has(calls, "[exec]") || has(calls, "[rm]");
}

struct Screen {
    const char* key;
    const char* answer;
};

// Every screen that writes or mounts files, answering yes where it asks.
constexpr Screen kWriters[] = {{"8", ""}, {"9", "y\n"}, {"A", "y\n"}, {"C", "y\n"}, {"D", "y\n"}, {"E", "y\n"}};

}  // namespace

// The current directory removed while the program runs: no file lands
// anywhere and nothing starts.
TEST(FileEdges, DeletedCurrentDirectoryWritesAndStartsNothing) {
    if (windows()) GTEST_SKIP() << "Windows keeps a process's current folder from being removed";
    const std::string message = red("[ERR]") + " Cannot read the current directory: No such file or directory\n";
    for (const Screen& s : kWriters) {
        Sandbox box;
        running_guest(box);
        const std::string gone = box.path("gone");
        std::filesystem::create_directory(gone);
        const Result r = run_wrapped(
            box, s.answer, {"/bin/sh", "-c", "cd \"$1\" && /bin/rmdir \"$1\" && shift && exec \"$@\"", "sh", gone},
            {s.key});
        EXPECT_TRUE(has(r.out, message)) << s.key << "\n" << r.out;
        EXPECT_FALSE(acted(box.calls())) << s.key << "\n" << box.calls();
        EXPECT_FALSE(has(box.calls(), "mkdir")) << s.key;
        EXPECT_EQ(r.status, 0) << s.key;
    }
}

// A generated file that cannot be written (a FIFO nobody reads) is reported
// with the system's reason, and no container step that needs it runs.
TEST(FileEdges, UnwritableFileIsReportedAndNotUsed) {
    if (windows()) GTEST_SKIP() << "no FIFOs on Windows";
    const struct {
        Screen screen;
        const char* file;
    } cases[] = {
        {{"8", ""}, "lattice_entropy.bin"},   {{"9", "y\n"}, "lattice_kbuild.sh"},  {{"A", "y\n"}, "lattice_proc.sh"},
        {{"C", "y\n"}, "lattice_crystal.sh"}, {{"D", "y\n"}, "lattice_quantum.sh"}, {{"E", "y\n"}, "phi_random.bin"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        running_guest(box);
        ASSERT_EQ(::mkfifo(box.path(c.file).c_str(), 0600), 0);
        const Result r = run(box, c.screen.answer, {c.screen.key});
        if (has(r.out, "[skip] AVX2 not available") || has(r.out, "[skip] FMA3 not available")) continue;
        EXPECT_TRUE(has(r.out, red("[ERR]") + " Could not open " + c.file + " for write: No such device or address\n"))
            << c.screen.key << "\n"
            << r.out;
        // [8] still re-attaches the running guest: that mounts nothing.
        const std::string calls = box.calls();
        EXPECT_FALSE(has(calls, "[run]") || has(calls, "[cp]") || has(calls, "[rm]")) << c.screen.key << "\n" << calls;
        if (std::string(c.screen.key) != "8") {
            EXPECT_FALSE(has(calls, "[exec]")) << c.screen.key << "\n" << calls;
        }
        EXPECT_FALSE(has(r.out, "environment applied.") || has(r.out, "Build container exited") ||
                     has(r.out, "[OK]  phi_random"))
            << c.screen.key;
    }
}

// [9]: an output folder that cannot be made, and a build container that
// fails, are reported; neither shows the green success line.
TEST(FileEdges, KernelBuildReportsItsFailures) {
    if (windows()) GTEST_SKIP() << "the fake mkdir and exit statuses are checked on Linux";
    {
        Sandbox box;
        running_guest(box);
        std::ofstream(box.path("lattice_kbuild")) << "a file where the folder goes";
        const Result r = run(box, "y\n", {"9"});
        EXPECT_TRUE(
            has(r.out, red("[ERR]") + " Could not make " + box.path("lattice_kbuild") + ": Not a directory\n\n"))
            << r.out;
        EXPECT_FALSE(has(box.calls(), "docker")) << box.calls();
        EXPECT_FALSE(box.exists("lattice_kbuild.sh"));
    }
    {
        Sandbox box;
        running_guest(box);
        std::ofstream(box.path("run_status")) << "125";
        const Result r = run(box, "y\n", {"9"});
        EXPECT_TRUE(has(r.out, "\n\n  " + red("[ERR]") + " Build container failed (exit status 125). Output in: " +
                                   box.path("lattice_kbuild") + "\n\n"))
            << r.out;
        EXPECT_FALSE(has(r.out, "Build container exited")) << r.out;
        EXPECT_TRUE(has(box.calls(), "docker [rm] [phi4096-kbuild]\n")) << "the container is still removed";
    }
}

// A copy into the guest that fails runs nothing there: no older script left
// in the guest is run, and [A] does not say it applied anything.
TEST(FileEdges, FailedCopyRunsNothingInTheGuest) {
    const struct {
        Screen screen;
        const char* file;
    } cases[] = {
        {{"A", "y\n"}, "lattice_proc.sh"}, {{"C", "y\n"}, "lattice_crystal.sh"}, {{"D", "y\n"}, "lattice_quantum.sh"}};
    for (const auto& c : cases) {
        Sandbox box;
        running_guest(box);
        std::ofstream(box.path("cp_status")) << "1";
        const Result r = run(box, c.screen.answer, {c.screen.key});
        if (has(r.out, "[skip] AVX2 not available") || has(r.out, "[skip] FMA3 not available")) continue;
        EXPECT_TRUE(has(
            r.out, red("[ERR]") + " Copying " + c.file + " into phi4096-lattice failed (status 1); nothing was run.\n"))
            << c.screen.key << "\n"
            << r.out;
        EXPECT_TRUE(has(box.calls(), "[cp]")) << c.screen.key;
        EXPECT_FALSE(has(box.calls(), "[exec]")) << c.screen.key << "\n" << box.calls();
        EXPECT_FALSE(has(r.out, "environment applied.")) << c.screen.key;
    }
}
