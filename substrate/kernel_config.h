// The ten kernel configuration choices derived from slots 31-40, and the
// build script that applies them on top of Linux 6.6's defconfig.
#pragma once

#include <array>
#include <cstdint>

#include "lattice/lattice.h"
#include "substrate/generated_file.h"

namespace substrate {

// Where the kernel source comes from: the public Linux kernel archive,
// downloaded over HTTPS with certificate verification on.
inline constexpr const char* kKernelSourceHost = "cdn.kernel.org";

inline constexpr std::array<const char*, 4> hz_table = {"100", "250", "300", "1000"};
inline constexpr std::array<const char*, 3> preempt_table = {"NONE", "VOLUNTARY", "FULL"};
inline constexpr std::array<const char*, 3> thp_table = {"always", "madvise", "never"};
inline constexpr std::array<const char*, 3> tcp_cong_table = {"cubic", "reno", "bbr"};
inline constexpr std::array<const char*, 3> btrfs_table = {"n", "module", "built-in"};
inline constexpr std::array<const char*, 4> governor_table = {"performance", "ondemand", "conservative", "powersave"};
inline constexpr std::array<int32_t, 8> nr_cpus_table = {8, 16, 32, 64, 128, 256, 512, 1024};

struct kernel_choices {
    int32_t hz, preempt, thp, tcp_cong;  // rows of their tables
    bool kaslr, apparmor;
    int32_t btrfs;
    bool ftrace;
    int32_t governor;
    int32_t nr_cpus;  // row of nr_cpus_table
};

kernel_choices derive_kernel_choices(lattice::LatticeView L);

// The build script, run as /kbuild/build.sh with /output mounted; LF line
// ends. Make's exit status survives the pipe into tee in POSIX sh.
GeneratedFile lattice_kbuild_sh(lattice::LatticeView L, const kernel_choices& k);

}  // namespace substrate
