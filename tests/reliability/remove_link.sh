#!/bin/sh
# Runs PROGRAM in the host namespace of a sandbox LAN and deletes the host's
# eth0 when PROGRAM asks for it: it writes remove-link into the LAN dir; this
# script answers with link-removed once the interface is gone.
#
#   remove_link.sh PROGRAM [ARGS...]
set -u
if [ -z "${NETROVA_LAN:-}" ] || [ -z "${NETROVA_LAN_DIR:-}" ] ||
  [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "remove_link.sh: not inside a sandbox LAN; refusing" >&2
  exit 125
fi
case "$(ip netns identify $$ 2>/dev/null)" in
  "$NETROVA_LAN"-host) ;;
  *) echo "remove_link.sh: not in the LAN's host namespace; refusing" >&2; exit 125 ;;
esac
"$@" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT
while kill -0 "$program" 2>/dev/null; do
  if [ -f "$NETROVA_LAN_DIR/remove-link" ]; then
    ip link del eth0 && touch "$NETROVA_LAN_DIR/link-removed"
    rm -f "$NETROVA_LAN_DIR/remove-link"
  fi
  sleep 0.05
done
wait "$program"
