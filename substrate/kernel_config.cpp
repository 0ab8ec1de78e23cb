/*
 * Turns lattice slots 31 to 40 into kernel build choices and writes the shell script the kbuild
 * container runs. derive_kernel_choices scales each slot into a table index or an on/off flag;
 * lattice_kbuild_sh maps those indices through the name tables into scripts/config calls on a
 * Linux 6.6 tree, prints a summary box and starts the build. Its /output paths are the directory
 * docker_run_kbuild mounts, so the config, log and vmlinuz land on the host.
 */
#include "substrate/kernel_config.h"

#include <cctype>
#include <string>

#include "substrate/os_profile.h"

namespace substrate {

namespace {

// Scales slot_unit's result by k and truncates toward zero: 0.8 with k of 3 gives 2.4, then 2. The
// result indexes a table, so it must fall in [0, k).
int32_t row(lattice::LatticeView L, int i, double k) { return static_cast<int32_t>(slot_unit(L, i, 0.5) * k); }

// On/off choices compare the raw slot (or 0.5) with 0.5.
bool on(lattice::LatticeView L, int i) { return lattice::lattice_slot_or(L, i, 0.5) >= 0.5; }

using ull = unsigned long long;

const char* on_off(bool v) { return v ? "on" : "off"; }

}  // namespace

// One slot per choice, 31 to 40; row's k is the size of the table its index picks from, such as 8
// for NR_CPUS.
kernel_choices derive_kernel_choices(lattice::LatticeView L) {
    kernel_choices k;
    k.hz = row(L, 31, 4);
    k.preempt = row(L, 32, 3);
    k.thp = row(L, 33, 3);
    k.tcp_cong = row(L, 34, 3);
    k.kaslr = on(L, 35);
    k.apparmor = on(L, 36);
    k.btrfs = row(L, 37, 3);
    k.ftrace = on(L, 38);
    k.governor = row(L, 39, 4);
    k.nr_cpus = row(L, 40, 8);
    return k;
}

GeneratedFile lattice_kbuild_sh(lattice::LatticeView L, const kernel_choices& k) {
    GeneratedFile f;
    const ull seed = lattice::lattice_seed_fold(L);
    // The same HZ text serves as the CONFIG_HZ value and as the suffix of the CONFIG_HZ_<text>
    // option enabled next.
    const char* hz = hz_table[static_cast<size_t>(k.hz)];
    const int32_t cpus = nr_cpus_table[static_cast<size_t>(k.nr_cpus)];

    put(f, "#!/bin/sh\n# lattice_kbuild.sh -- Quorvane lattice-native kernel build\n");
    put(f, "# seed: 0x%016llx  slots: %d  steps: %d\n", seed, L.n, L.seed_steps);
    put(f, "# CONFIG_* values derived from lattice slots 31-40\n\n");

    put(f,
        "echo '[kbuild] Installing toolchain...'\n"
        "apk add -q gcc make perl flex bison elfutils-dev openssl-dev bc \\\n"
        "    linux-headers ncurses-dev wget xz tar 2>/dev/null\n\n");

    put(f, "echo '[kbuild] Downloading Linux 6.6 LTS source...'\nmkdir -p /build\ncd /build\n");
    put(f, "wget -q https://%s/pub/linux/kernel/v6.x/linux-6.6.tar.xz \\\n", kKernelSourceHost);
    put(f,
        "  || { echo '[kbuild] ERROR: download failed'; exit 1; }\n"
        "echo '[kbuild] Extracting...'\n"
        "tar xf linux-6.6.tar.xz\n"
        "cd linux-6.6\n\n");

    put(f, "echo '[kbuild] Generating defconfig baseline...'\nmake defconfig 2>/dev/null\n\n");

    put(f, "echo '[kbuild] Applying lattice CONFIG_* overrides (seed 0x%016llx)...'\n", seed);
    put(f, "scripts/config --set-val CONFIG_HZ %s\n", hz);
    put(f, "scripts/config --enable  CONFIG_HZ_%s\n", hz);
    // Exactly one of the three preemption models ends up enabled; any index other than 0 or 1
    // selects full PREEMPT.
    switch (k.preempt) {
    case 0:
        put(f,
            "scripts/config --enable CONFIG_PREEMPT_NONE\n"
            "scripts/config --disable CONFIG_PREEMPT_VOLUNTARY\n"
            "scripts/config --disable CONFIG_PREEMPT\n");
        break;
    case 1:
        put(f,
            "scripts/config --disable CONFIG_PREEMPT_NONE\n"
            "scripts/config --enable  CONFIG_PREEMPT_VOLUNTARY\n"
            "scripts/config --disable CONFIG_PREEMPT\n");
        break;
    default:
        put(f,
            "scripts/config --disable CONFIG_PREEMPT_NONE\n"
            "scripts/config --disable CONFIG_PREEMPT_VOLUNTARY\n"
            "scripts/config --enable  CONFIG_PREEMPT\n");
        break;
    }
    put(f, "scripts/config --set-str CONFIG_TRANSPARENT_HUGEPAGE_MADVISE %s\n", thp_table[static_cast<size_t>(k.thp)]);
    put(f, "scripts/config --set-str CONFIG_DEFAULT_TCP_CONG %s\n", tcp_cong_table[static_cast<size_t>(k.tcp_cong)]);
    // BBR's own option is enabled only when the third tcp_cong entry is chosen.
    if (k.tcp_cong == 2) put(f, "scripts/config --enable CONFIG_TCP_CONG_BBR\n");
    put(f, "scripts/config --%s CONFIG_RANDOMIZE_BASE\n", k.kaslr ? "enable" : "disable");
    if (k.apparmor)
        put(f,
            "scripts/config --enable CONFIG_SECURITY_APPARMOR\n"
            "scripts/config --set-str CONFIG_LSM 'lockdown,yama,apparmor,bpf'\n");
    else
        put(f, "scripts/config --disable CONFIG_SECURITY_APPARMOR\n");
    // Indices 0, 1 and 2 disable btrfs, build it as a module or build it in; kBtrfsBox below shows
    // the same choice as n, m and y.
    static constexpr const char* kBtrfsAction[] = {"disable", "module", "enable"};
    put(f, "scripts/config --%s CONFIG_BTRFS_FS\n", kBtrfsAction[k.btrfs]);
    if (k.ftrace)
        put(f, "scripts/config --enable CONFIG_FTRACE\nscripts/config --enable CONFIG_FUNCTION_TRACER\n");
    else
        put(f, "scripts/config --disable CONFIG_FTRACE\n");
    put(f, "scripts/config --set-str CONFIG_CPU_FREQ_DEFAULT_GOV_%s y\n",
        governor_table[static_cast<size_t>(k.governor)]);
    put(f, "scripts/config --set-val CONFIG_NR_CPUS %d\n", cpus);

    // olddefconfig runs after every override so Kconfig settles their dependencies before .config
    // is copied to /output.
    put(f,
        "\nmake olddefconfig 2>/dev/null\n"
        "echo '[kbuild] Lattice .config written to /build/linux-6.6/.config'\n"
        "cp .config /output/lattice-kernel.config\n\n");

    // Follows the preempt switch's order, so index 0 is PREEMPT_NONE.
    static constexpr const char* kPreemptBox[] = {"PREEMPT_NONE", "PREEMPT_VOLUNTARY", "PREEMPT"};
    static constexpr const char* kBtrfsBox[] = {"n", "m", "y"};
    put(f,
        "echo ''\n"
        "echo '+------------------------------------------+'\n"
        "echo '| Lattice-Native Kernel Config             |'\n");
    put(f, "echo '| seed : 0x%016llx     |'\n", seed);
    put(f, "echo '| HZ   : %-4s  preempt: %-9s  NR_CPUS: %-4d |'\n", hz, kPreemptBox[k.preempt], cpus);
    put(f, "echo '| THP  : %-8s  tcp_cong: %-12s      |'\n", thp_table[static_cast<size_t>(k.thp)],
        tcp_cong_table[static_cast<size_t>(k.tcp_cong)]);
    put(f, "echo '| KASLR: %-3s  apparmor: %-3s  btrfs: %-3s      |'\n", on_off(k.kaslr), on_off(k.apparmor),
        kBtrfsBox[k.btrfs]);
    put(f, "echo '| ftrace: %-3s  cpufreq: %-13s         |'\n", on_off(k.ftrace),
        governor_table[static_cast<size_t>(k.governor)]);
    put(f,
        "echo '+------------------------------------------+'\n"
        "echo ''\n\n");

    put(f,
        "echo '[kbuild] Starting kernel build (nproc=$(nproc) threads)...'\n"
        "echo '[kbuild] Log: /output/kernel_build.log'\n"
        "echo '[kbuild] Monitor: tail -f /output/kernel_build.log'\n"
        "echo '[kbuild] Output:  /output/vmlinuz'\n\n");
    // make's own exit status, kept past the pipe into tee (POSIX sh has no
    // pipefail): make writes it to a file inside the brace group.
    put(f,
        "{ make -j$(nproc) 2>&1; echo $? > /tmp/kbuild_rc; } | tee /output/kernel_build.log\n"
        "BUILD_RC=$(cat /tmp/kbuild_rc)\n"
        "if [ $BUILD_RC -eq 0 ]; then\n"
        "  cp arch/x86/boot/bzImage /output/vmlinuz 2>/dev/null || true\n"
        "  echo '[kbuild] === BUILD COMPLETE ==='\n"
        "  echo '[kbuild] vmlinuz -> /output/vmlinuz'\n"
        "  echo '[kbuild] config  -> /output/lattice-kernel.config'\n"
        "  echo '[kbuild] Boot with QEMU:'\n"
        "  echo '  qemu-system-x86_64 -kernel /output/vmlinuz -append console=ttyS0'\n"
        "else\n"
        "  echo '[kbuild] === BUILD FAILED (rc='$BUILD_RC') ==='\n"
        "fi\n");
    return f;
}

}  // namespace substrate
