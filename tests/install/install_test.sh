#!/usr/bin/env bash
# `cmake --install` into a staging directory: exactly the program, its command
# interpreter and the manual, and the installed program runs.
#     install_test.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /opt/kalventor >/dev/null

expected='./opt/kalventor/bin/kalventor
./opt/kalventor/bin/kalventor-command
./opt/kalventor/share/man/man1/kalventor.1.gz'
installed=$(cd "$stage" && find . -type f | sort)
if [ "$installed" != "$expected" ]; then
    printf 'installed files:\n%s\nexpected:\n%s\n' "$installed" "$expected" >&2
    exit 1
fi
[ -x "$stage/opt/kalventor/bin/kalventor-command" ] || { echo "kalventor-command is not executable" >&2; exit 1; }

version=$("$stage/opt/kalventor/bin/kalventor" --version)
[ "$version" = "kalventor 1.0" ] || { echo "installed --version said: $version" >&2; exit 1; }

# man finds the page under the prefix's share/man.
page=$(MANPATH="$stage/opt/kalventor/share/man" man -w kalventor)
[ "$page" = "$stage/opt/kalventor/share/man/man1/kalventor.1.gz" ] || { echo "man -w found: $page" >&2; exit 1; }
