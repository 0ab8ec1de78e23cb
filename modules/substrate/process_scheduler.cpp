// [A] Process Scheduler: a per-process scheduling profile from slots 41-50,
// the register view of the seed and slots 0-4, the nearest priority class
// and affinity applied to this process, and on confirmation the profile
// pushed into the running guest container.
#include <bit>
#include <cinttypes>
#include <string>

#include "modules/modules.h"
#include "modules/shared/files.h"
#include "modules/shared/format.h"
#include "modules/shared/screen.h"
#include "modules/state.h"
#include "platform/platform.h"
#include "substrate/docker.h"
#include "substrate/proc_script.h"
#include "substrate/sched_profile.h"

namespace modules {

using namespace ::substrate;

namespace {

// `before`, the value in bold-green, then `after` and the line end.
void row(const char* before, const std::string& value, const char* after) {
    // The before and after text is plain and only the value is bold-green; the callers pad `after`
    // with spaces so that the slot tags line up in one column.
    out("%s", before);
    styled(Style::bold_green, "%s", value.c_str());
    out("%s\n", after);
}

// Rows that do not apply are left out: the RT priority appears only for a realtime policy, and the
// I/O level only for I/O classes 1 and 2.
void show_profile(const sched_profile& p) {
    char policy[32];
    // %-16s pads the policy name to 16 columns, so its slot tag lines up with the others.
    std::snprintf(policy, sizeof policy, "%-16s", sched_policy_names[static_cast<size_t>(p.policy)]);
    row("    Sched policy       : ", policy, "  slot[41]");
    if (is_realtime(p)) row("    RT priority        : ", format("%d", p.rt_prio), "                slot[42]");
    row("    Nice value         : ", format("%+d", p.nice), "               slot[17]");
    char cpus[32];
    // The number of CPUs is the count of set bits in the mask: 0x05 gives "(2 CPU(s))".
    std::snprintf(cpus, sizeof cpus, "  (%d CPU(s))", std::popcount(static_cast<unsigned>(p.affinity)));
    // The temporary std::string lives until the end of the full expression, so its c_str() stays
    // valid for the whole row call.
    row("    CPU affinity mask  : ", format("0x%02x", static_cast<unsigned>(p.affinity)),
        (std::string("            slot[43]") + cpus).c_str());
    row("    cgroup cpu.weight  : ", format("%-6d", p.cpu_weight), "          slot[44]  (1=min, 10000=max)");
    // Quota index 3 gets the "(unlimited)" label; the figure printed still comes from the table.
    row("    CPU quota %        : ", format("%d%%", cpu_quota_table[static_cast<size_t>(p.cpu_quota)]),
        p.cpu_quota == 3 ? " (unlimited)  slot[45]" : "              slot[45]");
    row("    OOM score adj      : ", format("%+d", p.oom_adj), "            slot[46]");
    char io[32];
    std::snprintf(io, sizeof io, "%-12s", io_class_names[static_cast<size_t>(p.io_class)]);
    row("    I/O class          : ", io, "   slot[47]");
    if (p.io_class == 1 || p.io_class == 2)
        row("    I/O level          : ", format("%d", p.io_level), "                slot[48]");
    const int32_t mem = mem_limit_table[static_cast<size_t>(p.mem_limit)];
    // A table entry of 0 is shown as "unlimited" instead of "0M".
    if (mem == 0)
        row("    Memory cgroup max  : ", "unlimited", "        slot[49]");
    else
        row("    Memory cgroup max  : ", format("%dM", mem), "            slot[49]");
    const int32_t stack = stack_limit_table[static_cast<size_t>(p.stack_limit)];
    if (stack == 0)
        row("    Stack ulimit       : ", "unlimited", "        slot[50]");
    else
        row("    Stack ulimit       : ", format("%d kB", stack / 1024), "         slot[50]");
}

// PMC0 shows the seed, and PMC1-PMC5 show slots 0-4 with MSR labels 0xC2-0xC6, so k = 1 prints
// "PMC1 (0xC2)" next to lattice[0]. The wrmsr and fallback lines are fixed text.
void show_registers(lattice::LatticeView L) {
    line(Style::bold, "Lattice in x86 CPU registers (IA32_PMC0-5):");
    const auto pmc = pmc_values(L);
    row("    PMC0 (0xC1) : ", format("0x%012" PRIx64, pmc[0]), "  <- lattice seed");
    for (int k = 1; k <= 5; ++k) {
        char label[32], after[64];
        std::snprintf(label, sizeof label, "    PMC%d (0xC%d) : ", k, k + 1);
        std::snprintf(after, sizeof after, "  <- lattice[%d] = %.8f", k - 1, pmc_slot(L, k));
        row(label, format("0x%012" PRIx64, pmc[static_cast<size_t>(k)]), after);
    }
    out("    ");
    styled(Style::dim, "Written to all 8 CPUs via wrmsr.  Verify: rdmsr -a 0xC1");
    out("\n");
    line(Style::dim, "Fallback always written to: /run/lattice/cpu_regs");
    line(Style::dim, "lattice-lscpu overrides 'Model name' with Quorvane identity");
    out("\n");
}

// The nearest priority class and the affinity mask, on this process; each
// line is printed only when the system accepted the change.
void apply_to_process(const sched_profile& p) {
    line(Style::bold, "Applying to current Windows process...");
    const PriorityClass c = priority_class_for(p);
    if (platform::set_priority_class(c)) {
        out("    ");
        styled(Style::bold_green, "PriorityClass: %s", priority_class_name(c));
        out("\n");
    }
    // If both masks cannot be read, the affinity step is skipped entirely and nothing is printed
    // for it.
    uint64_t process = 0, system = 0;
    if (platform::process_affinity(&process, &system)) {
        // The mask is built from the profile's affinity and the system mask, and is printed next
        // to the system mask so the two can be compared.
        const uint64_t mask = effective_affinity(p.affinity, system);
        if (platform::set_process_affinity(mask)) {
            out("    ");
            styled(Style::bold_green, "AffinityMask:  0x%" PRIx64 "  (system: 0x%" PRIx64 ")", mask, system);
            out("\n");
        }
    }
}

}  // namespace

// Shows the profile and the registers, then applies the priority class and affinity to this
// process with no prompt. Only the push into the container waits for confirmation, and it needs
// the container to be running.
void process_scheduler() {
    const lattice::LatticeView L = g_lattice;
    const sched_profile p = derive_sched_profile(L);
    console::box_banner("|  Process Scheduler  --  Lattice-Native Process Engine       |");
    line(Style::bold, "Lattice-derived process parameters (slots 41-50):");
    show_profile(p);
    out("\n");
    line(Style::dim, "Linux side: chrt | taskset | ionice | cgroup v2");
    line(Style::dim, "Writes /usr/local/bin/sched_run (lattice-pinned launcher)");
    line(Style::dim, "Writes /etc/profile.d/lattice_sched.sh (env for all shells)");
    out("\n");
    show_registers(L);
    apply_to_process(p);

    out("\n");
    if (!confirmed("Apply to phi4096-lattice container? [y/N] ", "Skipped.")) return;
    const ContainerState state = lattice_container_state();
    // The state query can take time, so an interrupt during it stops here before any warning or
    // writing.
    if (console::interrupted()) return;
    if (state != ContainerState::running) {
        line(Style::bold_red, "[warn] phi4096-lattice not running. Start via [8] Alpine OS Shell first.");
        out("\n");
        return;
    }
    // The script, its copy and its run in turn, each only when the one before
    // worked: a failed copy would run an older script left in the guest.
    std::string dir;
    if (!working_folder_or_stop(&dir)) return;
    const std::string path = platform::join_path(dir, "lattice_proc.sh");
    // The script is built from g_lattice as it is read at this point, not from the snapshot L
    // taken on entry.
    if (!write_or_stop(path, "lattice_proc.sh", lattice_proc_sh(g_lattice, derive_sched_profile(g_lattice)))) return;
    // The blank line below is printed whether or not the copy and the run worked; the success
    // lines need both.
    const bool ran = copy_and_run(docker_copy_proc_script(path), docker_exec_proc_script(), "lattice_proc.sh");
    out("\n");
    if (!ran) return;
    line(Style::bold_green, "Lattice-native process environment applied.");
    out("    ");
    styled(Style::dim, "sched_run  is now available inside the container.");
    out("\n");
    line(Style::dim, "All new shells will source /etc/profile.d/lattice_sched.sh");
    out("\n");
}

}  // namespace modules
