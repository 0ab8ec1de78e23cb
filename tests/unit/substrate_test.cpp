// The command-line builder, the generated-file writer and the reading of
// the engines' answers: the container status, the WSL listing and wslpath.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "substrate/command_line.h"
#include "substrate/docker.h"
#include "substrate/generated_file.h"
#include "substrate/wsl.h"
#include "tests/support/harness.h"

using namespace substrate;

namespace {

std::string output_of(const CommandLine& c) {
    platform::Pipe* p = platform::pipe_open(c.text);
    std::string out;
    char buf[256];
    while (platform::pipe_read_line(p, buf, sizeof buf)) out += buf;
    platform::pipe_close(p);
    return out;
}

}  // namespace

TEST(CommandLine, ShapesOfTheLine) {
    const struct {
        const char* name;
        CommandLine (*build)();
        const char* want;
    } cases[] = {
        {"program on the path", [] { return program("docker"); }, "docker"},
        {"program here", [] { return program("morrowen.exe", Where::current_directory); }, "./morrowen.exe"},
        {"arguments and stderr discarded",
         [] {
             CommandLine c = program("docker");
             add_args(c, {"inspect", "phi4096-lattice"});
             redirect(c, Stderr::discard);
             return c;
         },
         "docker inspect phi4096-lattice 2>/dev/null"},
        {"a gap keeps two spaces before the redirection",
         [] {
             CommandLine c = program("morrowen.exe", Where::current_directory);
             add_args(c, {"--N", "8192", "--steps", "1024"});
             add_gap(c);
             redirect(c, Stderr::to_stdout);
             return c;
         },
         "./morrowen.exe --N 8192 --steps 1024  2>&1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.build().text, c.want) << c.name;
}

// Whatever an argument holds, the program receives it as one argument.
TEST(CommandLine, HostileArgumentsStayOneArgumentEach) {
    const std::string hostile[] = {"a b", "'", "\"", "$(id)", "`id`", "a;b", "a\nb", "|", "&&", "*", "", "-n"};
    for (const std::string& h : hostile) {
        CommandLine c = program("printf");
        add_args(c, {"[%s]", h, "end"});
        EXPECT_EQ(output_of(c), "[" + h + "][end]") << h;
    }
}

// Commands with a time limit: what they printed and how they ended, never
// longer than the limit, whatever holds the output open.
TEST(TimedRun, EndsByItselfOrAtTheLimit) {
    const struct {
        const char* name;
        const char* command;
        std::string out;
        int status;
        bool timed_out;
    } cases[] = {
        {"output and exit code", "printf 'a\\nb'; exit 3", "a\nb", 3, false},
        {"standard input is the null device", "read x; echo \"[$x]\" $?", "[] 1\n", 0, false},
        {"a signal", "kill -TERM $$", "", 128 + 15, false},
        {"output closed, still running", "exec >/dev/null; /bin/sleep 30", "", -1, true},
        {"the shell gone, a child holds the output", "echo x; /bin/sleep 30 &", "x\n", -1, true},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const platform::TimedRun r = platform::run_timed(c.command, 500);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.timed_out, c.timed_out) << c.name;
        EXPECT_LT(ms, 3000) << c.name;
    }
}

TEST(GeneratedFile, PiecesAreKeptExactly) {
    GeneratedFile f;
    put(f, "#!/bin/sh\n");
    put(f, "SLOT_%d=%.17g\n", 3, 0.5);
    put(f, "%s", "");
    put_bytes(f, std::string_view("\0\xff", 2));
    EXPECT_EQ(f.bytes, std::string("#!/bin/sh\nSLOT_3=0.5\n\0\xff", 23));
}

TEST(GeneratedFile, ReplacesTheOldFileOnlyWhenComplete) {
    const std::string dir = std::filesystem::temp_directory_path() / ("kestrova_gen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/lattice_state.env";
    GeneratedFile f;
    put(f, "LATTICE_N=4096\n");
    platform::WriteError error;
    ASSERT_EQ(write_generated(path.c_str(), f, &error), 0) << error.reason;
    EXPECT_EQ(e2e::file_bytes(path), "LATTICE_N=4096\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the usual mode, not mkstemp's private one";

    // A file in a folder that does not exist: the system's reason, nothing left behind.
    EXPECT_EQ(write_generated((dir + "/missing/x.sh").c_str(), f, &error), -1);
    EXPECT_TRUE(error.opening);
    EXPECT_EQ(error.reason, "No such file or directory");
    // A directory in the way cannot be opened for writing.
    std::filesystem::create_directory(dir + "/taken");
    EXPECT_EQ(write_generated((dir + "/taken").c_str(), f, &error), -1);
    EXPECT_TRUE(error.opening);
    EXPECT_EQ(error.reason, "Is a directory");
    const auto entries = std::distance(std::filesystem::directory_iterator(dir), {});
    EXPECT_EQ(entries, 2) << "only the written file and the directory: no temporary file left";

    // A device is written in place, and its write error is reported.
    EXPECT_EQ(write_generated("/dev/full", f, &error), -1);
    EXPECT_FALSE(error.opening);
    EXPECT_EQ(error.reason, "No space left on device");
    std::filesystem::remove_all(dir);
}

// A link named like the file is replaced by it, whatever it names: the
// file, folder or device behind it stays as it was.
TEST(GeneratedFile, LinksAreReplacedNotFollowed) {
    namespace fs = std::filesystem;
    const std::string dir = fs::temp_directory_path() / ("kestrova_link_" + std::to_string(::getpid()));
    fs::create_directories(dir + "/folder");
    std::ofstream(dir + "/victim") << "precious";
    ASSERT_EQ(::chmod((dir + "/victim").c_str(), 0600), 0);
    const std::string targets[] = {dir + "/victim", "victim", dir + "/folder", "/dev/null", dir + "/none/x"};
    GeneratedFile f;
    put(f, "LATTICE_N=4096\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const std::string& target : targets) {
        const std::string link = dir + "/lattice_state.env";
        fs::create_symlink(target, link);
        platform::WriteError error;
        ASSERT_EQ(write_generated(link.c_str(), f, &error), 0) << target << ": " << error.reason;
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << target;
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << target << ": a new file's mode, not the target's";
        EXPECT_EQ(e2e::file_bytes(link), f.bytes) << target;
        EXPECT_EQ(e2e::file_bytes(dir + "/victim"), "precious") << target;
        EXPECT_TRUE(fs::is_empty(dir + "/folder")) << target;
        ASSERT_EQ(::lstat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        fs::remove(link);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << target << ": no temporary file left";
    }
    fs::remove_all(dir);
}

// A device or a FIFO is written in place, and opening it never waits: a
// FIFO that nobody reads is an error at once, with the system's reason.
TEST(GeneratedFile, SpecialFilesAreWrittenInPlaceWithoutWaiting) {
    const std::string dir = std::filesystem::temp_directory_path() / ("kestrova_fifo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "/lattice_entropy.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    GeneratedFile f;
    put(f, "LATTICE_N=4096\n");
    platform::WriteError error;

    EXPECT_EQ(write_generated(fifo.c_str(), f, &error), -1) << "a FIFO without a reader";
    EXPECT_TRUE(error.opening);
    EXPECT_EQ(error.reason, "No such device or address");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    error = {};
    EXPECT_EQ(write_generated(fifo.c_str(), f, &error), 0) << error.reason;
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), static_cast<ssize_t>(f.bytes.size()));
    EXPECT_EQ(std::string(got), f.bytes);
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still the FIFO";

    EXPECT_EQ(write_generated("/dev/null", f, &error), 0) << error.reason;
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::filesystem::remove_all(dir);
}

// Docker's status words and running flag, with the line ends a Windows
// engine writes.
TEST(ContainerState, StatusLine) {
    const struct {
        const char* line;
        ContainerState want;
    } cases[] = {
        {"running\n", ContainerState::running},
        {"running\r\n", ContainerState::running},
        {"paused\n", ContainerState::paused},
        {"exited\n", ContainerState::stopped},
        {"created", ContainerState::stopped},
        {"restarting\n", ContainerState::stopped},
        {"", ContainerState::absent},
        {"\n", ContainerState::absent},
        {"\r\n", ContainerState::absent},
        {"not running\n", ContainerState::stopped},
        // The running flag the hardware screens ask for.
        {"true\n", ContainerState::running},
        {"false\r\n", ContainerState::stopped},
    };
    for (const auto& c : cases) EXPECT_EQ(container_state_of(c.line), c.want) << c.line;
}

// The line of `docker info`'s output that says the engine refused this user,
// as [8] shows it; a warning, or an engine that is just down, gives none.
TEST(EngineRefusal, FirstPermissionErrorLine) {
    const std::string linux_refusal =
        "permission denied while trying to connect to the Docker daemon socket at unix:///var/run/docker.sock: Get "
        "\"http://%2Fvar%2Frun%2Fdocker.sock/v1.50/info\": dial unix /var/run/docker.sock: connect: permission denied";
    const struct {
        std::string output, want;
    } cases[] = {
        {"Client:\n Version:    28.2.2\n\nServer:\n" + linux_refusal + "\n", linux_refusal},
        {"WARNING: Error loading config file: open /root/.docker/config.json: permission denied\r\n" + linux_refusal +
             "\r\n",
         linux_refusal},
        {"Server:\nERROR: Got permission denied while trying to connect to the Docker daemon socket\nerrors pretty "
         "printing info\n",
         "ERROR: Got permission denied while trying to connect to the Docker daemon socket"},
        {"error during connect: Get \"http://%2F%2F.%2Fpipe%2Fdocker_engine/v1.47/info\": open "
         "//./pipe/docker_engine: Access is denied.\r\n",
         "error during connect: Get \"http://%2F%2F.%2Fpipe%2Fdocker_engine/v1.47/info\": open "
         "//./pipe/docker_engine: Access is denied."},
        {"  permission denied while trying to connect\t\x1b[31mx  \n",
         "permission denied while trying to connect?"
         "?[31mx"},
        {"Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n", ""},
        {"WARNING: Error loading config file: open /root/.docker/config.json: permission denied\n", ""},
        {"error during connect: this error may indicate that the docker daemon is not running\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(engine_refusal(c.output), c.want) << c.output;
}

// wsl --list --quiet: UTF-16LE (with or without its byte-order mark) or
// UTF-8, CR LF or LF line ends, empty lines skipped.
TEST(WslListing, NamesInEitherEncoding) {
    const auto utf16le = [](std::u16string_view text) {
        std::string bytes;
        for (char16_t u : text) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
        return bytes;
    };
    using Names = std::vector<std::string>;
    const struct {
        std::string raw;
        Names want;
    } cases[] = {
        {utf16le(u"\uFEFFUbuntu\r\nAlpine\r\n"), {"Ubuntu", "Alpine"}},
        {utf16le(u"docker-desktop\r\n\r\nDebian\r\n"), {"docker-desktop", "Debian"}},
        {utf16le(u"\u00C9t\u00E9\r\n\U0001F600\r\n"), {"\xC3\x89t\xC3\xA9", "\xF0\x9F\x98\x80"}},
        // An unpaired surrogate becomes U+FFFD; an odd last byte is dropped.
        {utf16le(u"A") + std::string("\x00\xD8", 2) + "B", {"A\xEF\xBF\xBD"}},
        {"\xEF\xBB\xBFUbuntu\nAlpine\r\n\n", {"Ubuntu", "Alpine"}},
        {"Ubuntu", {"Ubuntu"}},
        {"", {}},
        {utf16le(u"\r\n"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(wsl_listing_names(c.raw), c.want) << c.raw;
}

// wslpath -u's answer: the first line without its line end, at most 511
// bytes, up to a NUL.
TEST(WslPathAnswer, FirstLineOnly) {
    const struct {
        std::string output, want;
    } cases[] = {
        {"/mnt/c/Users/a/init.sh\n", "/mnt/c/Users/a/init.sh"},
        {"/mnt/c/x\r\n", "/mnt/c/x"},
        {"/mnt/c/x\r\r\nsecond line\n", "/mnt/c/x"},
        {std::string("/mnt/c/a\0b\n", 11), "/mnt/c/a"},
        {std::string(600, 'p') + "\n", std::string(511, 'p')},
        {"\n/mnt/c/x\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(wsl_path_answer(c.output), c.want) << c.output;
}
