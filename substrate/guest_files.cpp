/*
 * Builds the guest's state file, raw slot image and boot script from a lattice view and an
 * os_profile. format_values formats every LATTICE_ value once into an array indexed by the Value
 * enum, and kNames gives each its state-file and profile name, so the state file, ramfs state,
 * profile and os-release print identical text. Kernel values come from kSysctls, written both into
 * a sysctl.d file and as sysctl -w commands. The boot script is appended section by section with
 * put and lines, in the order the guest runs them.
 */
#include "substrate/guest_files.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace substrate {

namespace {

using ull = unsigned long long;

// Lines without values, each followed by LF.
void lines(GeneratedFile& f, std::initializer_list<std::string_view> text) {
    // Each piece is copied as raw bytes, not through printf, so a '%' in the text stays literal.
    for (std::string_view t : text) {
        put_bytes(f, t);
        put_bytes(f, "\n");
    }
}

// Every value the guest receives as a LATTICE_ variable, in the state
// file's order. Each is formatted once (format_values), so the state file,
// the ramfs state and the profile cannot disagree on a value.
enum Value : int {
    kN,
    kSteps,
    kInstalled,
    kSeed,
    kHost,
    kMirror,
    kTz,
    kNice,
    kUid,
    kNofile,
    kUmask,
    kHistsize,
    kTmout,
    kSwappiness,
    kPidMax,
    kDirtyRatio,
    kSomaxconn,
    kSchedGran,
    kAslr,
    kTcpRmem,
    kTcpWmem,
    // kValueCount sizes kNames and Values; a new value needs an enum entry before it, a kNames
    // entry at the same position and a line in format_values.
    kValueCount
};
inline constexpr int kFirstKernel = kSwappiness;  // the eight kernel values run from here to the end

struct ValueName {
    const char* state;    // LATTICE_<state> in lattice_state.env
    const char* profile;  // export LATTICE_<profile> in the boot script's profile; nullptr: not exported
};

// Indexed by Value, so entries must stay in enum order; INSTALLED, having no profile name, reaches
// only the state file.
constexpr std::array<ValueName, kValueCount> kNames = {{
    {"N", "N"},
    {"STEPS", "STEPS"},
    {"INSTALLED", nullptr},
    {"SEED", "SEED"},
    {"HOSTNAME", "HOSTNAME"},
    {"MIRROR", "MIRROR"},
    {"TZ", "TZ"},
    {"NICE", "NICE"},
    {"UID", "UID"},
    {"NOFILE", "NOFILE"},
    {"UMASK", "UMASK"},
    {"HISTSIZE", "HISTSIZE"},
    {"TMOUT", "TMOUT"},
    {"SWAPPINESS", "SWAPPINESS"},
    {"PID_MAX", "PID_MAX"},
    {"DIRTY_RATIO", "DIRTY_RATIO"},
    {"SOMAXCONN", "SOMAXCONN"},
    // Intended: the state file names the unit, the guest's profile and
    // ramfs state do not; guest tools read each under its own name.
    {"SCHED_GRAN_NS", "SCHED_GRAN"},
    {"ASLR", "ASLR"},
    {"TCP_RMEM", "TCP_RMEM"},
    {"TCP_WMEM", "TCP_WMEM"},
}};

using Values = std::array<std::string, kValueCount>;

// One value in a printf format.
template <class T>
std::string formatted(const char* fmt, T value) {
    // Formats through put, so the result matches what put would append: "0x%016llx" with 255 gives
    // 0x00000000000000ff, and "%04o" with 18 gives 0022.
    GeneratedFile f;
    put(f, fmt, value);
    return f.bytes;
}

// Every value is decimal except the seed, as 0x and 16 hex digits, and the umask, as four octal
// digits.
Values format_values(lattice::LatticeView L, const os_profile& p) {
    Values v;
    v[kN] = std::to_string(L.n);
    v[kSteps] = std::to_string(L.seed_steps);
    v[kInstalled] = std::to_string(L.seeded);
    v[kSeed] = formatted("0x%016llx", static_cast<ull>(p.seed));
    v[kHost] = p.hostname;
    v[kMirror] = p.mirror;
    v[kTz] = p.timezone;
    v[kNice] = std::to_string(p.nice);
    v[kUid] = std::to_string(p.uid);
    v[kNofile] = std::to_string(p.nofile);
    v[kUmask] = formatted("%04o", static_cast<unsigned>(p.umask));
    v[kHistsize] = std::to_string(p.histsize);
    v[kTmout] = std::to_string(p.tmout);
    v[kSwappiness] = std::to_string(p.swappiness);
    v[kPidMax] = std::to_string(p.pid_max);
    v[kDirtyRatio] = std::to_string(p.dirty_ratio);
    v[kSomaxconn] = std::to_string(p.somaxconn);
    v[kSchedGran] = std::to_string(p.sched_gran_ns);
    v[kAslr] = std::to_string(p.aslr);
    v[kTcpRmem] = std::to_string(p.tcp_rmem);
    v[kTcpWmem] = std::to_string(p.tcp_wmem);
    return v;
}

// The kernel values as sysctl sets them: the key, the padding before "&&"
// in the boot script's line, and the label it echoes around the value.
struct Sysctl {
    Value value;
    const char* key;
    const char* pad;
    const char* label;
    const char* unit;
    bool tcp_triple;  // written as "4096 <value> 16777216"
};

// One entry per kernel value from kFirstKernel to the end, in the order the boot script writes
// them; the label replaces the key in the echoed message for the last four, and only the scheduler
// granularity carries a unit, "ns".
constexpr std::array<Sysctl, 8> kSysctls = {{
    {kSwappiness, "vm.swappiness", "              ", "vm.swappiness", "", false},
    {kPidMax, "kernel.pid_max", "             ", "kernel.pid_max", "", false},
    {kDirtyRatio, "vm.dirty_ratio", "             ", "vm.dirty_ratio", "", false},
    {kSomaxconn, "net.core.somaxconn", "         ", "net.core.somaxconn", "", false},
    {kSchedGran, "kernel.sched_min_granularity_ns", " ", "sched_gran", "ns", false},
    {kAslr, "kernel.randomize_va_space", "  ", "aslr", "", false},
    {kTcpRmem, "net.ipv4.tcp_rmem", " ", "tcp_rmem", "", true},
    {kTcpWmem, "net.ipv4.tcp_wmem", " ", "tcp_wmem", "", true},
}};

// What sysctl is given for a kernel value; `quoted` for a shell word.
std::string sysctl_setting(const Sysctl& k, const Values& v, bool quoted) {
    // A plain value is returned as formatted; a TCP value becomes a triple, so 87380 gives "4096
    // 87380 16777216". Quoting wraps it in single quotes so sysctl -w gets key=triple as one shell
    // word, while the sysctl.d file takes it bare.
    if (!k.tcp_triple) return v[k.value];
    std::string s(quoted ? "'" : "");
    s.append("4096 ").append(v[k.value]).append(" 16777216").append(quoted ? "'" : "");
    return s;
}

}  // namespace

// Header lines come in enum order, then one SLOT_i line per live slot with 16 decimals; with n of
// 0 only the header is written.
GeneratedFile lattice_state_env(lattice::LatticeView L, const os_profile& p) {
    GeneratedFile f;
    const Values v = format_values(L, p);
    for (int k = 0; k < kValueCount; ++k) put(f, "LATTICE_%s=%s\n", kNames[k].state, v[k].c_str());
    for (int i = 0; i < L.n; ++i) put(f, "SLOT_%d=%.16f\n", i, L.slots[i]);
    return f;
}

// The lattice image's bytes go out unchanged, with no text conversion.
GeneratedFile lattice_entropy_bin(lattice::LatticeView L) {
    GeneratedFile f;
    const auto image = lattice::lattice_image(L);
    put_bytes(f, {reinterpret_cast<const char*>(image.data()), image.size()});
    return f;
}

GeneratedFile lattice_init_sh(lattice::LatticeView L, const os_profile& p) {
    GeneratedFile f;
    const Values v = format_values(L, p);
    const ull seed = p.seed;
    const unsigned umask = static_cast<unsigned>(p.umask);
    const char* host = p.hostname.c_str();
    const char* tz = p.timezone.c_str();
    const char* mirror = p.mirror;
    // Must match the -v target in docker_run_lattice, or section 1 finds no file and skips the
    // feed.
    const char* entropy = "/lattice/entropy.bin";  // the path inside the guest

    lines(f, {"#!/bin/sh", "# lattice_init.sh -- generated by Quorvane resonance engine",
              "# Every parameter below was derived from the live phi-lattice state.",
              "# This script IS the OS boot sequence.", ""});

    put(f, "# -- 1. Entropy: feed all %d slot values into /dev/urandom --\n", L.n);
    put(f, "if [ -f '%s' ]; then\n", entropy);
    put(f, "  dd if='%s' of=/dev/urandom bs=4096 2>/dev/null\n", entropy);
    put(f, "  echo \"[lattice] Entropy: $(wc -c < '%s') bytes -> /dev/urandom\"\n", entropy);
    lines(f, {"fi", ""});

    // The heredoc delimiter is quoted, so the guest shell writes these lines without expanding
    // anything in them; every heredoc below is quoted the same way.
    lines(f, {"# -- 1b. Kernel sysctl: slots[23..30] -> /etc/sysctl.d/99-lattice.conf --", "mkdir -p /etc/sysctl.d",
              "cat > /etc/sysctl.d/99-lattice.conf << 'EOSYSCTL'"});
    for (const Sysctl& k : kSysctls) put(f, "%s = %s\n", k.key, sysctl_setting(k, v, false).c_str());
    lines(f, {"EOSYSCTL"});
    // Each setting is applied at once; its errors are discarded and the echo runs only when sysctl
    // -w succeeds, so a refused key prints nothing.
    for (const Sysctl& k : kSysctls) {
        const std::string set = sysctl_setting(k, v, true);
        put(f, "sysctl -w %s=%s 2>/dev/null%s&& echo '[lattice] %s=%s%s'\n", k.key, set.c_str(), k.pad, k.label,
            v[k.value].c_str(), k.unit);
    }
    lines(f, {""});

    // If the ramfs mount fails its error is hidden, and the state is still written into the plain
    // directory mkdir made.
    lines(f, {"# -- 1c. ramfs: /run/lattice -> in-memory lattice state for all processes --", "mkdir -p /run/lattice",
              "mount -t ramfs -o size=1m ramfs /run/lattice 2>/dev/null", "{"});
    // The ramfs file uses profile names (SCHED_GRAN, not SCHED_GRAN_NS), writes the host as
    // LATTICE_HOST rather than LATTICE_HOSTNAME, and leaves out INSTALLED, MIRROR, TZ and the
    // values from NICE to TMOUT.
    for (Value k : {kSeed, kN, kSteps}) put(f, "echo 'LATTICE_%s=%s'\n", kNames[k].profile, v[k].c_str());
    put(f, "echo 'LATTICE_HOST=%s'\n", v[kHost].c_str());
    // This loop relies on the kernel values being the last eight in the enum.
    for (int k = kFirstKernel; k < kValueCount; ++k) put(f, "echo 'LATTICE_%s=%s'\n", kNames[k].profile, v[k].c_str());
    lines(f, {"} > /run/lattice/state", "chmod 444 /run/lattice/state",
              "echo '[lattice] /run/lattice (ramfs) mounted \u2014 phi-field state live'", ""});

    lines(f, {"# -- 2. Hostname (phi-fold of slots[0..3]) --"});
    put(f, "hostname '%s'\n", host);
    put(f, "echo '%s' > /etc/hostname\n", host);
    put(f, "echo '[lattice] Hostname:  %s'\n\n", host);

    put(f, "# -- 3. Timezone (slot[16] -> %s) --\n", tz);
    put(f, "ln -sf /usr/share/zoneinfo/%s /etc/localtime 2>/dev/null\n", tz);
    put(f, "echo '%s' > /etc/timezone\n", tz);
    put(f, "echo '[lattice] Timezone:  %s'\n\n", tz);

    put(f, "# -- 4. APK mirror (slot[4] -> %s) --\n", mirror);
    lines(f, {"cat > /etc/apk/repositories << 'EOAPK'"});
    put(f, "https://%s/alpine/latest-stable/main\n", mirror);
    put(f, "https://%s/alpine/latest-stable/community\n", mirror);
    lines(f, {"EOAPK"});
    put(f, "echo '[lattice] APK mirror: %s'\n\n", mirror);

    lines(f, {"# -- 5. Packages (slots[5..15] bit-select) --"});
    put(f, "echo '[lattice] Installing: %s'\n", p.packages.c_str());
    put(f, "apk update -q 2>/dev/null && apk add -q %s 2>/dev/null\n", p.packages.c_str());
    lines(f, {"echo '[lattice] Packages ready.'", ""});

    // %+d always prints a sign: nice 5 appears as +5 and -3 as -3.
    put(f, "# -- 6. Process priority (slot[17] -> nice %+d) --\n", p.nice);
    put(f, "renice %d $$ >/dev/null 2>&1\n", p.nice);
    put(f, "echo '[lattice] Nice: %+d'\n\n", p.nice);

    put(f, "# -- 7. quorvane user (slot[18] -> UID %d) --\n", p.uid);
    // The group's number is the user's UID. Errors are discarded, so a group or user that already
    // exists fails quietly; lattice_user_present later probes for this user.
    put(f, "addgroup -g %d quorvane 2>/dev/null\n", p.uid);
    put(f, "adduser -u %d -G quorvane -h /home/quorvane -s /bin/bash -D quorvane 2>/dev/null\n", p.uid);
    lines(f, {"mkdir -p /home/quorvane", "chown quorvane:quorvane /home/quorvane"});
    put(f, "echo '[lattice] User: quorvane uid=%d'\n\n", p.uid);

    lines(f, {"# -- 8. Profile: export LATTICE_* + ulimit/umask to all shells --", "mkdir -p /etc/profile.d",
              "cat > /etc/profile.d/lattice.sh << 'EOPROFILE'"});
    // Every value with a profile name is exported, which leaves out INSTALLED alone: 20 export
    // lines.
    for (int k = 0; k < kValueCount; ++k)
        if (kNames[k].profile) put(f, "export LATTICE_%s=%s\n", kNames[k].profile, v[k].c_str());
    put(f, "umask %04o\n", umask);
    put(f, "ulimit -n %d 2>/dev/null\n", p.nofile);
    put(f, "export HISTSIZE=%d\n", p.histsize);
    // HISTFILESIZE is twice HISTSIZE: 1000 gives 2000.
    put(f, "export HISTFILESIZE=%d\n", 2 * p.histsize);
    put(f, "export TMOUT=%d\n", p.tmout);
    // The doubled backslashes become single ones in the file, and since the heredoc is quoted,
    // bash receives \[, \] and \w unchanged, with the host fixed into the prompt text.
    put(f, "export PS1='\\[\\033[1;35m\\]quorvane@%s:\\[\\033[1;32m\\]\\w\\[\\033[0m\\]$ '\n", host);
    lines(f, {"EOPROFILE", ""});

    lines(f, {"# -- 9. ~/.bashrc for quorvane --", "cat > /home/quorvane/.bashrc << 'EOBASHRC'",
              ". /etc/profile.d/lattice.sh", "alias ls='ls --color=auto'", "alias ll='ls -la'",
              "alias lattice='cat /lattice/state.env'", "alias slots='ls /lattice/slots/ | head -32'",
              "alias kern='cat /run/lattice/state'",
              "alias sysctl-lattice='sysctl vm.swappiness kernel.pid_max vm.dirty_ratio net.core.somaxconn "
              "kernel.randomize_va_space 2>/dev/null'",
              "export HISTFILE=/home/quorvane/.bash_history", "EOBASHRC",
              "cp /home/quorvane/.bashrc /home/quorvane/.bash_profile",
              "chown quorvane:quorvane /home/quorvane/.bashrc /home/quorvane/.bash_profile",
              "echo '[lattice] ~/.bashrc written for quorvane'", ""});

    lines(f, {"# -- 10. /etc/issue --"});
    // The \n sequences reach the guest's printf as escapes, which it turns into line breaks in
    // /etc/issue.
    put(f,
        "printf '\\nQuorvane Lattice-Powered Alpine Linux\\n  host: %s  seed: 0x%016llx\\n  slots: %d  steps: %d  "
        "nice: "
        "%+d  uid: %d\\n\\n' > /etc/issue\n",
        host, seed, L.n, L.seed_steps, p.nice, p.uid);
    lines(f, {"echo '[lattice] /etc/issue written'", ""});

    lines(f, {"# -- 11. /etc/os-release --", "cat > /etc/os-release << 'EOOSREL'", "NAME=\"Quorvane Alpine Linux\"",
              "ID=alpine", "PRETTY_NAME=\"Quorvane Lattice-Powered Alpine Linux\""});
    put(f, "LATTICE_SEED=%s\nLATTICE_HOST=%s\n", v[kSeed].c_str(), v[kHost].c_str());
    put(f, "LATTICE_SLOTS=%s\nLATTICE_STEPS=%s\n", v[kN].c_str(), v[kSteps].c_str());
    lines(f, {"EOOSREL", "echo '[lattice] /etc/os-release written'", ""});

    lines(f, {"# -- 12. /lattice/slots/ : slot values as files --", "mkdir -p /lattice/slots"});
    // At most 256 slot files are written: with n of 300, files 0 to 255 appear while the state
    // file still lists all 300.
    const int files = std::min(L.n, 256);
    for (int i = 0; i < files; ++i) put(f, "echo '%.16f' > /lattice/slots/%d\n", L.slots[i], i);
    lines(f, {"chown -R quorvane:quorvane /lattice/slots", "echo '[lattice] /lattice/slots/ written.'", ""});

    // The box's lines are printed as their formats give them: a value wider
    // than its field widens its line.
    lines(f, {"# -- 13. MOTD --", "cat > /etc/motd << 'EOMOTD'",
              "+--------------------------------------------------------------+",
              "| Quorvane Lattice-Powered Alpine Linux                        |"});
    put(f, "| seed : 0x%016llx                               |\n", seed);
    // %-+4d prints the nice value with its sign, padded on the right to four columns, so +5
    // becomes "+5  ".
    put(f, "| slots: %-5d  steps: %-5d  nice: %-+4d                       |\n", L.n, L.seed_steps, p.nice);
    put(f, "| host : %-30s                   |\n", host);
    put(f, "| tz   : %-20s                             |\n", tz);
    put(f, "| user : quorvane  uid: %-5d  umask: %04o                     |\n", p.uid, umask);
    put(f, "| lim  : nofile=%-6d  hist=%-5d  tmout=%-4ds               |\n", p.nofile, p.histsize, p.tmout);
    put(f, "| kern : swap=%-3d  pid_max=%-8d  conn=%-5d  aslr=%d       |\n", p.swappiness, p.pid_max, p.somaxconn,
        p.aslr);
    put(f, "| pkgs : %-52s |\n", p.packages.c_str());
    lines(f, {"+--------------------------------------------------------------+", "EOMOTD", ""});

    // exec replaces the boot shell with the login session; if su with -s /bin/bash fails, plain su
    // - quorvane is tried.
    lines(f, {"# -- 14. Launch: su into quorvane lattice user --", "cat /etc/motd",
              "echo '[lattice] OS fully initialised -- resonance substrate active'",
              "exec su - quorvane -s /bin/bash 2>/dev/null || exec su - quorvane"});
    return f;
}

}  // namespace substrate
