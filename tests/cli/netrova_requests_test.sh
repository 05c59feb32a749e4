#!/bin/bash
# netrova discover's repeated requests, in a sandbox LAN (tests/cli/CMakeLists.txt).
#
#   netrova_requests_test.sh counted NETROVA...  one tracker: the requests it heard per discover
#   netrova_requests_test.sh lossy NETROVA...    20 trackers, 20 % loss each way: 19 of 20 a round, never none
#   netrova_requests_test.sh lossy-set-ip NETROVA...  5 trackers, 20 % loss: each moved, truthfully
#   netrova_requests_test.sh dhcp-resend NETROVA...   set-dhcp's command resent while the tracker stays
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
    # A tracker that answers every request hears exactly N of them: no extra
    # ones on a LAN without loss (at the default 2 s its answers have half a
    # second before the round judges them).
    # options | requests the tracker hears
    while IFS='|' read -r options expected; do
      before="$(requests_heard)"
      # shellcheck disable=SC2086
      "${netrova[@]}" discover --json $options >/dev/null 2>&1
      heard=$(($(requests_heard) - before))
      [ "$heard" -eq "$expected" ] || fail "discover $options: the tracker heard $heard requests, not $expected"
    done <<'CASES'
|3
--requests 1|1
--requests 5|5
CASES
    ;;
  lossy)
    # Three requests a round, and as many again once the answers to the first
    # two show loss: a tracker is missed only when all six exchanges are lost
    # (0.36^6 at 20 % each way). With three requests alone a round missed one
    # of the 20 on average, and one request lost 7 in most rounds.
    total=0 extended=0
    for round in 1 2 3 4 5; do
      found="$("${netrova[@]}" discover -v --json --seconds 2 2>"$NETROVA_LAN_DIR/trace" | listed)"
      sent="$(grep -c ' > 255\.255\.255\.255:40975 via ' "$NETROVA_LAN_DIR/trace")"
      [ "$found" -gt 0 ] || fail "round $round found none"
      [ "$sent" -eq 3 ] || [ "$sent" -eq 6 ] || fail "round $round sent $sent requests"
      [ "$sent" -eq 6 ] && extended=$((extended + 1))
      total=$((total + found))
    done
    [ "$total" -ge 95 ] || fail "5 rounds found $total of 100"
    [ "$extended" -ge 4 ] || fail "only $extended of 5 rounds saw the loss and sent more"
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
          echo "note: $line" # which of the sends and rounds the loss took
          [ -n "$sends" ] && [ "$sends" -ge 1 ] && [ "$sends" -le 3 ] || fail "$serial: sends \"$sends\" in $line" ;;
        *) fail "$serial: $line" ;; # not-found, in-use, ...: the tracker was there and the address free
      esac
    done
    [ "$confirmed" -ge 4 ] || fail "$confirmed of 5 confirmed"
    ;;
  dhcp-resend)
    # 70001 hears its first command and ignores it, as if it had been lost;
    # 70002 obeys every one, and its second lease is the address it has.
    # serial | options | result | sends | DHCP commands it obeyed | why
    lease='192\.168\.0\.1[0-9][0-9]'
    obeyed_by() { cat "$NETROVA_LAN_DIR"/tracker-*.log | grep -c "dhcp request for serial $1\$"; }
    while IFS='|' read -r serial options result sends obeyed why; do
      before="$(obeyed_by "$serial")"
      # shellcheck disable=SC2086
      line="$("${netrova[@]}" set-dhcp --json $options "$serial" 2>/dev/null | tr -d '\r')"
      heard=$(($(obeyed_by "$serial") - before))
      grep -q "\"result\": \"$result\"" <<<"$line" || fail "$why: $line"
      grep -q "\"sends\": $sends[,}]" <<<"$line" || fail "$why: sends, not $sends, in $line"
      [ "$heard" -eq "$obeyed" ] || fail "$why: the tracker obeyed $heard DHCP commands, not $obeyed"
      case "$result" in
        confirmed) grep -q "\"address\": \"$lease\"" <<<"$line" || fail "$why: no lease in $line" ;;
        same-address)
          grep -q '"reason": "it answers at its old address: the same lease, or no DHCP server answered it"' \
            <<<"$line" || fail "$why: reason in $line" ;;
      esac
    done <<'CASES'
70001||confirmed|2|1|a lost command goes out again and the second takes
70002||confirmed|1|1|a command that takes goes out once
70002|--timeout 4|same-address|1|1|no command goes out again when 5 s after it would not fit the timeout
70002||same-address|3|3|a tracker that keeps its lease gets 3 commands in all, then same-address
CASES
    grep -q "ignored command 1 of 1 for serial 70001" "$log" || fail "the simulator ignored no command"
    ;;
esac
[ "$failures" -eq 0 ] && echo "passed" || exit 1
