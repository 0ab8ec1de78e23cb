/*
 * Turns lattice slots into the guest's OS settings. Each numeric setting scales a slot's clamped
 * unit value by a fixed width, adds a floor and sometimes rounds down to a multiple. Table
 * settings use the scaled value as a row. The hostname hashes slots 0 .. 3, the package list reads
 * slots 5 .. 15, and the seed is lattice_seed_fold's.
 */
#include "substrate/os_profile.h"

#include <bit>
#include <cstdio>

namespace substrate {

namespace {

int32_t down_to_multiple(int32_t v, int32_t m) { return v / m * m; }

}  // namespace

int32_t slot_scaled(lattice::LatticeView L, int i, double k, double fallback) {
    return static_cast<int32_t>(slot_unit(L, i, fallback) * k);
}

double slot_unit(lattice::LatticeView L, int i, double fallback) {
    const double x = lattice::lattice_slot_or(L, i, fallback);
    // The negated test also catches NaN, since every comparison with NaN is false.
    if (!(x >= 0.0)) return 0.0;
    if (x >= 1.0) return 0.999;
    return x;
}

uint32_t lattice_host_hash(lattice::LatticeView L) {
    uint32_t h = 0;
    // Only the first min(L.n, 4) slots are folded; with none, the hash stays 0.
    const int n = L.n < 4 ? L.n : 4;
    for (int i = 0; i < n; ++i) {
        const uint64_t bits = std::bit_cast<uint64_t>(L.slots[i]);
        const uint32_t w = static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
        h = std::rotl(h ^ w, 13) * 0x9E3779B9u;
    }
    return h;
}

uint32_t lattice_host_xor(lattice::LatticeView L) {
    uint64_t x = 0;
    const int n = L.n < 4 ? L.n : 4;
    for (int i = 0; i < n; ++i) x ^= std::bit_cast<uint64_t>(L.slots[i]);
    return static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32);
}

std::string build_package_list(lattice::LatticeView L) {
    constexpr size_t kMax = 255;
    std::string list;
    // list never exceeds kMax, so kMax - list.size() cannot wrap; once the list is full, pieces
    // add nothing.
    auto append = [&](const std::string& piece) { list += piece.substr(0, kMax - list.size()); };
    for (int i = 5; i <= 15; ++i) {
        if (i < L.n && L.slots[i] > 0.5) {
            std::string piece = list.empty() ? "" : " ";
            piece += package_table[i - 5];
            append(piece);
        }
    }
    if (list.find("curl") == std::string::npos) append(" curl");
    if (list.find("bash") == std::string::npos) append(" bash");
    return list;
}

std::string timezone_of_band(int t) {
    char name[32];
    // Band 0 gives Etc/GMT+11, band 5 Etc/GMT+6, band 25 Etc/GMT-14.
    if (t == 11)
        return "UTC";
    else if (t < 11)
        std::snprintf(name, sizeof name, "Etc/GMT+%d", 11 - t);
    else
        std::snprintf(name, sizeof name, "Etc/GMT-%d", t - 11);
    return name;
}

os_profile derive_os_profile(lattice::LatticeView L) {
    os_profile p;
    char host[64];
    std::snprintf(host, sizeof host, "phi4096-%08x", lattice_host_hash(L));
    p.hostname = host;
    // With unit values below 1, scale 8 yields rows 0 .. 7; a missing slot 4 falls back to 0.0,
    // row 0.
    p.mirror = apk_mirror_table[static_cast<size_t>(slot_scaled(L, 4, 8, 0.0))];
    p.packages = build_package_list(L);
    p.timezone = timezone_of_band(slot_scaled(L, 16, 26));
    // nice runs from -20 (unit 0) to 19 (0.999 x 40 = 39.96, truncated to 39).
    p.nice = slot_scaled(L, 17, 40) - 20;
    p.uid = slot_scaled(L, 18, 8999) + 1000;
    // Example: unit 0.5 gives 32256 + 1024 = 33280, rounded down to 32768; the range is 1024 ..
    // 64512.
    p.nofile = down_to_multiple(slot_scaled(L, 19, 64512) + 1024, 1024);
    p.umask = umask_table[static_cast<size_t>(slot_scaled(L, 20, 4))];
    p.histsize = slot_scaled(L, 21, 9000) + 500;
    p.tmout = slot_scaled(L, 22, 3300) + 300;
    p.swappiness = slot_scaled(L, 23, 101);
    p.pid_max = down_to_multiple(slot_scaled(L, 24, 4161536) + 32768, 1024);
    p.dirty_ratio = slot_scaled(L, 25, 36) + 5;
    p.somaxconn = somaxconn_table[static_cast<size_t>(slot_scaled(L, 26, 7))];
    p.sched_gran_ns = slot_scaled(L, 27, 9900000) + 100000;
    p.aslr = slot_scaled(L, 28, 3);
    p.tcp_rmem = down_to_multiple(slot_scaled(L, 29, 126976) + 4096, 4096);
    p.tcp_wmem = down_to_multiple(slot_scaled(L, 30, 126976) + 4096, 4096);
    p.seed = lattice::lattice_seed_fold(L);
    return p;
}

}  // namespace substrate
