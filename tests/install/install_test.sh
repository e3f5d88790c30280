#!/usr/bin/env bash
# `make install` into a staging directory: exactly the program, its command
# interpreter out of the PATH, the manual, the copyright and the changelog;
# the installed program runs, man finds its page, and the program finds its
# interpreter (a backup copy is made through it). `make uninstall` then
# leaves no file and none of the program's own directories.
#     install_test.sh SOURCE_DIR RELEASE_BUILD
set -euo pipefail
source_dir=$1
build=$2
stage=$(mktemp -d)
socket="$stage/tmux.socket"
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$stage"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || fail "no release build in $build (make build makes it)"

# The make of the test's caller is not this one's.
make_in_source() {
    env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$source_dir" --no-print-directory \
        JOBS=2 BUILD="$build" PREFIX=/usr DESTDIR="$stage/root" INSTALLED="$stage/installed-files.txt" "$@"
}
make_in_source install >"$stage/install.log" 2>&1 || { cat "$stage/install.log" >&2; fail "make install failed"; }

prefix="$stage/root/usr"
expected='./usr/bin/kalventor
./usr/libexec/kalventor/kalventor-command
./usr/share/doc/kalventor/changelog.gz
./usr/share/doc/kalventor/copyright
./usr/share/man/man1/kalventor.1.gz'
installed=$(cd "$stage/root" && find . -type f | sort)
[ "$installed" = "$expected" ] || fail "installed files:
$installed
expected:
$expected"
[ -x "$prefix/libexec/kalventor/kalventor-command" ] || fail "kalventor-command is not executable"

version=$("$prefix/bin/kalventor" --version)
[ "$version" = "kalventor 1.0" ] || fail "installed --version said: $version"
page=$(MANPATH="$prefix/share/man" man -w kalventor)
[ "$page" = "$prefix/share/man/man1/kalventor.1.gz" ] || fail "man -w found: $page"

# The installed program, COMSPEC unset, copies CONFIG.SYS to CONFIG.OLD through
# its own interpreter in libexec/kalventor/.
drive="$stage/drive"
mkdir "$drive"
printf 'FILES=30\r\n' >"$drive/CONFIG.SYS"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    env -u COMSPEC TERM=xterm-256color LC_ALL=C.UTF-8 KALVENTOR_DRIVE_C="$drive" "$prefix/bin/kalventor"
wait_for() {
    for _ in $(seq 200); do
        tmux -S "$socket" capture-pane -p | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "the installed program never showed \"$1\":
$(tmux -S "$socket" capture-pane -p)"
}
wait_for "press any key to continue"
tmux -S "$socket" send-keys x
wait_for UNTITLED.BAT
tmux -S "$socket" send-keys f c
wait_for "Before you modify"
tmux -S "$socket" send-keys y
wait_for "COPY PROCEEDURE COMPLETE!"
cmp -s "$drive/CONFIG.SYS" "$drive/CONFIG.OLD" || fail "the backup copy was not made"
tmux -S "$socket" send-keys x f q

make_in_source uninstall >"$stage/uninstall.log" 2>&1 ||
    { cat "$stage/uninstall.log" >&2; fail "make uninstall failed"; }
left=$(cd "$stage/root" && find . -mindepth 1 | sort)
shared='./usr
./usr/bin
./usr/libexec
./usr/share
./usr/share/doc
./usr/share/man
./usr/share/man/man1'
[ "$left" = "$shared" ] || fail "make uninstall left:
$left"
[ ! -e "$stage/installed-files.txt" ] || fail "make uninstall kept its list of installed files"
