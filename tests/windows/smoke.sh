#!/usr/bin/env bash
# The Windows executables under Wine against the Linux build: the same
# output once CR LF line ends are made LF, for the modules whose output is
# fixed; [6] with both Windows stage programs; [A]'s process lines.
# Usage: smoke.sh <folder of the .exe files> <folder of the Linux build's bin>
set -uo pipefail
win=$1
linux=$2
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || { echo "wine64 is missing (Debian package wine64)"; exit 1; }
export WINEPREFIX="$win/../wineprefix" WINEDEBUG=-all
status=0
fail() { echo "FAIL: $*"; status=1; }
run_win() { (cd "$win" && printf "$1" | "$wine" kestrova.exe "${@:2}" 2>/dev/null | sed 's/\r$//'); }
run_linux() { (cd "$linux" && printf "$1" | ./kestrova "${@:2}"); }

for case in "7|seed\nstats\nquery 4095\nreset 100\nseed 3\nstats\nexit\n" "4|30\n" "3|\n\n" "x|"; do
  key=${case%%|*}
  input=${case#*|}
  [[ "$(run_win "$input" "$key")" == "$(run_linux "$input" "$key")" ]] || fail "[$key] differs from the Linux build"
done
out=$(run_win '\n\n\n' 6)
grep -q 'morrowen.exe --N 8192 --steps 1024  2>&1' <<<"$out" || fail "[6] stage 2 command line"
grep -q '\[OK\] Alpine install complete' <<<"$out" || fail "[6] did not complete"
out=$(run_win 'n\n' A)
grep -q 'PriorityClass: ' <<<"$out" || fail "[A] priority class line"
grep -q 'AffinityMask:  0x' <<<"$out" || fail "[A] affinity line"
[[ $status -eq 0 ]] && echo "windows smoke: the .exe under Wine prints what the Linux build prints"
exit $status
