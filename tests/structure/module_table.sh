#!/usr/bin/env bash
# The module list lives in one table, kModules in app/main.cpp; the lists a
# reader meets elsewhere must name the same keys and modules in the same
# order: the manual page's and the README's module table.
# Usage: module_table.sh <source root>
set -euo pipefail
root=$1
status=0
# "{'7', "Lattice Shell        interactive ..." -> "7 Lattice Shell"
table=$(sed -n "s/^ *{'\\(.\\)', \"\\([^\"]*\\)\".*/\\1 \\2/p" "$root/app/main.cpp" | sed 's/   *.*$//; s/  .*$//')
[[ -n "$table" ]] || { echo "no rows found in app/main.cpp's kModules"; exit 1; }
# The manual page: the rows between .TS/l l. and .TE, "key<TAB>name".
man=$(sed -n '/^\.TS/,/^\.TE/p' "$root/packaging/kestrova.1.in" | grep -P '^.\t' | tr '\t' ' ')
# The README: its "| key | module | what it does |" table, quit left out.
readme=$(sed -n '/^| key | module | what it does |/,/^$/p' "$root/README.md" |
  sed -n 's/^| \(.\) | \([^|]*\) |.*/\1 \2/p' | sed 's/ *$//' | grep -v '^Q ')
check() {
  if [[ "$2" != "$table" ]]; then
    echo "$1 lists other modules than kModules:"
    diff <(echo "$table") <(echo "$2") || true
    status=1
  fi
}
check "packaging/kestrova.1.in" "$man"
check "README.md" "$readme"
[[ $status -eq 0 ]] && echo "module table: the manual page and the README list kModules' $(wc -l <<<"$table") modules"
exit $status
