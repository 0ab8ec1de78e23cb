// The Win32 platform layer as a Windows program sees it: arguments through
// cmd.exe, exit codes, paths, the atomic file replacement, and the shapes of
// the Windows command lines.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "substrate/command_line.h"
#include "substrate/docker.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder holding a copy of the fake
// tool as args.exe, which appends "args [a] [b]..." to calls.log there.
struct Folder {
    fs::path dir;
    Folder() {
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        dir = fs::path(tmp) /
              ("kestrova-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()));
        fs::create_directories(dir);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string read(const char* name) const {
        std::ifstream f(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string utf8(const fs::path& p) const {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }
};

// What the program receives when `arg` is quoted into a command line that
// cmd.exe runs.
std::string received(const Folder& f, const std::string& arg) {
    const std::string exe = f.utf8(f.dir / "args.exe");
    const std::string log = f.utf8(f.dir / "calls.log");
    std::remove(log.c_str());
    platform::Pipe* p = platform::pipe_open(platform::quote_arg(exe) + " " + platform::quote_arg(arg));
    if (!p) return "(no pipe)";
    platform::pipe_read_all(p);
    platform::pipe_close(p);
    return f.read("calls.log");
}

}  // namespace

TEST(Win32QuoteArg, HostileTextIsOneArgumentThroughCmd) {
    Folder f;
    fs::copy_file(FAKE_TOOL_EXE, f.dir / "args.exe");
    const std::string cases[] = {
        "",
        " ",
        "a b",
        "\"",
        "\"\"",
        "\\",
        "a\\",
        "a\\\\\"b",
        "a&b",
        "a&&b",
        "a|b",
        "a||b",
        "a>b",
        "<x",
        "(x)",
        "^",
        "a^^b",
        "!x!",
        "100%",
        "%kestrova_unset%",
        "a\" & echo pwned & \"",
        "\"&whoami",
        "x)&(y",
        "\xc3\xa9t\xc3\xa9 \xe2\x80\x94 ok",
        "a\tb",
        "-n",
    };
    for (const std::string& c : cases) EXPECT_EQ(received(f, c), "args [" + c + "]\n") << c;
}

// A program named by its whole path, in a folder whose name holds a space
// and cmd.exe's special characters, with quoted arguments after it: through
// the pipe, the plain run and the timed run alike.
TEST(Win32ProgramPath, FolderWithSpacesAndSpecialCharacters) {
    Folder f;
    const fs::path dir = f.dir / "Kestrova 1.0 (a&b) ^x";
    fs::create_directories(dir);
    fs::copy_file(FAKE_TOOL_EXE, dir / "args.exe");
    const std::string exe = f.utf8(dir / "args.exe");
    const std::string log = f.utf8(dir / "calls.log");
    const char* const log_name = "Kestrova 1.0 (a&b) ^x/calls.log";
    EXPECT_EQ(platform::program_path(exe), "\"" + exe + "\"");
    EXPECT_EQ(platform::program_path("C:\\K\\morrowen.exe"), "C:\\K\\morrowen.exe");
    const std::string line =
        platform::program_path(exe) + " --seed " + platform::quote_arg("a \" & b") + " " + platform::quote_arg("x y");
    const std::string want = "args [--seed] [a \" & b] [x y]\n";
    std::remove(log.c_str());
    platform::Pipe* p = platform::pipe_open(line + " 2>&1");
    ASSERT_NE(p, nullptr);
    platform::pipe_read_all(p);
    EXPECT_EQ(platform::pipe_close(p), 0);
    EXPECT_EQ(f.read(log_name), want);
    std::remove(log.c_str());
    EXPECT_EQ(platform::run_command(line), 0);
    EXPECT_EQ(platform::run_timed(line, 10000).status, 0);
    EXPECT_EQ(f.read(log_name), want + want);
}

TEST(Win32ProgramPath, ExecutableDirectoryHoldsThisProgram) {
    std::string dir;
    ASSERT_EQ(platform::executable_directory(&dir), 0);
    EXPECT_TRUE(fs::exists(fs::u8path(dir) / "unit_tests.exe")) << dir;
    EXPECT_EQ(platform::parent_directory("C:\\a\\b"), "C:\\a");
}

TEST(Win32QuoteArg, PlainWordsStayAsTheyAre) {
    for (const char* w : {"abc123", "--seed", "a.b/c-d_e", "x=1,y:2", "C:\\Users\\q", "@home+"})
        EXPECT_EQ(platform::quote_arg(w), w);
    EXPECT_EQ(platform::quote_arg("a b"), "^\"a b^\"");
    EXPECT_EQ(platform::quote_arg("50%"), "^\"50%^\"");
    EXPECT_EQ(platform::quote_arg("%x%"), "^\"%^x%^\"");
}

TEST(Win32Platform, NamesAndPaths) {
    EXPECT_STREQ(platform::null_device(), "NUL");
    EXPECT_EQ(platform::local_program("morrowen.exe"), "morrowen.exe");
    EXPECT_EQ(platform::join_path("C:\\lattice", "x.sh"), "C:\\lattice\\x.sh");
    EXPECT_EQ(platform::join_path("C:\\", "x.sh"), "C:\\x.sh");  // a drive's root folder
    std::string dir, reason;
    ASSERT_EQ(platform::working_directory(&dir, &reason), 0) << reason;
    EXPECT_EQ(dir, fs::current_path().string());
}

TEST(Win32Platform, ChildExitCodeComesBack) {
    for (int code : {0, 1, 3, 255}) {
        platform::Pipe* p = platform::pipe_open("exit " + std::to_string(code));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(platform::pipe_read_all(p), "");
        EXPECT_EQ(platform::pipe_close(p), code);
        EXPECT_EQ(platform::run_command("exit " + std::to_string(code)), code);
    }
}

// A command with a time limit: its output and exit code through cmd.exe.
TEST(Win32Platform, TimedRunGivesOutputAndExitCode) {
    const platform::TimedRun r = platform::run_timed("echo hi& exit 3", 10000);
    EXPECT_EQ(r.out, "hi\r\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timed_out);
}

TEST(Win32Platform, ReplaceFileKeepsTheOldFileOnFailure) {
    Folder f;
    const std::string target = f.utf8(f.dir / "data.bin");
    platform::WriteError err;
    ASSERT_EQ(platform::replace_file(target.c_str(), "old", &err), 0);
    // Bytes stay bytes: no CR is added to an LF.
    ASSERT_EQ(platform::replace_file(target.c_str(), std::string("a\nb\0c", 5), &err), 0);
    EXPECT_EQ(f.read("data.bin"), std::string("a\nb\0c", 5));
    // A directory in the way, and a folder that does not exist.
    fs::create_directory(f.dir / "sub");
    const std::string dir_target = f.utf8(f.dir / "sub");
    EXPECT_EQ(platform::replace_file(dir_target.c_str(), "x", &err), -1);
    EXPECT_TRUE(err.opening);
    EXPECT_FALSE(err.reason.empty());
    const std::string missing = f.utf8(f.dir / "none" / "x.bin");
    err = {};
    EXPECT_EQ(platform::replace_file(missing.c_str(), "x", &err), -1);
    EXPECT_TRUE(err.opening);
    // Only the target is left: no temporary file.
    int files = 0;
    for (const auto& e : fs::directory_iterator(f.dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // A file of the user's named like a temporary one is never touched.
    std::ofstream(f.dir / "data.bin.tmp", std::ios::binary) << "mine";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(platform::replace_file(target.c_str(), "new", &err), 0) << err.reason;
    EXPECT_EQ(f.read("data.bin"), "new");
    EXPECT_EQ(f.read("data.bin.tmp"), "mine");
    files = 0;
    for (const auto& e : fs::directory_iterator(f.dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
    // A name outside ASCII reaches the file system unchanged.
    const std::string accented = f.utf8(f.dir) + "\\\xc3\xa9t\xc3\xa9.bin";
    ASSERT_EQ(platform::replace_file(accented.c_str(), "e", &err), 0);
    EXPECT_TRUE(fs::exists(f.dir / fs::path(u8"\u00e9t\u00e9.bin")));
    EXPECT_TRUE(platform::file_present(accented.c_str()));
}

// A device is written in place; a link named like the file is replaced by
// it, and the file it named stays as it was.
TEST(Win32Platform, ReplaceFileWritesDevicesAndReplacesLinks) {
    platform::WriteError err;
    EXPECT_EQ(platform::replace_file("NUL", "x", &err), 0) << err.reason;
    Folder f;
    std::ofstream(f.dir / "victim.txt", std::ios::binary) << "precious";
    const fs::path link = f.dir / "phi_random.bin";
    if (!::CreateSymbolicLinkW(link.c_str(), (f.dir / "victim.txt").c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !fs::is_symlink(link))
        GTEST_SKIP() << "symbolic links cannot be made here";
    ASSERT_EQ(platform::replace_file(f.utf8(link).c_str(), "new", &err), 0) << err.reason;
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(f.read("phi_random.bin"), "new");
    EXPECT_EQ(f.read("victim.txt"), "precious");
}

namespace {

// A file's access list (DACL) in the system's text form; empty when it
// cannot be read.
std::wstring access_list(const fs::path& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd) != ERROR_SUCCESS)
        return L"";
    LPWSTR text = nullptr;
    std::wstring s;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                               nullptr)) {
        s = text;
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return s;
}

}  // namespace

// A file planted in a shared folder with an access list of its own (here:
// everyone may do everything) passes none of it on: the new file has the
// folder's inherited permissions, as a file made there anew has.
TEST(Win32Platform, ReplacedFileTakesTheFoldersPermissions) {
    Folder f;
    platform::WriteError err;
    const fs::path fresh = f.dir / "lattice_init.sh";
    ASSERT_EQ(platform::replace_file(f.utf8(fresh).c_str(), "new", &err), 0) << err.reason;
    const std::wstring fresh_list = access_list(fresh);
    const fs::path planted = f.dir / "phi_random.bin";
    std::ofstream(planted, std::ios::binary) << "planted";
    PSECURITY_DESCRIPTOR open_to_all = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1,
                                                                       &open_to_all, nullptr));
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(open_to_all, &present, &dacl, &defaulted));
    const DWORD set = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(planted.c_str()), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, dacl, nullptr);
    ::LocalFree(open_to_all);
    // Windows keeps the list as set; Wine keeps it as the file's POSIX mode
    // and reads it back from that. Either way it now differs from a new file's.
    const std::wstring planted_list = access_list(planted);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_FALSE(fresh_list.empty());
    if (planted_list == fresh_list) GTEST_SKIP() << "this file system gives a file no access list of its own";

    ASSERT_EQ(platform::replace_file(f.utf8(planted).c_str(), "new", &err), 0) << err.reason;
    EXPECT_EQ(f.read("phi_random.bin"), "new");
    EXPECT_EQ(access_list(planted), fresh_list) << "the planted file's access list stayed";
}

TEST(Win32CommandLines, ShapesOfTheLine) {
    using namespace substrate;
    CommandLine stage = program("morrowen.exe", Where::current_directory);
    add_args(stage, {"--N", "8192"});
    add_gap(stage);
    redirect(stage, Stderr::to_stdout);
    EXPECT_EQ(stage.text, "morrowen.exe --N 8192  2>&1");
    CommandLine probe = program("docker");
    add_args(probe, {"inspect", "phi4096-lattice"});
    redirect(probe, Stderr::discard);
    EXPECT_EQ(probe.text, "docker inspect phi4096-lattice 2>NUL");
    CommandLine quiet = program("docker");
    add_arg(quiet, "info");
    discard_stdout(quiet);
    redirect(quiet, Stderr::to_stdout);
    EXPECT_EQ(quiet.text, "docker info >NUL 2>&1");
    // cmd.exe removes the carets: start "" "C:\Program Files\...\Docker Desktop.exe"
    EXPECT_EQ(docker_desktop_start().text, "start \"\" ^\"C:\\Program Files\\Docker\\Docker\\Docker Desktop.exe^\"");
}

namespace {

// A console whose calls are recorded: code pages 850 and 437, output mode 3.
struct FakeConsole {
    unsigned input_cp = 850, output_cp = 437;
    unsigned long mode = 3;
    bool has_mode = true;
};
FakeConsole g_console;

unsigned fake_input_cp() { return g_console.input_cp; }
unsigned fake_output_cp() { return g_console.output_cp; }
bool fake_set_input_cp(unsigned cp) { return g_console.input_cp = cp, true; }
bool fake_set_output_cp(unsigned cp) { return g_console.output_cp = cp, true; }
bool fake_output_mode(unsigned long* m) { return g_console.has_mode && (*m = g_console.mode, true); }
bool fake_set_output_mode(unsigned long m) { return g_console.mode = m, true; }
constexpr platform::ConsoleCalls kFakeConsole = {fake_input_cp,      fake_output_cp,   fake_set_input_cp,
                                                 fake_set_output_cp, fake_output_mode, fake_set_output_mode};

}  // namespace

// The console is UTF-8 with virtual-terminal processing while the program
// runs, and left as it was found: both code pages and the output mode.
TEST(Win32Console, RestoredAsFound) {
    const struct {
        const char* name;
        bool has_mode;  // false: output is not a console, there is no mode
    } cases[] = {{"a console", true}, {"redirected output", false}};
    for (const auto& c : cases) {
        g_console = FakeConsole{};
        g_console.has_mode = c.has_mode;
        platform::set_console_calls_hook(&kFakeConsole);
        platform::console_init();
        EXPECT_EQ(g_console.input_cp, 65001u) << c.name;
        EXPECT_EQ(g_console.output_cp, 65001u) << c.name;
        EXPECT_EQ(g_console.mode, c.has_mode ? 7u : 3u) << c.name;
        platform::console_restore();
        EXPECT_EQ(g_console.input_cp, 850u) << c.name;
        EXPECT_EQ(g_console.output_cp, 437u) << c.name;
        EXPECT_EQ(g_console.mode, 3u) << c.name;
        g_console.input_cp = 1252;
        platform::console_restore();  // once only: nothing saved is left
        EXPECT_EQ(g_console.input_cp, 1252u) << c.name;
        platform::set_console_calls_hook(nullptr);
    }
}
