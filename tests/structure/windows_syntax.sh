#!/usr/bin/env bash
# Every product source but the POSIX platform files must compile for Windows:
# a syntax-only pass with the MinGW-w64 cross compiler.
# Usage: windows_syntax.sh <source root> <compiler>
set -euo pipefail
root=$1
cxx=$2
status=0
cd "$root"
# The values CMake defines for the version and the installed stage folder.
defines=(-D__USE_MINGW_ANSI_STDIO=1 '-DKESTROVA_VERSION="0.0.0"' '-DKESTROVA_STAGE_DIR=""')
for f in $(git ls-files '*.cpp' | grep -Ev '^(tests|bench)/|^platform/(timed_|interrupt_)?posix\.cpp$'); do
  "$cxx" -std=c++20 -fsyntax-only "${defines[@]}" -Wall -Wextra -Werror -I"$root" "$f" || { echo "not for Windows: $f"; status=1; }
done
[[ $status -eq 0 ]] && echo "windows syntax: every source compiles"
exit $status
