#!/bin/sh
# Runs PROGRAM inside the host namespace of a sandbox LAN with a quiet host
# (sandbox-lan --quiet-at), with that host's hardware address, as its own
# namespace names it, in NETROVA_QUIET_MAC.
#   neighbours_lan.sh PROGRAM [ARGS...]
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "neighbours_lan.sh: run me inside a sandbox LAN" >&2; exit 2; }
mac="$(ip -n "$NETROVA_LAN-q1" -o link show eth0 | sed -n 's/.* link\/ether \([0-9a-f:]*\) .*/\1/p')"
[ -n "$mac" ] || { echo "neighbours_lan.sh: the LAN has no quiet host" >&2; exit 2; }
NETROVA_QUIET_MAC="$mac" exec "$@"
