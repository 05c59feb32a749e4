#!/bin/bash
# Runs a probe test inside the host namespace of a sandbox LAN made by
# "scripts/sandbox-lan run --gateway": adds a namespace PREFIX-echo at
# 192.168.0.5 and .6 whose responder (ping_responder.py) precedes every answer
# from .5 with someone else's echo reply from .6, then runs PROGRAM with the
# privileges of MODE (see ping_tests.cmake). The responder namespace goes
# when this script ends, and with the LAN in any case.
#
#   ping_lan.sh raw|datagram|none|service|command PROGRAM [ARGS...]
set -u
mode="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"

# Sends only inside a sandbox LAN, never in the machine's own namespace.
if [ -z "${NETROVA_LAN:-}" ] || [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "ping_lan.sh: not inside a sandbox LAN; refusing" >&2
  exit 125
fi

echo_ns="$NETROVA_LAN-echo"
responder=""
cleanup() {
  [ -n "$responder" ] && kill "$responder" 2>/dev/null && wait "$responder" 2>/dev/null
  ip netns del "$echo_ns" 2>/dev/null
}
trap cleanup EXIT

ip netns add "$echo_ns" && ip -n "$echo_ns" link set lo up &&
  ip -n "$NETROVA_LAN-br" link add echo type veth peer name eth0 netns "$echo_ns" &&
  ip -n "$NETROVA_LAN-br" link set echo master br0 up &&
  ip -n "$echo_ns" link set eth0 up &&
  ip -n "$echo_ns" addr add 192.168.0.5/24 dev eth0 &&
  ip -n "$echo_ns" addr add 192.168.0.6/24 dev eth0 &&
  ip netns exec "$echo_ns" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || {
  echo "ping_lan.sh: cannot build the responder namespace" >&2
  exit 1
}
ready="$NETROVA_LAN_DIR/ping-responder.ready"
mkfifo "$ready" || exit 1
ip netns exec "$echo_ns" python3 "$here/ping_responder.py" 192.168.0.5 192.168.0.6 "$ready" &
responder=$!
line=""
read -r -t 20 line <"$ready"
[ "$line" = ready ] || { echo "ping_lan.sh: the responder did not start" >&2; exit 1; }

# Without CAP_NET_RAW: root's capabilities after exec come from the bounding set.
unprivileged=(setpriv --bounding-set=-net_raw --inh-caps=-net_raw --)

# One check of `netrova probe`: expected exit status, then a text its
# standard output (or, for usage errors, its standard error) must hold.
failures=0
check() {
  local status="$1" want="$2" out err got=0
  shift 2
  "$@" >"$NETROVA_LAN_DIR/probe.out" 2>"$NETROVA_LAN_DIR/probe.err" || got=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/probe.out")"
  err="$(tr -d '\r' <"$NETROVA_LAN_DIR/probe.err")"
  if [ "$got" != "$status" ] || ! printf '%s\n%s\n' "$out" "$err" | grep -qx -- "$want"; then
    echo "FAILED: ${*: -2}: exit $got (want $status), stdout \"$out\", stderr \"$err\" (want a line \"$want\")"
    failures=$((failures + 1))
  else
    echo "ok: ${*: -1} -> $status $want"
  fi
}

case "$mode" in
  raw) "$@" --expect=raw ;;
  datagram)
    sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
    "${unprivileged[@]}" "$@" --expect=datagram ;;
  none)
    sysctl -qw net.ipv4.ping_group_range="1 0" || exit 1
    "${unprivileged[@]}" "$@" --expect=none ;;
  service) "$@" --no-raw --expect=service ;;
  command)
    # So that --no-raw has its unprivileged way on Linux too.
    sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
    check 0 "answered in [0-9.]* ms" "$@" 192.168.0.1
    check 0 "answered in [0-9.]* ms" "$@" --no-raw 192.168.0.1
    check 0 "answered in [0-9.]* ms" "$@" 192.168.0.5
    check 1 silent "$@" 192.168.0.77
    # Typed text is read as decimal and normalised before the probe sees it.
    check 0 "answered in [0-9.]* ms" "$@" 192.168.0.01
    check 2 "see 'netrova probe --help'" "$@"
    check 2 "see 'netrova probe --help'" "$@" nonsense
    check 2 "see 'netrova probe --help'" "$@" 192.168.0.1 192.168.0.2
    check 2 "see 'netrova probe --help'" "$@" --bogus 192.168.0.1
    check 0 "usage: netrova probe \[--no-raw\] \[--json\] \[--timeout S\] ADDRESS" "$@" --help
    [ "$failures" = 0 ] ;;
  *) echo "ping_lan.sh: unknown mode $mode" >&2; exit 2 ;;
esac
