#!/bin/sh
# Runs PROGRAM in the host namespace of a sandbox LAN and changes the host's
# network when PROGRAM asks for it (PROGRAM may run under Wine, which cannot
# start these commands itself). Requests are files in the LAN dir:
#   remove-link    deletes the host's eth0; answered with link-removed
#   lan-change     holds one of the verbs below; answered with lan-changed
#     drop-eth1-address   removes 10.1.0.20/24 from eth1
#     add-eth1-address    gives eth1 10.1.0.20/24 again
#     delete-eth1         deletes eth1
#     add-tracker-170     adds a tracker at 192.168.0.170, serial 70002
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
change() {
  case "$1" in
    drop-eth1-address) ip addr del 10.1.0.20/24 dev eth1 ;;
    add-eth1-address) ip addr add 10.1.0.20/24 dev eth1 ;;
    delete-eth1) ip link del eth1 ;;
    add-tracker-170)
      "$NETROVA_SANDBOX_LAN" tracker "$NETROVA_LAN" "--address 192.168.0.170/24 --serial 70002" >/dev/null ;;
    *) echo "remove_link.sh: no such change: $1" >&2; return 1 ;;
  esac
}
"$@" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT
while kill -0 "$program" 2>/dev/null; do
  if [ -f "$NETROVA_LAN_DIR/remove-link" ]; then
    ip link del eth0 && touch "$NETROVA_LAN_DIR/link-removed"
    rm -f "$NETROVA_LAN_DIR/remove-link"
  fi
  if [ -f "$NETROVA_LAN_DIR/lan-change" ]; then
    verb="$(tr -d '\r' <"$NETROVA_LAN_DIR/lan-change")" # a Windows program writes CR LF
    rm -f "$NETROVA_LAN_DIR/lan-change"
    change "$verb" && echo "$verb" >"$NETROVA_LAN_DIR/lan-changed"
  fi
  sleep 0.05
done
wait "$program"
