#!/bin/sh
# Every Example block of the header's comments, the EXAMPLES of the
# section-3 pages, compiles against the header with this build's C compiler
# (native, or mingw-w64 for the windows build), warnings as errors. They are
# compiled only: they discover and set trackers, which only a sandbox LAN may
# see.
#
#   man3_examples_test.sh GENERATOR HEADER CC
set -eu
generator="$1" header="$2" cc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$generator" "$header" --examples "$work/examples"
count=0
failed=0
for example in "$work"/examples/*.c; do
  count=$((count + 1))
  if ! "$cc" -std=c11 -Wall -Wextra -Werror -I "$(dirname "$header")" -c "$example" -o "$work/example.o"; then
    echo "man3_examples_test: $(basename "$example" .c) does not compile:" >&2
    cat -n "$example" >&2
    failed=1
  fi
done
[ "$count" -gt 0 ] || { echo "man3_examples_test: the header has no Example block" >&2; exit 1; }
[ "$failed" = 0 ] || exit 1
echo "man3_examples_test: $count examples compile with $(basename "$cc")"
