#!/usr/bin/env bash
# Every key script of the README's pictures still finds the screens it
# expects in the program as it is now, so `make screenshots` cannot make a
# picture of the wrong thing.
#     scenes_test.sh TOOL SOURCE_DIR
set -euo pipefail
tool=$1
source=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tool" --drive-c "$source/examples/drive-c" --out "$out" "$source"/tools/screenshot/scenes/*.keys >/dev/null
for picture in "$source"/doc/pictures/*.png; do
    [ -f "$out/$(basename "$picture")" ] || { echo "no scene makes $(basename "$picture")" >&2; exit 1; }
done
