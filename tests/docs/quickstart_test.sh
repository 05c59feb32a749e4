#!/bin/sh
# The README's quick starts, each command run in the sandbox LAN this runs in
# (quickstart_commands.py); on Linux, a copy of the README with a command
# that no longer works planted in a quick start must fail, naming it.
#
#   quickstart_test.sh BUILD_DIR SOURCE_DIR linux|windows [EMULATOR]
set -eu
build="$1" source="$2" platform="$3" emulator="${4:-}"
check="$(dirname "$0")/quickstart_commands.py"
python3 "$check" "$source/README.md" "$build" "$source" "$platform" $emulator
[ "$platform" = linux ] || exit 0

planted="$NETROVA_LAN_DIR/README.planted.md"
awk '{ print } /^## Quick start$/ { quick = 1 } quick && /^```sh$/ && !done { print "netrova discover --no-such-option"; done = 1 }' \
  "$source/README.md" >"$planted"
grep -q -- '--no-such-option' "$planted" || { echo "quickstart_test: the README has no quick start to plant in" >&2; exit 1; }
if python3 "$check" "$planted" "$build" "$source" linux >"$NETROVA_LAN_DIR/planted.out" 2>&1; then
  echo "quickstart_test: a quick start with a command that no longer works passed the check" >&2
  exit 1
fi
grep -q 'FAIL .*: netrova discover --no-such-option: exit 2' "$NETROVA_LAN_DIR/planted.out" || {
  echo "quickstart_test: the check did not name the planted command:" >&2
  cat "$NETROVA_LAN_DIR/planted.out" >&2
  exit 1
}
echo "quickstart_test: a planted command that no longer works fails the check"
