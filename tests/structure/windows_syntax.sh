#!/usr/bin/env bash
# Every product source but the POSIX platform files must compile for Windows:
# a syntax-only pass with the MinGW-w64 cross compiler.
# Usage: windows_syntax.sh <source root> <compiler> <a build folder>
set -euo pipefail
root=$1
cxx=$2
build=$3  # its generated/build_info.h carries the version and stage folder
status=0
cd "$root"
# What the Windows build defines for every source.
defines=(-D__USE_MINGW_ANSI_STDIO=1)
for f in $(git ls-files '*.cpp' | grep -Ev '^(tests|bench)/|^platform/(timed_|interrupt_)?posix\.cpp$'); do
  "$cxx" -std=c++20 -fsyntax-only "${defines[@]}" -Wall -Wextra -Werror -I"$root" -I"$build" "$f" || { echo "not for Windows: $f"; status=1; }
done
[[ $status -eq 0 ]] && echo "windows syntax: every source compiles"
exit $status
