#!/usr/bin/env bash
# The manual page formats without a single warning of the formatter, and
# documents every exit status, the keys of l --json and every option that
# the program's own help lists for x, l, t and c.
set -euo pipefail
page=$1
zolt=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
  fail "man could not format $page"
[ -z "$warnings" ] || fail "formatter warnings:"$'\n'"$warnings"

text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "REQUEST LANGUAGE"; do
  grep -q "^$section\$" <<<"$text" || fail "section $section missing"
done
for synopsis in "zolt x ARCHIVE... [options] [MEMBER-PATTERN...]" "zolt l ARCHIVE... [--json] [password options]" \
                "zolt t ARCHIVE... [password options]" "zolt c ARCHIVE FILE... [options]" "zolt run REQUEST" "zolt help request" "zolt --version"; do
  grep -qF -- "$synopsis" <<<"$text" || fail "synopsis line missing: $synopsis"
done
exits=$(sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p' <<<"$text")
for status in 0 1 2 3 4 5; do
  grep -qE "^ +$status +[A-Z]" <<<"$exits" || fail "exit status $status not documented"
done
keys=$(sed -n '/^ *--json/,/^$/p' <<<"$text" | tr -s ' \n' ' ')
for key in name method encryption charset origin record_format record_size records bytes packed_bytes; do
  grep -qw -- "$key" <<<"$keys" || fail "--json key $key not documented"
done
options=$(sed -n '/^OPTIONS$/,/^EXIT STATUS$/p' <<<"$text")
for sub in x l t c; do
  for option in $("$zolt" "$sub" --help | grep -oE '^ +(-[a-zA-Z],)?-{1,2}[a-zA-Z][a-z-]*' | grep -oE -- '-{1,2}[a-zA-Z][a-z-]*$'); do
    [ "$option" = --help ] && continue
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$options" || fail "option $option of zolt $sub not in OPTIONS"
  done
done
echo "manual page OK"
