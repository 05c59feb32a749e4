#!/bin/bash
# netrova discover's repeated requests, in a sandbox LAN (tests/cli/CMakeLists.txt).
#
#   netrova_requests_test.sh counted NETROVA...  one tracker: the requests it heard per discover
#   netrova_requests_test.sh lossy NETROVA...    20 trackers, 20 % loss each way: every one found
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
esac
[ "$failures" -eq 0 ] && echo "passed" || exit 1
