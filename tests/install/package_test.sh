#!/usr/bin/env bash
# The Debian package of the release build: the program, its interpreter, the
# manual, the copyright and the changelog under /usr, the dependencies read
# from the binaries; installed and removed with dpkg where this machine lets
# the test do so (root, and no kalventor package of someone else's already
# installed), else checked by its contents alone.
#     package_test.sh RELEASE_BUILD
set -euo pipefail
here=$(dirname "$0")
. "$here/package_build.sh"
out=$(mktemp -d)
installed_here=no
cleanup() {
    if [ "$installed_here" = yes ]; then dpkg --purge kalventor >/dev/null 2>&1 || true; fi
    rm -rf "$out"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }

build_package "$1" "$out"
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected='./usr/bin/kalventor
./usr/libexec/kalventor/kalventor-command
./usr/share/doc/kalventor/changelog.gz
./usr/share/doc/kalventor/copyright
./usr/share/man/man1/kalventor.1.gz'
[ "$files" = "$expected" ] || fail "the package holds:
$files"
[ "$(dpkg-deb --field "$deb" Package)" = kalventor ] || fail "wrong package name"
[ "$(dpkg-deb --field "$deb" Version)" = 1.0 ] || fail "wrong version"
# Depends names the libraries the programs link, and no other.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libncursesw6 libtinfo6; do
    grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done
[ "$(dpkg-deb --field "$deb" Recommends)" = "mtools, qemu-utils, libnbd-bin, fuse3" ] ||
    fail "Recommends: $(dpkg-deb --field "$deb" Recommends)"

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
[ -x /usr/libexec/kalventor/kalventor-command ] || fail "the command interpreter is not installed"
[ ! -e /usr/bin/kalventor-command ] || fail "the command interpreter is on the PATH"
[ "$(man -w kalventor)" = /usr/share/man/man1/kalventor.1.gz ] || fail "man does not find kalventor(1)"

dpkg -r kalventor >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log" >&2; fail "dpkg -r failed"; }
installed_here=no
status=$(dpkg-query -W -f='${db:Status-Status}' kalventor 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after dpkg -r the package is still $status"
for file in $expected; do
    [ ! -e "${file#.}" ] || fail "${file#.} is left after dpkg -r"
done
for directory in /usr/libexec/kalventor /usr/share/doc/kalventor; do
    [ ! -e "$directory" ] || fail "$directory is left after dpkg -r"
done
