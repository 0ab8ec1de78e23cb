#!/usr/bin/env bash
# Checks the include arrows between layers: each folder may include only the
# folders listed for it, so no library reaches up to a screen, the entry
# point or the UI helpers, and only platform/ calls the OS or tells the
# systems apart.
# Usage: layers.sh <source root>
set -euo pipefail
root=$1
declare -A allowed=(
  [base]="base"
  [platform]="platform base"
  [hardware]="hardware platform base"
  [console]="console platform base"
  [lattice]="lattice hardware platform base"
  [numtheory]="numtheory hardware platform base"
  [crypto]="crypto hardware platform base"
  [codec]="codec base"
  [substrate]="substrate lattice numtheory hardware platform base"
  [modules]="modules lattice numtheory crypto codec substrate hardware console platform base generated"
  [app]="app modules substrate console platform base generated"
)
# OS headers belong to platform/ alone (hardware/ reads CPUID through the
# compiler's intrinsics headers, which are not OS services).
os_headers='<(unistd|termios|fcntl|windows|bcrypt|sys/[a-z_]+|pty|dirent|sched|pthread)\.h>'

status=0
for dir in "${!allowed[@]}"; do
  [[ -d "$root/$dir" ]] || continue
  while IFS= read -r -d '' file; do
    while IFS= read -r inc; do
      top=${inc%%/*}
      if [[ " ${allowed[$dir]} " != *" $top "* ]]; then
        echo "${file#$root/}: includes \"$inc\" ($dir/ may include: ${allowed[$dir]})"
        status=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    if [[ $dir != platform ]] && grep -Eq "^#include $os_headers" "$file"; then
      echo "${file#$root/}: an OS header outside platform/: $(grep -Eo "^#include $os_headers" "$file" | head -1)"
      status=1
    fi
    # What differs between the systems is the platform's (base/ keeps only
    # compiler matters, such as MinGW's fma).
    if [[ $dir != platform && $dir != base ]] && grep -q '_WIN32' "$file"; then
      echo "${file#$root/}: a _WIN32 branch outside platform/ and base/"
      status=1
    fi
  done < <(find "$root/$dir" \( -name '*.cpp' -o -name '*.h' \) -print0)
done
[[ $status -eq 0 ]] && echo "layers: every include arrow points down"
exit $status
