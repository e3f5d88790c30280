#!/usr/bin/env bash
# The Debian package: built by CPack, holding the program, its interpreter and
# the manual under /usr; installed and removed with dpkg where this machine
# lets the test do so (root, and no kalventor package of someone else's
# already installed), else checked by its contents alone.
#     package_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
installed_here=no
cleanup() {
    if [ "$installed_here" = yes ]; then dpkg --purge kalventor >/dev/null 2>&1 || true; fi
    rm -rf "$out"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; exit 1; }
deb=$(find "$out" -maxdepth 1 -name 'kalventor_1.0_*.deb')
[ -n "$deb" ] || { echo "no package kalventor_1.0_*.deb" >&2; ls "$out" >&2; exit 1; }

fail() { echo "$*" >&2; exit 1; }

files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected='./usr/bin/kalventor
./usr/bin/kalventor-command
./usr/share/man/man1/kalventor.1.gz'
[ "$files" = "$expected" ] || fail "the package holds:
$files"
[ "$(dpkg-deb --field "$deb" Package)" = kalventor ] || fail "wrong package name"
[ "$(dpkg-deb --field "$deb" Version)" = 1.0 ] || fail "wrong version"
depends=$(dpkg-deb --field "$deb" Depends)
grep -q 'libncursesw6' <<<"$depends" || fail "Depends does not name ncurses: $depends"

if [ "$(id -u)" -ne 0 ] || dpkg-query -W -f='${db:Status-Status}' kalventor 2>/dev/null | grep -qx installed; then
    echo "dpkg -i skipped (not root, or kalventor is installed already): contents checked"
    exit 0
fi

# One package test at a time on this machine, whichever build runs it.
exec 9>/var/lock/kalventor-package-test.lock
flock 9

installed_here=yes
dpkg -i "$deb" >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; fail "dpkg -i failed"; }
[ "$(/usr/bin/kalventor --version)" = "kalventor 1.0" ] || fail "the installed program does not run"
[ -x /usr/bin/kalventor-command ] || fail "the command interpreter is not installed"
[ "$(man -w kalventor)" = /usr/share/man/man1/kalventor.1.gz ] || fail "man does not find kalventor(1)"

dpkg -r kalventor >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; fail "dpkg -r failed"; }
installed_here=no
status=$(dpkg-query -W -f='${db:Status-Status}' kalventor 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after dpkg -r the package is still $status"
for file in /usr/bin/kalventor /usr/bin/kalventor-command /usr/share/man/man1/kalventor.1.gz; do
    [ ! -e "$file" ] || fail "$file is left after dpkg -r"
done
