#!/bin/bash
# discover with answers from 2000 addresses, most of them unknown to this
# host's neighbour table: the prompts that have the system resolve them
# share one socket, so the descriptors the process holds stay under 64
# and (a socket that hears the answers of all of them) nearly every one of
# them gets its hardware address
# (sampled every 10 ms from /proc), inside a sandbox LAN
# (tests/reliability/CMakeLists.txt).
#   many_sources_test.sh NETROVA
set -u
[ -n "${NETROVA_LAN_DIR:-}" ] || { echo "runs only inside a sandbox LAN"; exit 1; }
"$1" discover --csv --seconds 3 >"$NETROVA_LAN_DIR/out" 2>"$NETROVA_LAN_DIR/err" &
pid=$!
peak=0
while kill -0 "$pid" 2>/dev/null; do
  n="$(ls "/proc/$pid/fd" 2>/dev/null | wc -l)"
  [ "$n" -gt "$peak" ] && peak="$n"
  sleep 0.01
done
wait "$pid"
rc=$?
listed="$(awk -F, 'NR > 1' "$NETROVA_LAN_DIR/out" | wc -l)"
with_mac="$(awk -F, 'NR > 1 && $4 != ""' "$NETROVA_LAN_DIR/out" | wc -l)"
echo "listed $listed, with a hardware address $with_mac, peak descriptors $peak, exit $rc"
# Nearly all with their hardware address: the system's neighbour table is
# shared with every other namespace of the machine, whose entries count
# against its limits too.
[ "$rc" = 0 ] && [ "$listed" = 2000 ] && [ "$peak" -lt 64 ] && [ "$with_mac" -ge 1900 ] && echo passed && exit 0
head -c 2000 "$NETROVA_LAN_DIR/err"
exit 1
