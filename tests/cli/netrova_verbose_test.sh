#!/bin/bash
# netrova -v end to end, inside a sandbox LAN (tests/cli/CMakeLists.txt):
# 70001 at .168, 70002 at .169, and at .206 a tracker whose replies carry a
# wrong checksum. Every datagram sent and received is a line on standard
# error; standard output is what it is without -v.
#   netrova_verbose_test.sh NETROVA...
# NETROVA is how to run netrova: its path, or the Wine runner followed by
# netrova.exe.
set -u
[ -n "${NETROVA_LAN_DIR:-}" ] || { echo "netrova_verbose_test: run me inside a sandbox LAN" >&2; exit 2; }
dir="$NETROVA_LAN_DIR"
failures=0
# Under Wine SIGINT becomes the console's Ctrl-C; SIGTERM ends it at once.
stop_signal=TERM
case "$*" in *.exe*) stop_signal=INT ;; esac

check() { # NAME CONDITION-STATUS
  if [ "$2" = 0 ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    printf '  exit %s\n  stdout: %s\n  stderr:\n%s\n' "$rc" "$out" "$err"
    failures=$((failures + 1))
  fi
}

# Runs netrova with the arguments: standard output in $out, standard error
# in $err (both without carriage returns), the exit code in $rc.
run() {
  "$@" >"$dir/v.out" 2>"$dir/v.err"
  rc=$?
  out="$(tr -d '\r' <"$dir/v.out")"
  err="$(tr -d '\r' <"$dir/v.err")"
}

has() { printf '%s\n' "$err" | grep -q -- "$1"; }
count() { printf '%s\n' "$err" | grep -c -- "$1"; }
json_count() { printf '%s' "$out" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))' 2>/dev/null; }
json_field() { printf '%s' "$out" | python3 -c "import json, sys; print(json.load(sys.stdin)['$1'])" 2>/dev/null; }
# Every line of standard error is a datagram's, but for the count of
# trackers at the end of a discovery.
only_datagrams() { ! printf '%s\n' "$err" | grep -v '^[0-9]* trackers\?$' | grep -v -q '^+[0-9]*\.[0-9][0-9][0-9] [<>] '; }

# The discovery request, as it always is, and where it goes.
request='^+[0-9.]* > 255\.255\.255\.255:40975 via 192\.168\.0\.20, 16 bytes: 808080809af085505f02000081818181$'
reply_of() { echo "^+[0-9.]* < $1:40975, 28 bytes: 808080809a..86..................$2"; }

# discover: the request once, a reply from each tracker, the bad one dropped
# with its reason; the JSON on standard output as without -v.
run "$@" discover -v --json --seconds 1 --requests 1
check "discover -v: exit 0, and the JSON lists both trackers" "$([ "$rc" = 0 ] && [ "$(json_count)" = 2 ]; echo $?)"
check "discover -v: the request's 16 bytes, once, via the host's address" "$([ "$(count "$request")" = 1 ]; echo $?)"
check "discover -v: a line for each tracker's reply" \
  "$(has "$(reply_of 192.168.0.168 71110100)" && has "$(reply_of 192.168.0.169 72110100)"; echo $?)"
check "discover -v: the reply with a wrong checksum is dropped, and why" \
  "$(has '^+[0-9.]* < 192\.168\.0\.206:40975, 28 bytes, dropped (bad checksum): 80808080'; echo $?)"
check "discover -v: the request heard again is this host's own" \
  "$(has '^+[0-9.]* < 192\.168\.0\.20:40975, 16 bytes, dropped (from this host): 808080809af08550'; echo $?)"
check "discover -v: nothing else on standard error" "$(only_datagrams; echo $?)"
check "discover -v: the request is traced before what comes back" \
  "$([ "$(printf '%s\n' "$err" | grep -n -m 1 . | cut -d: -f1)" = "$(printf '%s\n' "$err" | grep -n -m 1 -- "$request" | cut -d: -f1)" ]; echo $?)"

run "$@" discover -vj --seconds 1 --requests 2
check "discover -vj: the JSON still parses; two requests, two lines" \
  "$([ "$rc" = 0 ] && [ "$(json_count)" = 2 ] && [ "$(count "$request")" = 2 ]; echo $?)"

run "$@" discover --json --seconds 1
check "discover without -v: standard error holds only the count of trackers" \
  "$([ "$rc" = 0 ] && [ "$err" = "2 trackers" ]; echo $?)"

# Datagrams no tracker sends, from a tracker's namespace while a discovery
# listens: an empty one, and (where the system says why it failed: Linux)
# one longer than the receive buffer.
"$@" discover -v --json --seconds 3 --requests 1 >"$dir/odd.out" 2>"$dir/odd.err" &
discoverer=$!
for _ in $(seq 1 100); do
  grep -q ' > 255\.255\.255\.255:40975' "$dir/odd.err" 2>/dev/null && break
  sleep 0.1
done
ip netns exec "$NETROVA_LAN-t1" python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("192.168.0.168", 5000))
s.sendto(b"", ("192.168.0.20", 40975))
s.sendto(bytes(1100), ("192.168.0.20", 40975))'
wait "$discoverer"
rc=$?
out="$(tr -d '\r' <"$dir/odd.out")"
err="$(tr -d '\r' <"$dir/odd.err")"
check "discover -v: an empty datagram is dropped as too short" \
  "$(has '^+[0-9.]* < 192\.168\.0\.168:5000, 0 bytes, dropped (too short)$'; echo $?)"
case "$*" in
*.exe*) ;;
*) check "discover -v: one longer than 1024 bytes is dropped, and said so" \
  "$(has '^+[0-9.]* < 192\.168\.0\.168:5000, dropped (longer than 1024 bytes)$'; echo $?)" ;;
esac

# set-ip: the command's 32 bytes to the tracker itself, the same bytes as
# the dry run shows, then the tracker's reply from its new address.
run "$@" set-ip --dry-run --json 70001 192.168.0.60 255.255.255.0 192.168.0.1
planned="$(json_field datagram)"
check "set-ip --dry-run -v sends nothing: no command line" "$(run "$@" set-ip --dry-run -v 70001 192.168.0.60 \
  255.255.255.0 192.168.0.1; ! has ' 32 bytes'; echo $?)"
run "$@" set-ip -v --json --timeout 10 70001 192.168.0.60 255.255.255.0 192.168.0.1
command='^+[0-9.]* > 192\.168\.0\.168:40975, 32 bytes: 808080809a0084ff711101003c00a8c000ffffff0100a8c0aa08000081818181$'
check "set-ip -v: confirmed, and the JSON still parses" "$([ "$rc" = 0 ] && [ "$(json_field result)" = confirmed ]; echo $?)"
check "set-ip -v: the command's bytes, to the tracker" "$(has "$command"; echo $?)"
sent="$(printf '%s\n' "$err" | grep -- "$command" | head -n 1 | sed 's/.*32 bytes: //; s/ //g')"
check "set-ip -v: the bytes sent are the dry run's" "$([ -n "$planned" ] && [ "$sent" = "$planned" ]; echo $?)"
after="$(printf '%s\n' "$err" | sed -n "/ > 192\.168\.0\.168:40975, 32 bytes/,\$p" | grep -c -- "$(reply_of 192.168.0.60 71110100)")"
check "set-ip -v: after the command, the tracker answers from its new address" "$([ "$after" -ge 1 ]; echo $?)"
check "set-ip -v: nothing else on standard error" "$(only_datagrams; echo $?)"

run "$@" set-dhcp -v --dry-run --json 70002
check "set-dhcp -v --dry-run: JSON; the discovery of its checks shows, no command" \
  "$([ "$(json_field result)" = dry-run ] && has "$request" && ! has ' 32 bytes'; echo $?)"

# apply: through the shared option reader, -j and -v together.
printf 'serial,address,mask,gateway\n70002,192.168.0.61,255.255.255.0,192.168.0.1\n' >"$dir/plan.csv"
run "$@" apply --dry-run -jv "$dir/plan.csv"
check "apply --dry-run -jv: the JSON report parses; the discovery shows, no command" \
  "$([ "$rc" = 0 ] && printf '%s' "$out" | python3 -c 'import json, sys; json.load(sys.stdin)' && has "$request" &&
    ! has ' 32 bytes'; echo $?)"

# watch: each round's requests, until stopped.
"$@" watch -v --json --every 1 >"$dir/w.out" 2>"$dir/w.err" &
watcher=$!
for _ in $(seq 1 100); do
  [ "$(grep -c ' > 255\.255\.255\.255:40975' "$dir/w.err" 2>/dev/null)" -ge 4 ] && break
  sleep 0.1
done
kill -"$stop_signal" "$watcher"
wait "$watcher"
rc=$?
out="$(tr -d '\r' <"$dir/w.out")"
err="$(tr -d '\r' <"$dir/w.err")"
check "watch -v: the requests of its rounds on standard error, JSON lines on standard output" \
  "$([ "$rc" = 0 ] && [ "$(count "$request")" -ge 4 ] && printf '%s\n' "$out" | grep . |
    python3 -c 'import json, sys; [json.loads(l) for l in sys.stdin]'; echo $?)"

[ "$failures" = 0 ]
