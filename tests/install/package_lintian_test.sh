#!/usr/bin/env bash
# The Debian package passes lintian at --pedantic with no error, warning or
# pedantic note, and its programs carry the hardening of a Debian build.
#     package_lintian_test.sh RELEASE_BUILD
set -euo pipefail
here=$(dirname "$0")
. "$here/package_build.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "$*" >&2; exit 1; }

build_package "$1" "$out"
command -v lintian >/dev/null || fail "lintian is not installed (apt-get install lintian)"
# Exit status 1 is tags found, 2 and above lintian itself failing.
status=0
lintian --pedantic --info "$deb" >"$out/lintian.log" 2>&1 || status=$?
[ "$status" -le 1 ] || fail "lintian failed ($status): $(cat "$out/lintian.log")"
tags=$(grep -E '^[EWP]: ' "$out/lintian.log" || true)
[ -z "$tags" ] || fail "lintian --pedantic reports:
$tags"

# The hardening, read from the programs themselves.
dpkg-deb -x "$deb" "$out/root"
for program in usr/bin/kalventor usr/libexec/kalventor/kalventor-command; do
    elf="$out/root/$program"
    header=$(readelf -h "$elf"); segments=$(readelf -lW "$elf")
    dynamic=$(readelf -dW "$elf"); symbols=$(readelf --dyn-syms -W "$elf")
    grep -q 'Type: *DYN' <<<"$header" || fail "$program is not position-independent"
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no read-only relocations (relro)"
    grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "$program is not bound at start-up (bindnow)"
    stack=$(grep -A1 GNU_STACK <<<"$segments")
    grep -q 'RW ' <<<"$stack" || fail "$program has an executable stack"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
    grep -qE ' __[a-z]+_chk@' <<<"$symbols" || fail "$program calls no fortified C library function"
done
# ncursesw is the system's shared library, not a copy inside the program.
grep -q 'NEEDED.*libncursesw\.so' <<<"$(readelf -dW "$out/root/usr/bin/kalventor")" ||
    fail "kalventor does not use the shared ncursesw"
