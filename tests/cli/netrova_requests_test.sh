#!/bin/bash
# netrova discover's repeated requests, in a sandbox LAN (tests/cli/CMakeLists.txt).
#
#   netrova_requests_test.sh counted NETROVA...  one tracker: the requests it heard per discover
#   netrova_requests_test.sh lossy NETROVA...    20 trackers, 20 % loss each way: every one found
#   netrova_requests_test.sh lossy-set-ip NETROVA...  5 trackers, 20 % loss: each moved, truthfully
set -u
mode="$1"
shift
netrova=("$@")
[ -n "${NETROVA_LAN_DIR:-}" ] || { echo "runs only inside a sandbox LAN"; exit 1; }
log="$NETROVA_LAN_DIR/tracker-1.log"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The discovery requests the simulator has heard so far.
requests_heard() { grep -c ' len 16 hex 80 80 80 80 9A F0 85 50' "$log"; }

# How many trackers one round's JSON lists.
listed() { tr -d '\r' | python3 -c 'import json, sys; t = sys.stdin.read().strip(); print(len(json.loads(t)) if t else 0)'; }

case "$mode" in
  counted)
    # options | requests the tracker hears
    while IFS='|' read -r options expected; do
      before="$(requests_heard)"
      # shellcheck disable=SC2086
      "${netrova[@]}" discover --json --seconds 1 $options >/dev/null 2>&1
      heard=$(($(requests_heard) - before))
      [ "$heard" -eq "$expected" ] || fail "discover $options: the tracker heard $heard requests, not $expected"
    done <<'CASES'
|3
--requests 1|1
--requests 5|5
CASES
    ;;
  lossy)
    # Ten requests: a tracker is missed only when all ten exchanges are lost
    # (0.36^10 at 20 % each way); one request misses some tracker in almost
    # every round.
    for round in 1 2 3; do
      found="$("${netrova[@]}" discover --json --seconds 2 --requests 10 2>/dev/null | listed)"
      [ "$found" -eq 20 ] || fail "round $round found $found of 20"
    done
    ;;
  lossy-set-ip)
    # A command goes out up to 3 times; it is lost every time about once in
    # 125 commands, so at most one of the five may end unconfirmed. One send
    # a command, as before, left a fifth of them unconfirmed.
    confirmed=0
    for i in 0 1 2 3 4; do
      serial=$((80001 + i)) to="192.168.0.$((201 + i))"
      line="$("${netrova[@]}" set-ip --json "$serial" "$to" 255.255.255.0 0.0.0.0 2>/dev/null | tr -d '\r')"
      took=no
      grep -q "static $to/24 gw none\$" "$log" && took=yes
      sends="$(sed -n 's/.*"sends": \([0-9]*\).*/\1/p' <<<"$line")"
      case "$line" in
        *'"result": "confirmed"'*)
          confirmed=$((confirmed + 1))
          [ "$took" = yes ] || fail "$serial: confirmed at $to, which it never took"
          [ -n "$sends" ] && [ "$sends" -ge 1 ] && [ "$sends" -le 3 ] || fail "$serial: sends \"$sends\" in $line" ;;
        *'"result": "unconfirmed"'*)
          [ -n "$sends" ] && [ "$sends" -ge 1 ] && [ "$sends" -le 3 ] || fail "$serial: sends \"$sends\" in $line" ;;
        *) fail "$serial: $line" ;; # not-found, in-use, ...: the tracker was there and the address free
      esac
    done
    [ "$confirmed" -ge 4 ] || fail "$confirmed of 5 confirmed"
    ;;
esac
[ "$failures" -eq 0 ] && echo "passed" || exit 1
