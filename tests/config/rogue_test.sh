#!/bin/sh
# What netrova believes of rogue answers on the tracker port, inside a sandbox
# LAN: rogue_tracker.py plays them from the LAN's quiet hosts.
#   rogue_test.sh GROUP ROGUE NETROVA...
# GROUP: broadcast-source (a reply from 192.168.0.255), deaf (a device that
# ignores the command, with a spoofed answer from the new address), handover
# (the tracker falls silent, another device answers as it from the new
# address), apply-handover (the same in a plan's run), apply-cut-short (a
# tracker that ignores its command, and Ctrl-C twice); wide-network (no
# rogue: --at on a /16); many (no rogue: 150 trackers). NETROVA is its path,
# or the Wine runner followed by netrova.exe.
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "rogue_test: run me inside a sandbox LAN" >&2; exit 2; }
group="$1" rogue="$2"
shift 2
failures=0
pids=""
trap 'for p in $pids; do kill "$p" 2>/dev/null; done' EXIT

# Starts a rogue in namespace $1 with the rest as its arguments; waits for its "ready".
start_rogue() {
  ns="$1"
  shift
  fifo="$NETROVA_LAN_DIR/rogue.$$.$#.$(date +%s%N)"
  mkfifo "$fifo"
  ip netns exec "$ns" python3 "$rogue" "$@" >"$fifo" 2>>"$NETROVA_LAN_DIR/rogue.err" &
  pids="$pids $!"
  read -r _ <"$fifo" || { echo "rogue_test: the rogue did not start"; exit 1; }
}

# netrova_case NAME WANT PATTERN NETROVA...: netrova ends with exit WANT and
# its standard output matches the grep PATTERN (with "!" in front: does not).
netrova_case() {
  name="$1" want="$2" pattern="$3"
  shift 3
  out="$("$@" 2>"$NETROVA_LAN_DIR/rogue.cli.err"; echo "exit $?")"
  out="$(printf '%s' "$out" | tr -d '\r')"
  code="${out##*exit }"
  out="${out%exit *}"
  ok=1
  case "$pattern" in
    !*) printf '%s\n' "$out" | grep -q -- "${pattern#!}" && ok=0 ;;
    *) printf '%s\n' "$out" | grep -q -- "$pattern" || ok=0 ;;
  esac
  [ "$code" -eq "$want" ] || ok=0
  if [ "$ok" = 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: exit $code (wanted $want), wanted: $pattern"
    printf '  stdout: %s\n  stderr: %s\n' "$out" "$(cat "$NETROVA_LAN_DIR/rogue.cli.err")"
    failures=$((failures + 1))
  fi
}

# The host takes what comes from a broadcast source, as a host with
# rp_filter off does.
sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth0.rp_filter=0 || exit 1

case "$group" in
broadcast-source)
  # Tracker 70001 at .168 (tracker-sim); the rogue on the quiet host at .7
  # answers as 70001 from 192.168.0.255.
  start_rogue "$NETROVA_LAN-q1" spoof 70001 192.168.0.255
  netrova_case "a reply from the network's broadcast address is no tracker" 0 '!192\.168\.0\.255' "$@" discover --csv --seconds 1
  netrova_case "the real tracker is listed" 0 '^70001,192\.168\.0\.168,' "$@" discover --csv --seconds 1
  netrova_case "--at cannot pick it" 1 '^not-found 70001: tracker 70001 does not answer at 192.168.0.255 (it answers at 192.168.0.168)$' \
    "$@" set-ip --at 192.168.0.255 70001 192.168.0.60 255.255.255.0 0.0.0.0
  netrova_case "so the command goes to the real one alone" 0 '^confirmed 70001 at 192.168.0.60$' \
    "$@" set-ip 70001 192.168.0.60 255.255.255.0 0.0.0.0
  ;;
deaf)
  # The rogue at .168 is tracker 70001, ignores the command, and after it
  # answers from .60 too.
  start_rogue "$NETROVA_LAN-q1" deaf 70001 192.168.0.60
  netrova_case "an answer from the new address while the old one still answers confirms nothing" 1 \
    '^unconfirmed 70001 at 192.168.0.60: tracker 70001 was not confirmed at 192.168.0.60 within 3 s (it still answers at 192.168.0.168)$' \
    "$@" set-ip --no-check --timeout 3 70001 192.168.0.60 255.255.255.0 0.0.0.0
  # A rogue that has not heard a command yet.
  for p in $pids; do kill "$p"; wait "$p" 2>/dev/null; done
  pids=""
  start_rogue "$NETROVA_LAN-q1" deaf 70001 192.168.0.60
  netrova_case "nor does it for DHCP" 1 \
    '^unconfirmed 70001 at -: tracker 70001 was not confirmed at a new address within 3 s (it still answers at 192.168.0.168)$' \
    "$@" set-dhcp --timeout 3 70001
  ;;
handover)
  # The rogue at .168 falls silent at the command; another device (the quiet
  # host at .7) then answers as 70001 from .60, with its own hardware address.
  start_rogue "$NETROVA_LAN-q1" handover 70001 "$NETROVA_LAN_DIR/handed-over"
  start_rogue "$NETROVA_LAN-q2" taker 70001 "$NETROVA_LAN_DIR/handed-over" 192.168.0.60
  netrova_case "another hardware address at the new address confirms nothing" 1 \
    '^unconfirmed 70001 at 192.168.0.60: tracker 70001 was not confirmed at 192.168.0.60 within 3 s (the hardware address at 192.168.0.60 differs: ' \
    "$@" set-ip --no-check --timeout 3 70001 192.168.0.60 255.255.255.0 0.0.0.0
  ;;
apply-handover)
  # The same handover in a plan's run.
  start_rogue "$NETROVA_LAN-q1" handover 70001 "$NETROVA_LAN_DIR/handed-over"
  start_rogue "$NETROVA_LAN-q2" taker 70001 "$NETROVA_LAN_DIR/handed-over" 192.168.0.60
  printf 'serial,address,mask,gateway\n70001,192.168.0.60,255.255.255.0,\n' >"$NETROVA_LAN_DIR/plan.csv"
  netrova_case "in a plan, another hardware address at the new address confirms nothing" 1 \
    '^2,70001,192.168.0.168,192.168.0.60,unconfirmed,1,"tracker 70001 was not confirmed within 3 s (the hardware address at 192.168.0.60 differs: ' \
    "$@" apply --csv --timeout 3 "$NETROVA_LAN_DIR/plan.csv"
  ;;
apply-cut-short)
  # A tracker that ignores its command: the first Ctrl-C stops the resends,
  # the watch goes on; a second ends it at once.
  flag="$NETROVA_LAN_DIR/commanded"
  start_rogue "$NETROVA_LAN-q1" stubborn 70001 "$flag"
  printf 'serial,address,mask,gateway\n70001,192.168.0.60,255.255.255.0,\n' >"$NETROVA_LAN_DIR/plan.csv"
  "$@" apply --csv --timeout 600 "$NETROVA_LAN_DIR/plan.csv" >"$NETROVA_LAN_DIR/apply.out" 2>&1 &
  runner=$!
  for _ in $(seq 300); do [ -e "$flag" ] && break; sleep 0.1; done
  kill -INT "$runner"
  rm -f "$flag"
  sleep 5 # more than two resend intervals
  if [ -e "$flag" ] || ! kill -0 "$runner" 2>/dev/null; then
    echo "FAIL after one Ctrl-C the run sends no more and goes on watching"
    failures=$((failures + 1))
  else
    echo "ok   after one Ctrl-C the run sends no more and goes on watching"
  fi
  kill -INT "$runner"
  wait "$runner"
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/apply.out")"
  if [ "$rc" = 1 ] &&
    printf '%s\n' "$out" | grep -q '^2,70001,192.168.0.7,192.168.0.60,unconfirmed,[1-9],the watch was cut short before tracker 70001 was seen where it should be,255.255.255.0,0.0.0.0$'; then
    echo "ok   a second Ctrl-C ends the watch: the row is unconfirmed"
  else
    echo "FAIL a second Ctrl-C ends the watch: the row is unconfirmed: exit $rc"
    printf '  %s\n' "$out"
    failures=$((failures + 1))
  fi
  ;;
wide-network)
  # No rogue: serial 70003 at 10.0.5.5 and 10.0.6.6 on this host's /16, which
  # shares no /24 with the host's 10.0.0.20. A command to the one picked
  # reaches it alone, since it is on-link.
  netrova_case "--at picks one on a /16" 0 '^confirmed 70003 at 10.0.7.7$' \
    "$@" set-ip --at 10.0.5.5 70003 10.0.7.7 255.255.0.0 0.0.0.0
  netrova_case "and the other stays where it was" 0 '^70003,10.0.6.6,' "$@" discover --csv --seconds 1
  ;;
many)
  # No rogue: 150 trackers, serials 80000 to 80149 at .100 to .249, more
  # than the 100 that an autoDetectConnect record holds.
  rows="$("$@" discover --csv --seconds 2 2>/dev/null | tr -d '\r' | grep -c '^80[01][0-9][0-9],192\.168\.0\.')"
  if [ "$rows" = 150 ]; then echo "ok   discover lists every tracker"; else
    echo "FAIL discover lists every tracker: $rows rows, not 150"
    failures=$((failures + 1))
  fi
  "$@" watch --json --every 1 >"$NETROVA_LAN_DIR/watch.out" 2>/dev/null &
  watcher=$!
  # Until the first round has reported (30 s at most), then four rounds more,
  # in which nothing must change.
  for _ in $(seq 60); do
    [ "$(grep -c '"event": "appeared"' "$NETROVA_LAN_DIR/watch.out")" -ge 150 ] && break
    sleep 0.5
  done
  sleep 4
  kill -INT "$watcher"
  wait "$watcher"
  appeared="$(grep -c '"event": "appeared"' "$NETROVA_LAN_DIR/watch.out")"
  lines="$(wc -l <"$NETROVA_LAN_DIR/watch.out")"
  if [ "$appeared" = 150 ] && [ "$lines" = 150 ]; then echo "ok   watch reports every tracker once, and no change after"; else
    echo "FAIL watch reports every tracker once, and no change after: $appeared appeared in $lines lines"
    failures=$((failures + 1))
  fi
  ;;
*)
  echo "rogue_test: unknown group $group" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
