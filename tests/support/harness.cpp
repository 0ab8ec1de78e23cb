#include "tests/support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {
const char* windows_bin() {
    const char* w = std::getenv("KESTROVA_WINDOWS_BIN");
    return w && *w ? w : nullptr;
}
const char* const kWine = "/usr/lib/wine/wine64";

std::string windows_form(std::string p) {
    for (char& c : p)
        if (c == '/') c = '\\';
    return "Z:" + p;
}

// Writes a whole file through a descriptor that is closed on exec: tests
// start programs from several threads, and a child forked while this file is
// open for writing must not inherit it (a script that some process still
// holds open for writing cannot be executed: ETXTBSY).
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("open " + path);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("write " + path);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// CR LF -> LF; a lone LF is a fault of the Windows build's text output.
std::string lf_lines(const std::string& out) {
    std::string s;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
        if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r'))
            ADD_FAILURE() << "a line end without CR at byte " << i << " of the output";
        s += out[i];
    }
    return s;
}
}  // namespace

bool windows() { return windows_bin() != nullptr; }

namespace {
// kestrova.exe alone in a folder of its own: the cross build's bin holds the
// stage programs beside it, which a Windows copy finds and would use. Each
// test process makes sure of the copy; a new one is renamed into place whole.
std::string lone_windows_program() {
    const std::string src = std::string(windows_bin()) + "/kestrova.exe";
    const std::string dir = std::string(windows_bin()) + "/../alone";
    const std::string dst = dir + "/kestrova.exe";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::exists(dst, ec) && fs::file_size(dst, ec) == fs::file_size(src, ec) &&
        fs::last_write_time(dst, ec) >= fs::last_write_time(src, ec))
        return dst;
    const std::string tmp = dst + "." + std::to_string(::getpid());
    fs::copy_file(src, tmp, fs::copy_options::overwrite_existing);
    fs::rename(tmp, dst);
    return dst;
}
}  // namespace

std::string program_under_test() {
    static const std::string program = windows() ? lone_windows_program() : std::string(KESTROVA_BIN);
    return program;
}

std::string local_program(const std::string& name) { return windows() ? name : "./" + name; }
std::string null_device() { return windows() ? "NUL" : "/dev/null"; }

std::string shown_path(const std::string& host_path) { return windows() ? windows_form(host_path) : host_path; }

std::string mounted_path(const std::string& host_path) {
    if (!windows()) return host_path;  // a backslash is part of a POSIX name
    std::string p = shown_path(host_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string local_path(const std::string& relative) {
    std::string p = relative;
    if (windows())
        for (char& c : p)
            if (c == '/') c = '\\';
    return p;
}

std::string built_program(const std::string& name) {
    if (windows()) return std::string(windows_bin()) + "/" + name;
    return name == "quillane.exe" ? QUILLANE_BIN : MORROWEN_BIN;
}

std::string Sandbox::shown(const std::string& name) const { return shown_path(name.empty() ? dir : path(name)); }

Sandbox::Sandbox() {
    char tmpl[] = "/tmp/kestrova-e2e-XXXXXX";
    dir = ::mkdtemp(tmpl);
    fs::create_directory(dir + "/bin");
}

Sandbox::~Sandbox() {
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void Sandbox::script(const std::string& name, const std::string& body) const {
    std::string p = path(name);
    if (windows()) {
        if (ends_with(p, ".exe")) p.resize(p.size() - 4);
        std::ifstream tool(std::string(windows_bin()) + "/fake_tool.exe", std::ios::binary);
        std::stringstream bytes;
        bytes << tool.rdbuf();
        write_file(p + ".exe", bytes.str(), 0755);
        p += ".sh";
    }
    write_file(p, "#!/bin/sh\n" + body + "\n", 0755);
}

void Sandbox::fake_docker(const std::string& state) const {
    script("bin/docker",
           "[ \"$1 $2 $3\" = 'inspect --format={{.State.Status}} phi4096-lattice' ] || exit 9\n"
           "echo '" +
               state + "'");
}

void Sandbox::recording_fake(const std::string& name, const std::string& answers) const {
    if (windows()) {  // the fake tool records its arguments itself
        script("bin/" + name, "d=${0%/bin/*}\n" + answers + "\nexit 0");
        return;
    }
    script("bin/" + name,
           "d=${0%/bin/*}\n"
           "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'; } >> "
           "\"$d/calls.log\"\n" +
               answers + "\nexit 0");
}

void Sandbox::recording_docker_with_state() const {
    recording_fake("docker", "[ \"$1\" = inspect ] && /bin/cat \"$d/state\" 2>/dev/null");
}

std::string Sandbox::read(const std::string& name) const { return file_bytes(path(name)); }

bool Sandbox::exists(const std::string& name) const { return fs::exists(path(name)); }

bool process_gone(const std::string& pid, int wait_ms) {
    for (int waited = 0;; waited += 20) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        const size_t paren = text.rfind(')');
        if (paren != std::string::npos && text.compare(paren, 4, ") Z ") == 0) return true;
        if (waited >= wait_ms) return false;
        ::usleep(20000);
    }
}

OtherUser::OtherUser() {
    if (windows()) {
        skip = "a second POSIX user: the rules of a shared folder are checked on Linux";
        return;
    }
    if (::geteuid() != 0) {
        skip = "making a second user with useradd needs root";
        return;
    }
    if (::access("/usr/sbin/useradd", X_OK) != 0) {
        skip = "no /usr/sbin/useradd to make a second user with";
        return;
    }
    // One name per test process; another process may hold the user database's
    // lock for a moment, so a failed useradd is tried again.
    name = "kst" + std::to_string(::getpid());
    const std::string add = "/usr/sbin/useradd -M -N -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 50 && std::system(add.c_str()) != 0; ++attempt) ::usleep(200000);
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) {
        skip = "useradd could not make the user " + name;
        name.clear();
        return;
    }
    uid = pw->pw_uid;
    gid = pw->pw_gid;
}

OtherUser::~OtherUser() {
    if (name.empty()) return;
    const std::string del = "/usr/sbin/userdel " + name + " >/dev/null 2>&1";
    for (int attempt = 0; attempt < 50 && std::system(del.c_str()) != 0; ++attempt) ::usleep(200000);
}

void OtherUser::give(const std::string& path) const {
    if (::lchown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << "could not give " << path << " to " << name;
}

std::vector<std::string> OtherUser::as_user() const {
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups",
            "--"};
}

namespace {
// Everything the child writes, until its output ends or the child has ended
// and nothing more is waiting: Wine's service processes, started by the
// first program of a Wine session, inherit the pipe and can hold it open.
std::string read_until_exit(int fd, pid_t pid, int* status) {
    std::string s;
    char buf[4096];
    bool exited = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, exited ? 0 : 50);
        if (ready > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (exited) break;
        exited = ::waitpid(pid, status, WNOHANG) == pid;
    }
    if (!exited) ::waitpid(pid, status, 0);
    return s;
}
}  // namespace

Result run(const Sandbox& box, const std::string& input, const std::vector<std::string>& args) {
    return run_wrapped(box, input, {}, args);
}

Result run_wrapped(const Sandbox& box, const std::string& input, const std::vector<std::string>& wrapper,
                   const std::vector<std::string>& args) {
    return run_program(box, input, program_under_test(), wrapper, args);
}

Result run_program(const Sandbox& box, const std::string& input, const std::string& program,
                   const std::vector<std::string>& wrapper, const std::vector<std::string>& args) {
    const std::string in_path = box.path(".stdin");
    write_file(in_path, input);
    const std::string err_path = box.path(".stderr");
    int out_pipe[2];
    // Close-on-exec: a program another thread starts meanwhile must not hold
    // this pipe's write end open (the read would wait for it to end).
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::string exe;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(in_path.c_str(), O_RDONLY | O_CLOEXEC), 0);
        ::dup2(out_pipe[1], 1);  // dup2's copies are kept across exec
        ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
        if (::chdir(box.dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const auto& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
        std::vector<std::string> env;
        if (windows()) {
            // Wine's own PATH for Windows programs is system32 and the like;
            // WINEPATH puts the fakes in front.
            argv.push_back(const_cast<char*>(kWine));
            exe = program;
            argv.push_back(exe.data());
            // The host PATH holds only the fakes too: Wine runs a host
            // program (a real docker) for a name Windows' PATH lacks.
            env = {"PATH=" + box.dir + "/bin",
                   "LC_ALL=C.UTF-8",
                   "WINEDEBUG=-all",
                   "WINEPREFIX=" + std::string(windows_bin()) + "/../wineprefix",
                   "WINEPATH=" + box.shown("bin"),
                   "HOME=" + std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp")};
        } else {
            exe = program;
            argv.push_back(exe.data());
            env = {"PATH=" + box.dir + "/bin", "LC_ALL=C"};
        }
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        env.insert(env.end(), box.env.begin(), box.env.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    Result r;
    int st = 0;
    r.out = read_until_exit(out_pipe[0], pid, &st);
    ::close(out_pipe[0]);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = box.read(".stderr");
    if (windows()) r.out = lf_lines(r.out);
    return r;
}

std::string sgr(const char* params, const std::string& text) {
    return std::string("\x1b[") + params + "m" + text + "\x1b[0m";
}
std::string cyan(const std::string& t) { return sgr("1;36", t); }
std::string yellow(const std::string& t) { return sgr("1;33", t); }
std::string green(const std::string& t) { return sgr("1;32", t); }
std::string red(const std::string& t) { return sgr("1;31", t); }
std::string white(const std::string& t) { return sgr("1;37", t); }
std::string bold(const std::string& t) { return sgr("1", t); }
std::string dim(const std::string& t) { return sgr("2", t); }

std::string banner() {
    return cyan(
               "+============================================================+\n"
               "|   Kestrova                v1.0  (Windows TUI)             |\n"
               "|   phi-lattice  *  Dn(r)  *  psi-score  *  Miller-Rabin    |\n"
               "+============================================================+\n") +
           "\n";
}

// The expected menu is kept once, in the golden file menu.txt, apart from
// the program's own table; the live form labels [8] instead.
std::string menu(bool live) {
    std::string s = golden("menu.txt");
    if (s.empty()) ADD_FAILURE() << "the golden menu.txt could not be read";
    if (live) {
        const std::string plain = "Alpine OS Shell      spawn lattice-powered Alpine Linux";
        const size_t at = s.find(plain);
        if (at != std::string::npos)
            s.replace(at, plain.size(), "Alpine OS Shell      " + green("[live: phi4096-lattice]") + " re-attach");
    }
    return s;
}

std::string prompt() { return "  " + bold(">") + " "; }
std::string menu_pause() { return "\n  " + dim("[Enter to return to menu]") + " \n"; }
std::string goodbye() { return cyan("\n  Goodbye.\n") + "\n"; }

std::string box(const std::string& middle) {
    const std::string frame = "+--------------------------------------------------------------+\n";
    return "\n" + cyan(frame + middle + "\n" + frame) + "\n";
}

}  // namespace e2e
