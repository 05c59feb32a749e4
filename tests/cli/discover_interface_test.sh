#!/bin/sh
# netrova discover --interface on a host with two networks (see
# CMakeLists.txt): only the network of the named interface hears the request
# and answers; an address the host does not hold is refused. The arguments
# are how to run netrova: its path, or the Wine runner followed by netrova.exe.
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "discover_interface_test: run me inside a sandbox LAN" >&2; exit 2; }
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# Runs its arguments (netrova and a command line); output in $out, exit code in $rc.
run() {
  "$@" >"$NETROVA_LAN_DIR/discover.out" 2>&1
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/discover.out")"
}

run "$@" discover --seconds 1.5 --interface 10.1.0.20
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || fail "discover --interface 10.1.0.20 exits $rc"
printf '%s\n' "$out" | grep -q ' 10\.1\.0\.168 ' || fail "10.1.0.168 is not listed"
printf '%s\n' "$out" | grep -q ' 10\.1\.0\.169 ' || fail "10.1.0.169 is not listed"
printf '%s\n' "$out" | grep -q '192\.168\.0\.168' && fail "192.168.0.168 is listed"
# The tracker of the first network logs every datagram it hears.
log="$(grep -l '^tracker 1001 at 192.168.0.168/' "$NETROVA_LAN_DIR"/tracker-*.log)"
[ -n "$log" ] || fail "no log of tracker 1001"
grep -q '^from ' "$log" && fail "the first network heard: $(grep '^from ' "$log")"
grep -q '^from 10\.1\.0\.20:40975 len 16 ' "$(grep -l '^tracker 2001 ' "$NETROVA_LAN_DIR"/tracker-*.log)" ||
  fail "tracker 2001 heard no request from 10.1.0.20"

run "$@" discover --seconds 0.2 --interface 10.9.9.9
[ "$rc" -eq 2 ] || fail "an unknown interface address exits $rc, not 2"
printf '%s\n' "$out" | grep -q 'no interface of this host holds the address "10.9.9.9"' ||
  fail "an unknown interface address says: $out"

[ "$failures" -eq 0 ] && echo "ok   discover --interface"
exit "$failures"
