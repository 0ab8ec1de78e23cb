#!/usr/bin/env bash
# The C program that lattice_quantum.sh compiles in the guest, taken out of
# the script, built with the script's own gcc command line and run where
# the processor has AVX2: three figure lines and the accumulator line.
# Usage: quantum_program.sh <lattice_quantum.sh>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n "/^cat > \/tmp\/lattice_q.c << 'CEOF'$/,/^CEOF$/p" "$1" | sed '1d;$d' > "$work/lattice_q.c"
build=$(grep -o 'gcc -O3 -mavx2 -mfma -ffast-math -o /tmp/avx2_seed /tmp/lattice_q.c -lm' "$1")
${build//\/tmp\//$work/}
if ! grep -q avx2 /proc/cpuinfo; then echo "compiled; not run (no AVX2 here)"; exit 0; fi
out=$("$work/avx2_seed")
echo "$out"
num='[ ]*[0-9]+\.[0-9]+'
grep -Eq "^  phi-Weyl fill: $num ns/slot $num Mslot/s$" <<<"$out"
grep -Eq "^  FMA resonance step: $num ns/slot $num GFLOPS$" <<<"$out"
grep -Eq "^  Analog score f32x8: $num ns/slot $num Gscore/s$" <<<"$out"
grep -Eq "^  \(acc=[0-9]+\.[0-9]{3}\)$" <<<"$out"
[[ $(wc -l <<<"$out") -eq 4 ]]
echo "quantum program: built with the script's command line, four lines as expected"
