// Runs the real kestrova binary in a scratch folder with piped input and
// builds the exact bytes it is expected to print.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// True when the suite runs against the Windows build: kestrova.exe under
// Wine, from the folder KESTROVA_WINDOWS_BIN names (the cross build's bin,
// with the fake tool fake_tool.exe beside it). The program's standard output
// is then checked for CR LF line ends and handed to the test with LF ones.
bool windows();

// A scratch folder: the current directory of the program under test, with a
// bin/ folder that is the whole PATH (so only fake tools are found).
struct Sandbox {
    std::string dir;
    // Further NAME=value entries of the program's environment (e.g. NO_COLOR=1).
    std::vector<std::string> env;
    Sandbox();
    ~Sandbox();
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // The folder, or a file in it, as the program names it: Z:\tmp\... under
    // Wine (the host's root is drive Z:).
    std::string shown(const std::string& name = "") const;
    // Writes an executable shell script. For the Windows build a program
    // (`name` with or without .exe) is the fake tool copied as <name>.exe,
    // which runs the script, <name>.sh, beside it.
    void script(const std::string& name, const std::string& body) const;
    void fake_docker(const std::string& state) const;  // answers the status probe with `state`
    // A fake program bin/<name> that appends its name and arguments (each as
    // " [arg]") as one line to calls.log, then runs `answers` (shell text;
    // $d is the sandbox folder). Only shell builtins and absolute paths work
    // there: PATH holds nothing but the fakes.
    void recording_fake(const std::string& name, const std::string& answers = "") const;
    // A recording docker whose `inspect` prints the file state (nothing when
    // it is absent).
    void recording_docker_with_state() const;
    std::string calls() const { return read("calls.log"); }
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
};

// A second user, made with useradd for one test and removed after it, to
// own what is planted in a shared folder. `skip` says why there is none
// (the Windows build, not root, no useradd, or useradd failed).
struct OtherUser {
    std::string name, skip;
    unsigned uid = 0, gid = 0;
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    // Gives `path` (a link itself, not what it names) to this user.
    void give(const std::string& path) const;
    // A wrapper for run_wrapped that starts the program as this user.
    std::vector<std::string> as_user() const;
};

struct Result {
    std::string out, err;
    int status = -1;
};

Result run(const Sandbox& box, const std::string& input, const std::vector<std::string>& args = {});
// The same, with kestrova started by the program `wrapper` names (its first
// element an absolute path), e.g. to run it as another user.
Result run_wrapped(const Sandbox& box, const std::string& input, const std::vector<std::string>& wrapper,
                   const std::vector<std::string>& args);

// The same with `program` (a host path) as the program under test: a copy
// of kestrova (kestrova.exe for the Windows build) placed elsewhere.
Result run_program(const Sandbox& box, const std::string& input, const std::string& program,
                   const std::vector<std::string>& wrapper, const std::vector<std::string>& args);
// The build's program under test: kestrova, or a copy of kestrova.exe that
// has no stage programs beside it.
std::string program_under_test();

// True when the process `pid` is gone (or a zombie that its new parent has
// not reaped yet) within `wait_ms`: a process killed a moment ago may still
// be on its way out when the machine is busy.
bool process_gone(const std::string& pid, int wait_ms = 3000);

// A host path as the program under test names it (Z:\\tmp\\... under Wine),
// and as a Docker -v source (under Wine the same with forward slashes).
std::string shown_path(const std::string& host_path);
std::string mounted_path(const std::string& host_path);
// A relative path written with slashes, with the system's separator.
std::string local_path(const std::string& relative);
// A program of the build under test (quillane.exe, morrowen.exe): the Linux
// build's, or the Windows build's.
std::string built_program(const std::string& name);

// How a command line names a program in the current directory: ./name, or
// the bare name on Windows.
std::string local_program(const std::string& name);
// The null device in command lines: /dev/null, or NUL on Windows.
std::string null_device();

// Expected output pieces.
std::string sgr(const char* params, const std::string& text);  // ESC[params m text ESC[0m
std::string cyan(const std::string& t);
std::string yellow(const std::string& t);
std::string green(const std::string& t);
std::string red(const std::string& t);
std::string white(const std::string& t);
std::string bold(const std::string& t);
std::string dim(const std::string& t);

std::string banner();
std::string menu(bool live = false);
std::string prompt();      // the menu prompt
std::string menu_pause();  // the pause hint and the end of line after it
std::string goodbye();
std::string box(const std::string& middle);

}  // namespace e2e

namespace e2e {

// Mask patterns: bytes stand for themselves, except a class after %:
//   %h  a lower-case hex digit     %d  a decimal digit
//   %.  a digit or a dot           %   (percent, space) a space
//   %[abc]  one of the bytes a, b, c    %%  a percent sign
// each optionally followed by {n}, {m,n}, + (one or more) or * (any number).
// Replaces every leftmost, non-overlapping match of `pattern` with `with`.
std::string mask(const std::string& text, const std::string& pattern, const std::string& with = "#");
// Every leftmost, non-overlapping match of `pattern`, in order.
std::vector<std::string> matches(const std::string& text, const std::string& pattern);

// Compares `actual` with the golden file tests/e2e/golden/<name>; with
// KESTROVA_WRITE_GOLDEN=1 in the environment it writes the file instead
// (review the diff before committing it).
void expect_golden(const std::string& name, const std::string& actual);
// The bytes of the golden file tests/e2e/golden/<name>.
std::string golden(const std::string& name);
// The same for a golden file given by its whole path.
void expect_golden_file(const std::string& path, const std::string& actual);
// A unit-test golden file: tests/unit/golden/<name>.
void expect_unit_golden(const std::string& name, const std::string& actual);
// The bytes of a unit-test golden file.
std::string unit_golden(const std::string& name);
// The bytes of any file; empty when it cannot be read.
std::string file_bytes(const std::string& path);

}  // namespace e2e
