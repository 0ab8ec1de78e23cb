// The Alpine guest's configuration, derived from the first 31 slots of a
// lattice by fixed rules: a pure function of the lattice view it is given.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lattice/lattice.h"

namespace substrate {

// Alpine package mirrors that serve /alpine/latest-stable/main and
// /alpine/latest-stable/community; slot 4 picks the row.
inline constexpr std::array<const char*, 8> apk_mirror_table = {
    "dl-cdn.alpinelinux.org", "mirrors.edge.kernel.org", "mirror.leaseweb.com",          "ftp.halifax.rwth-aachen.de",
    "mirrors.dotsrc.org",     "mirror.init7.net",        "mirrors.tuna.tsinghua.edu.cn", "mirrors.ustc.edu.cn",
};

// One package per slot 5 .. 15.
inline constexpr std::array<const char*, 11> package_table = {
    "python3", "curl", "htop", "bash", "vim", "jq", "git", "openssl", "bc", "ncurses", "file",
};

inline constexpr std::array<int32_t, 4> umask_table = {02, 07, 022, 027};
inline constexpr std::array<int32_t, 7> somaxconn_table = {128, 256, 512, 1024, 2048, 4096, 8192};

struct os_profile {
    std::string hostname;  // "phi4096-" and 8 hex digits
    const char* mirror;
    std::string packages;  // at most 255 characters
    std::string timezone;
    int32_t nice;
    int32_t uid;
    int32_t nofile;
    int32_t umask;
    int32_t histsize;
    int32_t tmout;
    int32_t swappiness;
    int32_t pid_max;
    int32_t dirty_ratio;
    int32_t somaxconn;
    int32_t sched_gran_ns;
    int32_t aslr;
    int32_t tcp_rmem;
    int32_t tcp_wmem;
    uint64_t seed;  // lattice_seed_fold
};

// Slot i (or `fallback` when the lattice has no slot i) as a value in
// [0, 1): negative (or not a number) counts as 0, 1 or more as 0.999.
double slot_unit(lattice::LatticeView L, int i, double fallback);
// int(x × k) of slot i's unit value: the scale every slot rule uses.
int32_t slot_scaled(lattice::LatticeView L, int i, double k, double fallback = 0.5);

// The phi-fold of slots 0 .. min(N, 4) - 1: [8]'s hostname.
uint32_t lattice_host_hash(lattice::LatticeView L);
// The plain fold of the same slots: the XOR of their bit patterns, its low
// 32 bits XOR its high 32 bits. [C]'s hostname.
uint32_t lattice_host_xor(lattice::LatticeView L);

// The packages of slots 5 .. 15 above 0.5, then curl and bash if missing.
std::string build_package_list(lattice::LatticeView L);

// The time-zone name of band t (0 .. 25): Etc/GMT+11 .. UTC .. Etc/GMT-14.
std::string timezone_of_band(int t);

os_profile derive_os_profile(lattice::LatticeView L);

}  // namespace substrate
