#!/bin/sh
# The link check passes on the tree's pages, and fails, naming the page and
# line, on a copy where the README links to a page and a heading that are
# not there.
#
#   docs_test.sh SOURCE_DIR
set -eu
source="$1"
check="$source/scripts/check-docs"
"$check" --root "$source"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$source/README.md" "$work/README.md"
cp -R "$source/docs" "$work/docs"
lines="$(wc -l <"$work/README.md" | tr -d ' ')"
printf '\nSee [the guide](docs/no-such-guide.md) and [its part](README.md#no-such-heading).\n' >>"$work/README.md"
line=$((lines + 2))
if out="$("$check" --root "$work")"; then
  echo "docs_test: a broken link passed the check" >&2
  exit 1
fi
for want in "README.md:$line: docs/no-such-guide.md: no such file" \
  "README.md:$line: README.md#no-such-heading: no heading #no-such-heading there"; do
  echo "$out" | grep -qF "$want" || {
    echo "docs_test: the check did not say \"$want\":" >&2
    echo "$out" >&2
    exit 1
  }
done
echo "docs_test: the pages' links resolve, broken ones fail"
