#!/usr/bin/env bash
# The manual renders without a single warning, through groff and through man.
#     man_page_test.sh PAGE
set -euo pipefail
page=$1
warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    printf 'groff warns:\n%s\n' "$warnings" >&2
    exit 1
fi
rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"${TMPDIR:-/tmp}/kalventor-man-warnings.$$")
warnings=$(cat "${TMPDIR:-/tmp}/kalventor-man-warnings.$$"); rm -f "${TMPDIR:-/tmp}/kalventor-man-warnings.$$"
if [ -n "$warnings" ]; then
    printf 'man warns:\n%s\n' "$warnings" >&2
    exit 1
fi
# Every setting and section a user looks for is there.
for word in NAME SYNOPSIS KEYS MENUS ENVIRONMENT FILES 'EXIT STATUS' LIMITS EXAMPLES \
            KALVENTOR_DRIVE_ KALVENTOR_LPT1 COMSPEC .OLD .SAV hdd.img:1 --check; do
    grep -qF -- "$word" <<<"$rendered" || { echo "the manual does not mention $word" >&2; exit 1; }
done
