#!/bin/sh
# netrova set-ip for a tracker heard only through the host's second network
# and outside every /24 of the host (see CMakeLists.txt): the command goes by
# broadcast out of both interfaces, the tracker moves and is confirmed at its
# new address. The arguments are how to run netrova: its path, or the Wine
# runner followed by netrova.exe.
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "configure_second_network_test: run me inside a sandbox LAN" >&2; exit 2; }
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
run() {
  "$@" >"$NETROVA_LAN_DIR/configure.out" 2>&1
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/configure.out")"
}

# The new address is on no network of this host and has no gateway: set-ip
# refuses it unless told --off-link (here the tracker answers a broadcast on
# the second network, so it stays in reach).
run "$@" set-ip 3001 172.16.5.50 255.255.255.0 0.0.0.0
printf '%s\n' "$out" | grep -q '^refused 3001: 172\.16\.5\.50 is on no network of this host' ||
  fail "an off-link address without --off-link is not refused"
run "$@" set-ip --off-link 3001 172.16.5.50 255.255.255.0 0.0.0.0
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || fail "set-ip to the second network's tracker exits $rc"
printf '%s\n' "$out" | grep -q 'confirmed 3001 at 172\.16\.5\.50' || fail "not confirmed at 172.16.5.50"
log="$(grep -l '^tracker 3001 ' "$NETROVA_LAN_DIR"/tracker-*.log)"
grep -q '^static 172\.16\.5\.50/24' "$log" || fail "tracker 3001 did not take the setting"

run "$@" discover --seconds 1.5
printf '%s\n' "$out" | grep -q ' 172\.16\.5\.50 ' || fail "the tracker is not found at its new address"

[ "$failures" -eq 0 ] && echo "ok   set-ip through the second network"
exit "$failures"
