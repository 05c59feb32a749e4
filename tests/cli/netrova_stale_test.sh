#!/bin/bash
# Addresses that trackers left, which this host's neighbour table still holds
# for them, inside a sandbox LAN (tests/cli/CMakeLists.txt).
#
#   netrova_stale_test.sh moves NETROVA...  A at .100 and B at .101, each in a namespace of its own,
#                                           a host at .7 that drops pings and answers ARP
#   netrova_stale_test.sh site NETROVA...   a site moved away and back in two apply runs
#   netrova_stale_test.sh ring NETROVA...   a swap stopped half-way (SIGINT, SIGTERM, SIGKILL), then run again
#
# NETROVA_STALE_RUNS (default 1) repeats the site and ring cases; the counts
# are printed at the end ("stale: ..."), which scripts/bench reads.
set -u
mode="$1"
shift
netrova=("$@")
[ -n "${NETROVA_LAN_DIR:-}" ] || { echo "runs only inside a sandbox LAN"; exit 1; }
dir="$NETROVA_LAN_DIR"
runs="${NETROVA_STALE_RUNS:-1}"
source "$(dirname "$0")/verdict.sh"

# Runs netrova; standard output without carriage returns in $line, the exit code in $rc.
run() {
  line="$("${netrova[@]}" "$@" 2>"$dir/err" | tr -d '\r')"
  rc=${PIPESTATUS[0]}
}
# Speaks to address $1 (an empty datagram to the discard port) and waits,
# up to 2 s, until this host's table holds a hardware address for it.
resolve() {
  python3 -c 'import socket, sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"", (sys.argv[1], 9))' "$1"
  for _ in $(seq 1 20); do
    ip neigh show "$1" | grep -q lladdr && return 0
    sleep 0.1
  done
  return 1
}
# The result of every row of CSV report $1: "serial result" lines.
results_of() { awk -F, 'NR > 1 { print $2 " " $5 }' "$1"; }

case "$mode" in
  moves)
    # Before each move the host speaks to the tracker where it is,
    # so that its entry there is fresh when the command goes and, once the
    # tracker has gone, is left behind unverified, as after any recent
    # traffic.
    # serial | from | to | result | a pattern of the line | what it shows
    while IFS='|' read -r serial from to result pattern why; do
      resolve "$from" || echo "note: $from not resolved: $(ip neigh show "$from")"
      start=$(date +%s)
      run set-ip --json "$serial" "$to" 255.255.255.0 192.168.0.1
      took=$(($(date +%s) - start))
      ok=0
      grep -q "\"result\": \"$result\"" <<<"$line" && grep -q -- "$pattern" <<<"$line" || ok=1
      verdict "$why (${took} s)" "$ok" "$line" "$(cat "$dir/err")" "$(ip neigh show "$to")"
    done <<'CASES'
70002|192.168.0.101|192.168.0.201|confirmed|"sends": 1|B moves off .101
70001|192.168.0.100|192.168.0.101|confirmed|"sends": 1|A moves onto .101, which the table holds for B, now at .201
70001|192.168.0.101|192.168.0.100|confirmed|"sends": 1|A moves back onto .100, which the table holds for A itself
70002|192.168.0.201|192.168.0.101|confirmed|"sends": 1|B moves back onto .101, which the table holds for A, now at .100
70001|192.168.0.100|192.168.0.7|in-use|answered ARP|a host that answers ARP there stays in-use
CASES
    # A host at .8 (it drops pings) that answered ARP has gone, leaving its
    # entry STALE with a hardware address no tracker has: the system's
    # re-check finds nobody there.
    resolve 192.168.0.8 || echo "note: 192.168.0.8 not resolved: $(ip neigh show 192.168.0.8)"
    ip -n "$NETROVA_LAN-q2" addr flush dev eth0
    ip neigh change 192.168.0.8 dev eth0 nud stale
    held="$(ip neigh show 192.168.0.8)"
    run set-ip --json 70002 192.168.0.8 255.255.255.0 192.168.0.1
    case "${netrova[*]}" in
      *.exe*) # Wine gives no states of the entries and cannot re-check one: the entry stands.
        verdict "under Wine a STALE entry that cannot be re-checked stands: in-use" \
          "$(grep -q '"result": "in-use".*neighbour table holds' <<<"$line"; echo $?)" "$line" "$(cat "$dir/err")" ;;
      *)
        verdict "a STALE entry of a host that has gone is re-checked, and no conflict" \
          "$(grep -q '"result": "confirmed"' <<<"$line"; echo $?)" "$line" "$(cat "$dir/err")" "before: $held" ;;
    esac
    ;;
  site)
    # NETROVA_SITE_SHARED (default 20) trackers from 71000 at .100 on in one
    # namespace (one hardware address), then 72000 to 72003 after them, one
    # namespace each; moved to .150 on and back.
    shared="${NETROVA_SITE_SHARED:-20}"
    plan() { # $1: the first address of the plan
      echo 'serial,address,mask,gateway'
      for i in $(seq 0 $((shared + 3))); do
        serial=$((71000 + i))
        [ "$i" -ge "$shared" ] && serial=$((72000 + i - shared))
        echo "$serial,192.168.0.$(($1 + i)),/24,"
      done
    }
    plan 150 >"$dir/away.csv"
    plan 100 >"$dir/back.csv"
    ok_runs=0
    for ((r = 1; r <= runs; r++)); do
      good=0
      for leg in away back; do
        "${netrova[@]}" apply --report "$dir/$leg.report" "$dir/$leg.csv" >/dev/null 2>"$dir/err"
        bad="$(results_of "$dir/$leg.report" | grep -v ' confirmed$')"
        verdict "run $r: the site moved $leg, every row confirmed" "$([ -z "$bad" ] && [ -s "$dir/$leg.report" ]; echo $?)" \
          "$bad" "$(cat "$dir/err")"
        [ -z "$bad" ] && [ -s "$dir/$leg.report" ] && good=$((good + 1))
      done
      [ "$good" = 2 ] && ok_runs=$((ok_runs + 1))
    done
    echo "stale: site $ok_runs of $runs"
    ;;
  ring)
    # 70001 at .100 and 70002 at .101 swap; the run is stopped once the first
    # has gone to its scratch address, then run again a second later.
    printf 'serial,address,mask,gateway\n70001,192.168.0.101,/24,\n70002,192.168.0.100,/24,\n' >"$dir/swap.csv"
    printf 'serial,address,mask,gateway\n70001,192.168.0.100,/24,\n70002,192.168.0.101,/24,\n' >"$dir/back.csv"
    plan=swap
    moves() { cat "$dir"/tracker-*.log | grep -c '^static '; }
    ok_runs=0 tries=0
    for ((r = 1; r <= runs; r++)); do
      for signal in INT TERM KILL; do
        tries=$((tries + 1))
        before="$(moves)"
        "${netrova[@]}" apply --parallel 1 "$dir/$plan.csv" >/dev/null 2>&1 &
        runner=$!
        for _ in $(seq 1 600); do
          [ "$(moves)" -gt "$before" ] && break
          sleep 0.1
        done
        kill "-$signal" "$runner"
        wait "$runner" 2>/dev/null
        sleep 1 # the field engineer's second
        "${netrova[@]}" apply --report "$dir/report" "$dir/$plan.csv" >/dev/null 2>"$dir/err"
        bad="$(results_of "$dir/report" | grep -vE ' (confirmed|already)$')"
        ok=$([ -z "$bad" ] && [ -s "$dir/report" ]; echo $?)
        verdict "run $r: a swap stopped by SIG$signal half-way finishes when run again" "$ok" "$bad" "$(cat "$dir/err")"
        [ "$ok" = 0 ] && ok_runs=$((ok_runs + 1))
        # The next swap takes them back.
        if [ "$plan" = swap ]; then plan=back; else plan=swap; fi
      done
    done
    echo "stale: ring $ok_runs of $tries"
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed" || exit 1
