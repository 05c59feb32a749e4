#!/bin/sh
# The manual page as the build writes it (packaging/make_man_page.cmake with
# man_page_writer), against netrova's own help: a section for every command
# with its synopsis forms whole, every option that `netrova COMMAND --help`
# lists, its result words and its JSON; the sections a manual page has.
#
#   man_page_test.sh MAKE_MAN_PAGE_SCRIPT MAN_PAGE_WRITER NETROVA
set -eu
script="$1" writer="$2" netrova="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "man_page_test: $*" >&2
  exit 1
}

cmake -DWRITER="$writer" -DVERSION=9.8.7.6 -DDATE=2024-05-06 -DGZIP="$(command -v gzip)" \
  -DOUTPUT="$work/man/netrova.1" -P "$script" >"$work/made.log" 2>&1 || fail "the page was not made: $(cat "$work/made.log")"
[ -f "$work/man/netrova.1.gz" ] || fail "no netrova.1.gz"
warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=200 man --warnings -l "$work/man/netrova.1.gz" 2>&1 >/dev/null)" || true
[ -z "$warnings" ] || fail "man warns: $warnings"
shown="$(MANWIDTH=200 man -l "$work/man/netrova.1.gz" | sed 's/‐/-/g')"
has() { printf '%s\n' "$shown" | grep -q -F -- "$1" || fail "the page does not show \"$1\""; }

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  printf '%s\n' "$shown" | grep -q "^$heading$" || fail "no section $heading"
done
has "9.8.7.6"
for command in discover probe set-ip set-dhcp watch dialog; do
  printf '%s\n' "$shown" | grep -q "^   $command$" || fail "no section for $command"
  help="$("$netrova" "$command" --help)" || fail "netrova $command --help failed"
  # Each synopsis form in one entry, as the help gives it.
  printf '%s\n' "$help" | sed -n 's/^\(usage:\|      \) netrova /netrova /p' | while IFS= read -r form; do
    has "$form"
  done
  # Each option and result word of the help.
  printf '%s\n' "$help" | sed -n 's/^  \(--*[a-z][^ ]*\( [A-Z|][A-Z|]*\)\?\)  .*/\1/p' | while IFS= read -r option; do
    has "$option"
  done
  printf '%s\n' "$help" | sed -n 's/^  \([^ ].*\) (exit \([0-9]*\)).*/\1 (exit \2)/p' | while IFS= read -r result; do
    has "$result"
  done
done
has 'netrova set-ip [--dry-run] [--json] [--timeout S] [--at ADDRESS] [--no-check] [--probe-seconds S] [--off-link] SERIAL ADDRESS MASK GATEWAY'
has '"result": "dry-run"'
has '130'
echo "man_page_test: passed"
