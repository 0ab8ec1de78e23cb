#!/usr/bin/env bash
# The packages as a user gets them, each unpacked into a fresh folder and
# run from a folder of its own:
#   the zip      under a new Wine prefix: --version, [6] finds both stage
#                programs beside kestrova.exe and seeds the lattice, [F]
#                completes its handshake; README.txt is the user guide as
#                plain text with CR LF ends
#   the .deb     lintian reports no error; unpacked with dpkg-deb -x:
#                --version, [6], [G]; every file under /usr; the user guide
#                and its pictures in /usr/share/doc/kestrova, where --help
#                says; the manual page holds the guide's module text
#   the tarball  the same files as `cmake --install`
# Usage: check_packages.sh <dist folder> <linux build folder> <version>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
version=$3
zip="$dist/kestrova-$version-windows-x86_64.zip"
tgz="$dist/kestrova-$version-linux-x86_64.tar.gz"
deb="$dist/kestrova_${version}_amd64.deb"

tmp=$(mktemp -d /tmp/kestrova-packages-XXXXXX)
export WINEDEBUG=-all WINEPREFIX="$tmp/wineprefix"
cleanup() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fails=0
fail() {
  echo "FAIL: $*" >&2
  fails=$((fails + 1))
}
# expect <what> <output file> <text that must be in it>...
expect() {
  local what=$1 file=$2
  shift 2
  for text in "$@"; do
    grep -qF -- "$text" "$file" || fail "$what: no '$text' in its output (in $file)"
  done
}
same() {  # same <what> <expected> <actual>
  [[ "$2" == "$3" ]] || fail "$1: expected
$2
got
$3"
}
files_in() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }
esc=$'\e'

echo "== the Windows zip: $(basename "$zip")"
unzipped="$tmp/My Downloads"  # a space in the path, as in a user's folder
mkdir -p "$unzipped" "$tmp/elsewhere"
(cd "$unzipped" && cmake -E tar xf "$zip")
top="$unzipped/kestrova-$version-windows-x86_64"
same "zip contents" "$(printf '%s\n' README.txt kestrova.exe morrowen.exe quillane.exe)" "$(files_in "$top")"
lines=$(wc -l <"$top/README.txt")
((lines > 0 && $(grep -c $'\r$' "$top/README.txt") == lines)) && [[ $(tail -c 1 "$top/README.txt") == "" ]] ||
  fail "README.txt has a line without CR LF"
# The guide as plain text: its headings and module sections, none of the
# repository README's building text, no markdown fences or pictures.
expect "README.txt" "$top/README.txt" "Kestrova user guide"$'\r' "[8] Alpine OS Shell"$'\r' \
  "Troubleshooting"$'\r' "NO_COLOR" "    sudo apt install ./kestrova_${version}_amd64.deb"$'\r'
! grep -qE '^```|!\[|scripts/(run|test)|\*\*' "$top/README.txt" || fail "README.txt is not the plain-text guide"
wine=/usr/lib/wine/wine64
(cd "$tmp/elsewhere" && "$wine" "$top/kestrova.exe" --version </dev/null >"$tmp/zip-version.txt" 2>"$tmp/wine.err") ||
  fail "kestrova.exe --version: exit status $?"
same "kestrova.exe --version" "kestrova $version"$'\r' "$(cat "$tmp/zip-version.txt")"
(cd "$tmp/elsewhere" && "$wine" "$top/kestrova.exe" --help </dev/null 2>>"$tmp/wine.err" | tail -n 1 >"$tmp/zip-help.txt")
same "kestrova.exe --help, its last line" "User guide: README.txt, in the folder of kestrova.exe"$'\r' "$(cat "$tmp/zip-help.txt")"
(cd "$tmp/elsewhere" && printf '\n\n\n' | "$wine" "$top/kestrova.exe" 6 >"$tmp/zip-6.txt" 2>>"$tmp/wine.err") ||
  fail "kestrova.exe 6: exit status $?"
expect "kestrova.exe 6" "$tmp/zip-6.txt" \
  "  quillane.exe : $esc[1;32mfound" "  morrowen.exe   : $esc[1;32mfound" \
  "\"$(echo "Z:$top" | tr / '\\')\\morrowen.exe\" --N 8192 --steps 1024  2>&1" \
  "    quillane: phi-Weyl fill of 4096 slots (CPU)" "    morrowen: dual-slot resonance classifier" \
  "[OK] Alpine install complete" "[OK] In-memory lattice seeded: 4096 slots, 50 resonance steps."
(cd "$tmp/elsewhere" && "$wine" "$top/kestrova.exe" F </dev/null >"$tmp/zip-F.txt" 2>>"$tmp/wine.err") ||
  fail "kestrova.exe F: exit status $?"
expect "kestrova.exe F" "$tmp/zip-F.txt" "Noise_XX handshake complete"
[[ -z $(ls -A "$tmp/elsewhere") ]] || fail "the zip's copy left files in the current folder: $(ls -A "$tmp/elsewhere")"

echo "== the Debian package: $(basename "$deb")"
lintian --fail-on error --info "$deb" >"$tmp/lintian.txt" 2>&1 || fail "lintian: $(cat "$tmp/lintian.txt")"
grep -v 'running with root privileges' "$tmp/lintian.txt" >"$tmp/lintian-tags.txt" || true
if [[ -s $tmp/lintian-tags.txt ]]; then sed 's/^/  lintian: /' "$tmp/lintian-tags.txt"; else echo "  lintian: no tags"; fi
dpkg-deb -f "$deb" Package Section Architecture Version Depends >"$tmp/control.txt"
expect ".deb control" "$tmp/control.txt" "Package: kestrova" "Section: utils" "Architecture: amd64" \
  "Version: $version" "Depends: libc6"
dpkg-deb -x "$deb" "$tmp/root"
outside=$(cd "$tmp/root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || fail ".deb has files outside /usr: $outside"
root_bin="$tmp/root/usr/bin/kestrova"
same "kestrova --version" "kestrova $version" "$(cd "$tmp/elsewhere" && "$root_bin" --version)"
(cd "$tmp/elsewhere" && printf '\n\n\n' | "$root_bin" 6 >"$tmp/deb-6.txt") || fail "kestrova 6: exit status $?"
expect "kestrova 6 (.deb)" "$tmp/deb-6.txt" \
  "  quillane.exe : $esc[1;32mfound" "  morrowen.exe   : $esc[1;32mfound" \
  "$tmp/root/usr/libexec/kestrova/morrowen.exe --N 8192 --steps 1024  2>&1" \
  "[OK] Alpine install complete" "[OK] In-memory lattice seeded: 4096 slots, 50 resonance steps."
(cd "$tmp/elsewhere" && "$root_bin" G </dev/null >"$tmp/deb-G.txt") || fail "kestrova G: exit status $?"
[[ $(grep -c "\[OK\]" "$tmp/deb-G.txt") -eq 4 ]] || fail "kestrova G: not four round trips OK: $(cat "$tmp/deb-G.txt")"
[[ -z $(ls -A "$tmp/elsewhere") ]] || fail "the .deb's copy left files in the current folder"
doc="$tmp/root/usr/share/doc/kestrova"
cmp -s "$root/docs/user-guide.md" "$doc/user-guide.md" || fail ".deb: no user guide in /usr/share/doc/kestrova"
for svg in "$root"/docs/screens/*.svg; do
  cmp -s "$svg" "$doc/screens/$(basename "$svg")" || fail ".deb: no picture $(basename "$svg") beside the guide"
done
[[ ! -e $doc/README.md ]] || fail ".deb: ships the repository's README"
"$root_bin" --help | tail -n 1 >"$tmp/help-last.txt"
expect "kestrova --help" "$tmp/help-last.txt" "User guide: /usr/share/doc/kestrova/user-guide.md"
zcat "$tmp/root/usr/share/man/man1/kestrova.1.gz" >"$tmp/kestrova.1"
expect "the manual page" "$tmp/kestrova.1" ".B [H] PhiSign" "Asks: \fBn\fR (2 to 18446744073709551615" \
  ".SH ENVIRONMENT" "\fBNO_COLOR\fR" "\fBDOCKER_HOST\fR" ".SH \"EXIT STATUS\"" ".SH EXAMPLES" \
  "on yes, \fBphi_random.bin\fR (4096 bytes) in the current folder;"

echo "== the tarball: $(basename "$tgz")"
mkdir -p "$tmp/tar" && (cd "$tmp/tar" && tar xzf "$tgz")
cmake --install "$linux_build" --prefix "$tmp/installed" >/dev/null
same "tarball contents (as the install)" "$(files_in "$tmp/installed")" \
  "$(files_in "$tmp/tar/kestrova-$version-linux-x86_64")"
same "the .deb's files (as the install, under /usr)" "$(files_in "$tmp/installed")" "$(files_in "$tmp/root/usr")"
same "kestrova --version (tarball)" "kestrova $version" \
  "$(cd "$tmp/elsewhere" && "$tmp/tar/kestrova-$version-linux-x86_64/bin/kestrova" --version)"

for f in "$zip" "$tgz" "$deb"; do echo "  $(basename "$f"): $(stat -c %s "$f") bytes"; done
if ((fails)); then
  echo "== $fails package check(s) failed" >&2
  exit 1
fi
echo "== packages: all checks passed"
