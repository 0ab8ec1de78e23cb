#!/usr/bin/env bash
# The same binary on older and newer processors, emulated by qemu-user: no
# run may die of an illegal instruction, and the CPU paths chosen at run
# time give the same lattice and the same verdicts as the host does.
# Usage: old_cpu.sh <kestrova binary>
set -uo pipefail
bin=$1
qemu=$(command -v qemu-x86_64) || { echo "qemu-x86_64 is missing (Debian package qemu-user)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { echo "FAIL ($cpu): $*"; status=1; }
emulate() { "$qemu" -cpu "$cpu" "$bin" "$@" 2>>"$work/qemu.err"; }

# Verdict markers of the crypto and codec modules, with their counts.
verdicts() { grep -aoE '\[(OK|FAIL|FAILED|MISS|ERR|X)[^]]*\]' | sort | uniq -c; }

native_shell=$(printf 'seed\nstats\nquery 4095\nexit\n' | "$bin" 7)
for key in E F G H; do printf 'n\n' | "$bin" "$key" | verdicts > "native_$key"; done

for cpu in Nehalem Haswell; do
  shell=$(printf 'seed\nstats\nquery 4095\nexit\n' | emulate 7) || fail "[7] exited $?"
  [[ "$shell" == "$native_shell" ]] || fail "[7] seed and stats differ from the host's"
  for key in E F G H; do
    out=$(printf 'n\n' | emulate "$key") || fail "[$key] exited $?"
    diff -q <(verdicts <<<"$out") "native_$key" >/dev/null || fail "[$key] verdicts differ from the host's"
  done
  out=$(printf 'n\n' | emulate C) || fail "[C] exited $?"
  grep -q 'Lattice is now' <<<"$out" || fail "[C] did not finish"
done

# [D] on a processor without AVX2: the skip line, and the lattice as it was.
cpu=Nehalem
out=$(printf '7\nseed\nstats\nexit\n\nD\n\n7\nstats\nexit\n\nq\n' | emulate) || fail "[D] exited $?"
grep -q '\[skip\] AVX2 not available' <<<"$out" || fail "[D] did not skip"
stats=$(grep -a 'Min:' <<<"$out")
[[ $(wc -l <<<"$stats") -eq 2 && $(sed -n 1p <<<"$stats") == $(sed -n 2p <<<"$stats") ]] || fail "[D] changed the lattice"
# With AVX2 and FMA (emulated, so this takes several minutes): the vector path.
cpu=Haswell
out=$(printf 'n\n' | emulate D) || fail "[D] exited $?"
grep -q 'Lattice: 4096 unique slots' <<<"$out" || fail "[D] did not run its AVX2 path"
grep -q 'adj_eq=0' <<<"$out" || fail "[D] jitter init has equal neighbours"
[[ $status -ne 0 ]] && grep -v 'TCG doesn.t support' "$work/qemu.err"
[[ $status -eq 0 ]] && echo "old and new CPUs: the same lattice and verdicts, no illegal instruction"
exit $status
