#!/bin/sh
# The quick start of docs/hosting.md, taken from the page itself: its C
# block compiled against the installed SDK of this build and run in the
# sandbox LAN this runs in (tracker 70001 at 192.168.0.168, a gateway at .1),
# natively or under Wine. It must list the tracker and move it to
# 192.168.0.60, confirmed; the tracker's own namespace then holds the new
# address and no longer the old one.
#
#   hosting_quickstart_test.sh BUILD_DIR SOURCE_DIR CC [EMULATOR]
set -eu
build="$1" source="$2" cc="$3" emulator="${4:-}"
[ -n "${NETROVA_LAN:-}" ] || { echo "hosting_quickstart: run me inside a sandbox LAN" >&2; exit 2; }
fail() {
  echo "hosting_quickstart: $*" >&2
  exit 1
}
work="$NETROVA_LAN_DIR/quickstart"
rm -rf "$work"
mkdir -p "$work"
# The first C block after the heading "## Quick start".
awk '/^## Quick start$/ { on = 1; next } on && /^```c$/ { inside = 1; next }
     inside && /^```$/ { exit } inside { print }' "$source/docs/hosting.md" >"$work/host.c"
[ -s "$work/host.c" ] || fail "docs/hosting.md has no C block under \"## Quick start\""
cmake --install "$build" --prefix "$work/sdk" >/dev/null
sdk="$work/sdk"
if [ -n "$emulator" ]; then
  "$cc" -std=c11 -Wall -Wextra -Werror -I "$sdk/include" "$work/host.c" -L "$sdk/lib" -lKestor_Netrova_Config \
    -o "$work/host.exe" || fail "the quick start does not build with $cc"
  cp "$sdk/bin/Kestor_Netrova_Config.dll" "$work/" # a Windows host finds the DLL beside itself
  run() { "$emulator" "$work/host.exe" "$@"; }
else
  "$cc" -std=c11 -Wall -Wextra -Werror -I "$sdk/include" "$work/host.c" -L "$sdk/lib" -lkestor_netrova \
    -Wl,-rpath,"$sdk/lib" -o "$work/host" || fail "the quick start does not build with $cc"
  run() { "$work/host" "$@"; }
fi

status=0
run 70001 192.168.0.60 255.255.255.0 >"$work/out" 2>"$work/err" || status=$?
out="$(tr -d '\r' <"$work/out")"
[ "$status" = 0 ] || fail "the host ended with $status: $out $(cat "$work/err")"
printf '%s\n' "$out" | grep -q '^70001 192\.168\.0\.168 ' || fail "the host did not list tracker 70001: $out"
printf '%s\n' "$out" | grep -q '^confirmed 70001 192\.168\.0\.60 ' || fail "the host did not confirm the move: $out"
held="$(ip -n "$NETROVA_LAN-t1" -4 -o addr show dev eth0)"
printf '%s\n' "$held" | grep -q ' 192\.168\.0\.60/24 ' || fail "the tracker does not hold 192.168.0.60: $held"
if printf '%s\n' "$held" | grep -q ' 192\.168\.0\.168/'; then fail "the tracker still holds 192.168.0.168: $held"; fi
echo "hosting_quickstart: listed 70001 and moved it to 192.168.0.60${emulator:+ (under Wine)}"
