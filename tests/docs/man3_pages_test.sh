#!/bin/sh
# The built section-3 pages: every function the header declares has a page
# (or a ".so" page that leads to one that exists); each real page passes
# lexgrog and `man --warnings`, and shows NAME, SYNOPSIS, DESCRIPTION, RETURN
# VALUE, ERRORS, THREAD SAFETY and EXAMPLES, each with text under it.
#
#   man3_pages_test.sh PAGES_DIR HEADER
set -eu
pages="$1" header="$2"
failed=0
fail() {
  echo "man3_pages_test: $*" >&2
  failed=1
}
[ -f "$pages/netrova_config.3" ] || fail "no netrova_config.3 in $pages"
for name in $(sed -n 's/^NETROVA_CONFIG_API[^(]*[ *]\(netrova_[a-z_]*\)(.*/\1/p' "$header"); do
  [ -f "$pages/$name.3" ] || fail "$name has no page"
  grep -qF "\\fB$name\\fR()" "$pages/netrova_config.3" || fail "netrova_config(3) does not list $name"
done
for page in "$pages"/*.3; do
  name="$(basename "$page")"
  if target="$(sed -n 's|^\.so man3/||p' "$page")" && [ -n "$target" ]; then
    [ -f "$pages/$target" ] || fail "$name leads to $target, which is not there"
    continue
  fi
  lexgrog "$page" >/dev/null 2>&1 || fail "lexgrog cannot read the NAME of $name: $(lexgrog "$page" 2>&1)"
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man --warnings on $name: $warnings"
  shown="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
  for section in NAME SYNOPSIS DESCRIPTION "RETURN VALUE" ERRORS "THREAD SAFETY" EXAMPLES; do
    # The heading, and text under it before the next heading.
    printf '%s\n' "$shown" | awk -v want="$section" '$0 == want { on = 1; next }
      on && /^[^ ]/ { exit } on && /^ +[^ ]/ { found = 1; exit } END { exit !found }' ||
      fail "$name shows no $section, or nothing under it"
  done
done
[ "$failed" = 0 ] || exit 1
echo "man3_pages_test: $(ls "$pages" | wc -l) pages, each function's, read by lexgrog and man"
