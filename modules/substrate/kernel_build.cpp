// [9] Kernel Build: ten kernel configuration choices from slots 31-40, and on
// confirmation a privileged Alpine container that downloads Linux 6.6,
// applies them and builds it into ./lattice_kbuild.
#include <cinttypes>
#include <string>

#include "modules/modules.h"
#include "modules/shared/files.h"
#include "modules/shared/screen.h"
#include "modules/state.h"
#include "platform/platform.h"
#include "substrate/docker.h"
#include "substrate/kernel_config.h"

namespace modules {

using namespace ::substrate;

namespace {

void choice(const char* label, const char* value) {
    out("%s", label);
    styled(Style::bold_green, "%s", value);
    out("\n");
}

}  // namespace

void kernel_build() {
    const lattice::LatticeView L = g_lattice;
    const kernel_choices k = derive_kernel_choices(L);
    const uint64_t seed = lattice::lattice_seed_fold(L);

    console::box_banner("|  Kernel Build  --  Quorvane Lattice-Native Linux Kernel     |");
    line(Style::bold, "Lattice-derived kernel CONFIG_* (slots 31-40):");
    char cpus[16], seed_text[24];
    std::snprintf(cpus, sizeof cpus, "%d", nr_cpus_table[static_cast<size_t>(k.nr_cpus)]);
    std::snprintf(seed_text, sizeof seed_text, "0x%016" PRIx64, seed);
    choice("    CONFIG_HZ            : ", hz_table[static_cast<size_t>(k.hz)]);
    choice("    Preemption           : ", preempt_table[static_cast<size_t>(k.preempt)]);
    choice("    CONFIG_NR_CPUS       : ", cpus);
    choice("    THP                  : ", thp_table[static_cast<size_t>(k.thp)]);
    choice("    TCP congestion       : ", tcp_cong_table[static_cast<size_t>(k.tcp_cong)]);
    choice("    KASLR                : ", k.kaslr ? "on" : "off");
    choice("    AppArmor             : ", k.apparmor ? "on" : "off");
    choice("    Btrfs                : ", btrfs_table[static_cast<size_t>(k.btrfs)]);
    choice("    ftrace               : ", k.ftrace ? "on" : "off");
    choice("    Default cpufreq gov  : ", governor_table[static_cast<size_t>(k.governor)]);
    choice("    Seed                 : ", seed_text);
    out("\n");
    line(Style::dim, std::string("Source: Linux 6.6 LTS (") + kKernelSourceHost + ")");
    line(Style::dim, "Build:  make -j$(nproc) inside privileged Alpine container");
    // ".\lattice_kbuild\vmlinuz" on Windows, "./lattice_kbuild/vmlinuz" here.
    line(Style::dim, "Output: " + platform::join_path(platform::join_path(".", "lattice_kbuild"), "vmlinuz") +
                         "  +  lattice-kernel.config");
    line(Style::dim, "Boot:   qemu-system-x86_64 -kernel lattice_kbuild/vmlinuz");
    out("\n");
    if (!L.seeded) {
        line(Style::bold_yellow, "[warn] Run Alpine Install [6] first to seed the lattice.");
        out("\n");
    }
    if (!confirmed("Start lattice-native kernel build? [y/N] ", "Aborted.")) return;

    // The folder, the script and the container in turn: each only when the
    // one before is in place, so a build never runs on missing mounts. A
    // mount source that is a link planted by another user stops it all
    // before anything is made.
    std::string dir;
    if (!working_folder_or_stop(&dir)) return;
    const KbuildLaunch launch{seed, L.n, L.seed_steps, platform::join_path(dir, "lattice_kbuild.sh"),
                              platform::join_path(dir, "lattice_kbuild")};
    // -v may not carry a path with a colon, nor a link another user planted.
    const auto refused_mounts = [&launch] {
        const std::string why = mount_problem({launch.script_path, launch.output_dir});
        if (why.empty()) return false;
        line(Style::bold_red, "[ERR] " + why);
        out("\n");
        return true;
    };
    if (refused_mounts()) return;
    platform::run_command(make_directory(launch.output_dir).text);
    // mkdir's own errors are discarded: a folder that takes no new entry
    // gives the reason, else what is (or is not) there in its place.
    std::string reason;
    if (platform::check_directory(launch.output_dir.c_str(), &reason) != 0) {
        if (std::string refused; platform::check_folder_writable(dir.c_str(), &refused) != 0) reason = refused;
        err_tag();
        out(" Could not make %s: %s\n\n", launch.output_dir.c_str(), reason.c_str());
        return;
    }
    if (!write_or_stop(launch.script_path, "lattice_kbuild.sh", lattice_kbuild_sh(L, k))) return;
    // Checked again as the container is started: the folder and the script
    // are to be the ones just made.
    if (refused_mounts()) return;
    platform::run_command(docker_remove_kbuild_forced().text);

    out("\n");
    line(Style::bold_cyan, "Launching privileged kernel build container...");
    line(Style::bold_yellow, "Container: phi4096-kbuild");
    line(Style::bold_yellow, "Output:    " + launch.output_dir);
    line(Style::dim, "30-90+ min. Monitor: docker exec phi4096-kbuild tail -f /output/kernel_build.log");
    out("\n");
    console::flush();
    const int status = platform::run_command(docker_run_kbuild(launch).text);
    platform::run_command(docker_remove_kbuild().text);
    out("\n");
    if (status != 0) {
        err_tag();
        out(" Build container failed (exit status %d). Output in: %s\n\n", status, launch.output_dir.c_str());
        return;
    }
    line(Style::bold_green, "Build container exited. Output in: " + launch.output_dir);
    out("\n");
}

}  // namespace modules
