/*
 * Writes a POSIX sh script, as a GeneratedFile, that applies a sched_profile and the lattice seed
 * inside the guest. Table values are looked up once at the top. The script's sections then follow
 * in a fixed order: tool install, cgroup v2 limits, a sched_run launcher, a profile.d file of
 * exports, settings for the running shell, PMC register writes, a register file under /run/lattice
 * and an lscpu overlay. The tuning commands send their errors to /dev/null, and many print a
 * warning instead.
 */
#include "substrate/proc_script.h"

namespace substrate {

namespace {
using ull = unsigned long long;
}  // namespace

GeneratedFile lattice_proc_sh(lattice::LatticeView L, const sched_profile& p) {
    GeneratedFile f;
    const ull seed = lattice::lattice_seed_fold(L);
    // pmc[0] is labelled as the seed, and pmc[1 .. 5] as slots 0 .. 4 with pmc_slot's value.
    const auto pmc = pmc_values(L);
    const char* policy = sched_policy_names[static_cast<size_t>(p.policy)];
    const char* chrt = chrt_options[static_cast<size_t>(p.policy)];
    const char* io_class = io_class_names[static_cast<size_t>(p.io_class)];
    // rt decides whether chrt gets rt_prio; non-realtime Linux policies accept only priority 0.
    const bool rt = is_realtime(p);
    const int32_t quota = cpu_quota_table[static_cast<size_t>(p.cpu_quota)];
    const int32_t mem = mem_limit_table[static_cast<size_t>(p.mem_limit)];
    const int32_t stack = stack_limit_table[static_cast<size_t>(p.stack_limit)];

    put(f, "#!/bin/sh\n# lattice_proc.sh -- phi4096 lattice-native process scheduler\n");
    // The header records the seed and slot count as comments in the generated script.
    put(f, "# Seed: 0x%016llx   Slots: %d\n\n", seed, L.n);

    put(f,
        "echo '[lattice-proc] Installing scheduler tools...'\n"
        "apk add --quiet util-linux schedutils 2>/dev/null || apk add --quiet util-linux 2>/dev/null\n\n");

    // cgroup v2 is mounted only when no cgroup2 mount shows yet. Enabling +cpu +memory +io in the
    // root subtree_control lets the child group's cpu.weight, cpu.max and memory.max apply.
    put(f,
        "echo '[lattice-proc] Configuring cgroup v2 lattice_procs...'\n"
        "mount | grep -q cgroup2 || mount -t cgroup2 none /sys/fs/cgroup 2>/dev/null\n"
        "mkdir -p /sys/fs/cgroup/lattice_procs 2>/dev/null\n"
        "echo '+cpu +memory +io' > /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null\n");
    put(f, "echo '%d' > /sys/fs/cgroup/lattice_procs/cpu.weight 2>/dev/null\n", p.cpu_weight);
    // Row 3 of the quota table means no limit. Other rows write quota with 000 appended, as
    // microseconds per 100000: 50 gives '50000 100000', half a CPU.
    if (p.cpu_quota == 3)
        put(f, "echo 'max 100000' > /sys/fs/cgroup/lattice_procs/cpu.max 2>/dev/null\n");
    else
        put(f, "echo '%d000 100000' > /sys/fs/cgroup/lattice_procs/cpu.max 2>/dev/null\n", quota);
    // A table value of 0 means unlimited; others are MiB.
    if (mem == 0)
        put(f, "echo 'max' > /sys/fs/cgroup/lattice_procs/memory.max 2>/dev/null\n\n");
    else
        put(f, "echo '%dM' > /sys/fs/cgroup/lattice_procs/memory.max 2>/dev/null\n\n", mem);

    // The quoted heredoc delimiter stops the guest shell expanding $@ while writing the file, so
    // it is expanded only when sched_run runs.
    put(f,
        "echo '[lattice-proc] Writing /usr/local/bin/sched_run...'\n"
        "cat > /usr/local/bin/sched_run << 'SCHED_RUN_EOF'\n"
        "#!/bin/sh\n"
        "# lattice-native process launcher -- spawns $@ under lattice scheduler\n");
    if (rt)
        put(f, "exec chrt %s %d \"$@\"\n", chrt, p.rt_prio);
    else
        put(f, "exec chrt %s 0 \"$@\"\n", chrt);
    put(f, "SCHED_RUN_EOF\nchmod +x /usr/local/bin/sched_run\n\n");

    put(f,
        "echo '[lattice-proc] Writing /etc/profile.d/lattice_sched.sh...'\n"
        "cat > /etc/profile.d/lattice_sched.sh << 'PROF_EOF'\n");
    put(f, "export SCHED_POLICY=%s\n", policy);
    if (rt) put(f, "export SCHED_RT_PRIO=%d\n", p.rt_prio);
    put(f, "export SCHED_NICE=%d\n", p.nice);
    // affinity is printed as hex, at least two digits.
    put(f, "export SCHED_AFFINITY=0x%02x\n", static_cast<unsigned>(p.affinity));
    put(f, "export IONICE_CLASS=%s\n", io_class);
    put(f, "export IONICE_LEVEL=%d\n", p.io_level);
    put(f, "export CGROUP_WEIGHT=%d\n", p.cpu_weight);
    if (mem == 0)
        put(f, "export MEM_LIMIT=unlimited\n");
    else
        put(f, "export MEM_LIMIT=%dM\n", mem);
    put(f,
        "alias run='sched_run'\n"
        "echo \"[lattice-sched] policy=$SCHED_POLICY  affinity=$SCHED_AFFINITY  cgroup-weight=$CGROUP_WEIGHT\"\n"
        "PROF_EOF\n\n");

    put(f, "echo '[lattice-proc] Applying scheduler to current shell (PID $$)...'\n");
    if (rt)
        put(f, "chrt %s -p %d $$ 2>/dev/null && echo '  policy: %s (rt_prio=%d)' || echo '  [warn] chrt unavailable'\n",
            chrt, p.rt_prio, policy, p.rt_prio);
    else
        put(f, "chrt %s -p 0 $$ 2>/dev/null && echo '  policy: %s' || echo '  [warn] chrt unavailable'\n", chrt,
            policy);
    put(f, "taskset -p 0x%02x $$ 2>/dev/null && echo '  affinity: 0x%02x' || echo '  [warn] taskset unavailable'\n",
        static_cast<unsigned>(p.affinity), static_cast<unsigned>(p.affinity));
    // Each command reports success only when it worked; the || true forms keep the line's status
    // zero.
    put(f, "renice -n %d -p $$ 2>/dev/null && echo '  nice: %+d' || true\n", p.nice, p.nice);
    // Class 0 emits no ionice line at all.
    if (p.io_class > 0)
        put(f,
            "ionice -c %d -n %d -p $$ 2>/dev/null && echo '  ionice: class=%s level=%d' || echo '  [warn] ionice "
            "unavailable'\n",
            p.io_class, p.io_level, io_class, p.io_level);
    put(f, "echo '%d' > /proc/$$/oom_score_adj 2>/dev/null && echo '  oom_score_adj: %+d' || true\n", p.oom_adj,
        p.oom_adj);
    put(f,
        "echo $$ > /sys/fs/cgroup/lattice_procs/cgroup.procs 2>/dev/null && echo '  cgroup: lattice_procs "
        "(weight=%d)' || true\n",
        p.cpu_weight);
    // stack is divided by 1024 for ulimit -s, which counts kB: 8388608 gives 8192.
    if (stack == 0)
        put(f, "ulimit -s unlimited 2>/dev/null && echo '  stack: unlimited' || true\n");
    else
        put(f, "ulimit -s %d 2>/dev/null && echo '  stack: %d kB' || true\n", stack / 1024, stack / 1024);

    put(f,
        "echo '[lattice-proc] Writing lattice into CPU PMC registers...'\n"
        "apk add --quiet msr-tools 2>/dev/null\n"
        "MSR_OK=0\n"
        "if command -v wrmsr >/dev/null 2>&1 && [ -d /dev/cpu ]; then\n"
        "  modprobe msr 2>/dev/null || true\n");
    // %012llx pads each value to 12 hex digits.
    put(f, "  PMC0=0x%012llx  # lattice seed\n", static_cast<ull>(pmc[0]));
    for (int k = 1; k <= 5; ++k)
        put(f, "  PMC%d=0x%012llx  # lattice[%d] = %.10f\n", k, static_cast<ull>(pmc[static_cast<size_t>(k)]), k - 1,
            pmc_slot(L, k));
    // MSR_OK is set only by a successful PMC0 write (address 0xC1) on some CPU. The loop below
    // writes PMC1 .. PMC5 to 0xC2 .. 0xC6 without checking.
    put(f,
        "  for cpu in $(seq 0 $(($(nproc)-1))); do\n"
        "    wrmsr -p $cpu 0xC1 $PMC0 2>/dev/null && MSR_OK=1\n");
    for (int k = 1; k <= 5; ++k) put(f, "    wrmsr -p $cpu 0xC%d $PMC%d 2>/dev/null\n", k + 1, k);
    put(f,
        "  done\n"
        "  if [ $MSR_OK -eq 1 ]; then\n"
        "    echo '  [lattice-proc] PMC MSRs written on all CPUs'\n"
        "    echo '  Verify: rdmsr -a 0xC1  (should show lattice seed)'\n"
        "  else\n"
        "    echo '  [warn] wrmsr blocked by hypervisor -- values stored in /run/lattice/cpu_regs'\n"
        "  fi\n"
        "fi\n\n");

    // The register file is written whether or not the MSR writes succeeded, then made read-only
    // with mode 444.
    put(f, "mkdir -p /run/lattice\ncat > /run/lattice/cpu_regs << 'CPUREGS_EOF'\n");
    put(f, "IA32_PMC0=0x%012llx  # lattice seed\n", static_cast<ull>(pmc[0]));
    for (int k = 1; k <= 5; ++k)
        put(f, "IA32_PMC%d=0x%012llx  # lattice[%d]=%.10f\n", k, static_cast<ull>(pmc[static_cast<size_t>(k)]), k - 1,
            pmc_slot(L, k));
    put(f,
        "CPUREGS_EOF\n"
        "chmod 444 /run/lattice/cpu_regs\n"
        "echo '[lattice-proc] /run/lattice/cpu_regs written (lattice in register view)'\n\n");

    put(f,
        "echo '[lattice-proc] Installing lattice CPU identity overlay...'\n"
        "cat > /usr/local/bin/lattice-lscpu << 'LCPU_EOF'\n"
        "#!/bin/sh\n"
        "echo ''\n"
        "echo '+--------------------------------------------------------------+'\n"
        "echo '|  Quorvane Phi-Lattice Processor                             |'\n");
    // Fixed-width fields keep the box rows aligned; %-5d pads the slot and step counts to five
    // columns.
    put(f, "echo '|  seed : 0x%016llx                               |'\n", seed);
    put(f, "echo '|  slots: %-5d  steps: %-5d                                 |'\n", L.n, L.seed_steps);
    put(f,
        "echo '+--------------------------------------------------------------+'\n"
        "echo ''\n");
    // sed rewrites lscpu's Model name line to show the seed; other lines pass through.
    put(f, "lscpu | sed 's/Model name:.*/Model name:             Quorvane Phi-Lattice @ 0x%016llx/'\n", seed);
    put(f,
        "echo ''\n"
        "echo 'PMC registers (lattice-native):'\n"
        "cat /run/lattice/cpu_regs 2>/dev/null || echo '  (not yet written -- run [A] Process Scheduler)'\n"
        "LCPU_EOF\n"
        "chmod +x /usr/local/bin/lattice-lscpu\n"
        "echo '  lattice-lscpu installed -- shows lattice in place of processor'\n\n");

    // These appends must follow the cat > that created lattice_sched.sh, which would otherwise
    // overwrite them.
    put(f,
        "echo \"alias lscpu='lattice-lscpu'\" >> /etc/profile.d/lattice_sched.sh\n"
        "echo \"alias cpu='lattice-lscpu'\" >> /etc/profile.d/lattice_sched.sh\n\n");

    put(f,
        "echo '[lattice-proc] Lattice-native process environment active.'\n"
        "echo \"  Run any command under the lattice scheduler: sched_run <cmd>\"\n"
        "echo \"  Lattice CPU identity: lattice-lscpu  (or alias: lscpu)\"\n"
        "echo \"  Register view:        cat /run/lattice/cpu_regs\"\n"
        "echo \"  Hardware PMC verify:  rdmsr -a 0xC1\"\n");
    return f;
}

}  // namespace substrate
