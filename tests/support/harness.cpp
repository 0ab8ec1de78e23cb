#include "tests/support/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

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
    const std::string p = path(name);
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
}

void Sandbox::fake_docker(const std::string& state) const {
    script("bin/docker", "[ \"$1 $2 $3\" = 'inspect --format={{.State.Status}} phi4096-lattice' ] || exit 9\n"
                         "echo '" + state + "'");
}

void Sandbox::recording_fake(const std::string& name, const std::string& answers) const {
    script("bin/" + name,
           "d=${0%/bin/*}\n"
           "{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'; } >> "
           "\"$d/calls.log\"\n" +
               answers + "\nexit 0");
}

std::string Sandbox::read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Sandbox::exists(const std::string& name) const { return fs::exists(path(name)); }

namespace {
std::string slurp(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}
}  // namespace

Result run(const Sandbox& box, const std::string& input, const std::vector<std::string>& args) {
    return run_wrapped(box, input, {}, args);
}

Result run_wrapped(const Sandbox& box, const std::string& input, const std::vector<std::string>& wrapper,
                   const std::vector<std::string>& args) {
    const std::string in_path = box.path(".stdin");
    std::ofstream(in_path, std::ios::binary) << input;
    const std::string err_path = box.path(".stderr");
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(in_path.c_str(), O_RDONLY), 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::close(out_pipe[0]);
        if (::chdir(box.dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const auto& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(const_cast<char*>(KESTROVA_BIN));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string path_env = "PATH=" + box.dir + "/bin";
        char* envp[] = {const_cast<char*>(path_env.c_str()), const_cast<char*>("LC_ALL=C"), nullptr};
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    Result r;
    r.out = slurp(out_pipe[0]);
    ::close(out_pipe[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = box.read(".stderr");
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
    return cyan("+============================================================+\n"
                "|   Kestrova                v1.0  (Windows TUI)             |\n"
                "|   phi-lattice  *  Dn(r)  *  psi-score  *  Miller-Rabin    |\n"
                "+============================================================+\n") +
           "\n";
}

std::string menu(bool live) {
    const char* items[][2] = {
        {"1", "Prime Pipeline       sieve -> phi-filter -> Dn-rank"},
        {"2", "Number Analyzer      Miller-Rabin, phi-lattice, Dn, psi"},
        {"3", "Mersenne Explorer    M1..M51 + next candidate predictions"},
        {"4", "Zeta Zeros           zeta(1/2+it) table + Gram approximation"},
        {"5", "Benchmark            time all 13 prime functions"},
        {"6", "Alpine Install       boot lattice + GPU resonance hook"},
        {"7", "Lattice Shell        interactive Quorvane REPL"},
        {"8", "Alpine OS Shell      spawn lattice-powered Alpine Linux"},
        {"9", "Kernel Build         compile lattice-native Linux kernel"},
        {"A", "Process Scheduler    lattice-native per-process CPU/IO/cgroup"},
        {"B", "Lattice Benchmark    phi-native perf profile + niche analysis"},
        {"C", "Crystal-Native       quartz crystal -> lattice -> OS"},
        {"D", "Phi-Native Engine    AVX2+FMA3 phi-resonance compute peak"},
        {"E", "Crypto Layer         SHA-256/HMAC/HKDF-Expand lattice CSPRNG"},
        {"F", "Full Crypto Stack     AES-256-GCM + X25519 + Noise_XX (lattice-keyed)"},
        {"G", "Wu-Wei Codec          fold26 lattice-adaptive compression"},
        {"H", "PhiSign               Ed25519 twisted Edwards sign/verify (lattice-keyed)"},
        {"Q", "Quit\n"},
    };
    std::string s = white("  Main Menu\n");
    for (auto& it : items) {
        s += "  " + yellow(std::string("[") + it[0] + "]") + " ";
        if (live && it[0][0] == '8')
            s += "Alpine OS Shell      " + green("[live: phi4096-lattice]") + " re-attach";
        else
            s += it[1];
        s += "\n";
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

#include <gtest/gtest.h>

namespace e2e {

namespace {

// One element of a mask pattern: a literal byte or a class, repeated
// between `min` and `max` times.
struct Element {
    std::string set;  // the bytes it accepts
    size_t min = 1, max = 1;
};

std::vector<Element> parse(const std::string& pattern) {
    std::vector<Element> out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        Element e;
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            e.set = std::string(1, pattern[i]);
            out.push_back(e);
            continue;
        }
        const char c = pattern[++i];
        if (c == 'h') e.set = "0123456789abcdef";
        else if (c == 'd') e.set = "0123456789";
        else if (c == '.') e.set = "0123456789.";
        else if (c == ' ') e.set = " ";
        else if (c == '[') {
            const size_t end = pattern.find(']', i);
            e.set = pattern.substr(i + 1, end - i - 1);
            i = end;
        } else e.set = std::string(1, c);  // %% and the like: the byte itself
        if (i + 1 < pattern.size()) {
            const char q = pattern[i + 1];
            if (q == '+' || q == '*') {
                e.min = q == '+' ? 1 : 0;
                e.max = std::string::npos;
                ++i;
            } else if (q == '{') {
                const size_t end = pattern.find('}', i);
                const std::string n = pattern.substr(i + 2, end - i - 2);
                const size_t comma = n.find(',');
                e.min = std::stoul(n.substr(0, comma));
                e.max = comma == std::string::npos ? e.min : std::stoul(n.substr(comma + 1));
                i = end;
            }
        }
        out.push_back(e);
    }
    return out;
}

// The end of the longest match of elements k.. at `pos` (greedy, with
// backtracking), or npos.
size_t match(const std::vector<Element>& els, size_t k, const std::string& text, size_t pos) {
    if (k == els.size()) return pos;
    const Element& e = els[k];
    size_t n = 0;
    while (n < e.max && pos + n < text.size() && e.set.find(text[pos + n]) != std::string::npos) ++n;
    for (;; --n) {
        if (n >= e.min) {
            const size_t end = match(els, k + 1, text, pos + n);
            if (end != std::string::npos) return end;
        }
        if (n == 0) return std::string::npos;
    }
}

// Every leftmost, non-overlapping match as (start, end).
std::vector<std::pair<size_t, size_t>> find_all(const std::string& text, const std::string& pattern) {
    const std::vector<Element> els = parse(pattern);
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t pos = 0; pos <= text.size();) {
        const size_t end = match(els, 0, text, pos);
        if (end != std::string::npos && end > pos) {
            found.emplace_back(pos, end);
            pos = end;
        } else {
            ++pos;
        }
    }
    return found;
}

}  // namespace

std::string mask(const std::string& text, const std::string& pattern, const std::string& with) {
    std::string out;
    size_t last = 0;
    for (const auto& [start, end] : find_all(text, pattern)) {
        out.append(text, last, start - last);
        out += with;
        last = end;
    }
    return out + text.substr(last);
}

std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    for (const auto& [start, end] : find_all(text, pattern)) out.push_back(text.substr(start, end - start));
    return out;
}

void expect_golden_file(const std::string& path, const std::string& actual) {
    const char* write = std::getenv("KESTROVA_WRITE_GOLDEN");
    if (write && std::string(write) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f.good()) << "missing golden file " << path;
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(actual, ss.str()) << "golden file " << path;
}

void expect_golden(const std::string& name, const std::string& actual) {
    expect_golden_file(std::string(GOLDEN_DIR) + "/" + name, actual);
}

std::string unit_golden(const std::string& name) {
    std::ifstream f(std::string(UNIT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void expect_unit_golden(const std::string& name, const std::string& actual) {
    expect_golden_file(std::string(UNIT_GOLDEN_DIR) + "/" + name, actual);
}

}  // namespace e2e
