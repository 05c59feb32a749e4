#!/bin/sh
# netrova's commands end to end, inside a sandbox LAN with a DHCP server and
# one tracker (serial 70001 at 192.168.0.168). The arguments are how to run
# netrova: its path, or the Wine runner followed by netrova.exe.
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "netrova_cli_test: run me inside a sandbox LAN" >&2; exit 2; }
failures=0

# Runs netrova; its output (without carriage returns) lands in $out, its exit code in $rc.
netrova() {
  tmp="$NETROVA_LAN_DIR/cli.out"
  "$@" >"$tmp" 2>&1
  rc=$?
  out="$(tr -d '\r' <"$tmp")"
}
expect() { # NAME WANTED-RC PATTERN
  if [ "$rc" -ne "$2" ] || ! printf '%s\n' "$out" | grep -q -- "$3"; then
    echo "FAIL $1: exit $rc (wanted $2), output:"; printf '%s\n' "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

netrova "$@" set-ip --dry-run 70001 192.168.1.50 255.255.255.0 192.168.1.1
expect "dry run prints the static command" 0 \
  "^80 80 80 80 9A 00 84 FF 71 11 01 00 32 01 A8 C0 00 FF FF FF 01 01 A8 C0 A2 08 00 00 81 81 81 81$"
netrova "$@" set-dhcp --dry-run 70001
expect "dry run prints the DHCP command" 0 \
  "^80 80 80 80 9A 00 84 FF 71 11 01 00 FD FF FF FF FD FF FF FF FD FF FF FF 8E 0E 00 00 81 81 81 81$"

netrova "$@" set-ip 70001 192.168.0.255 255.255.255.0 0.0.0.0
expect ".255 is refused" 2 "IP Address 192.168.0.255 Is Invalid"
netrova "$@" set-ip 70001 192.168.0.60 255.255.0.255 0.0.0.0
expect "a mask with a hole is refused" 2 "not a contiguous subnet mask"
netrova "$@" set-ip 70001 192.168.0.60 255.255.255.0 192.168.7.1
expect "a gateway outside the subnet is refused" 2 "outside the new subnet"
netrova "$@" set-ip 70001 192.168.0.1x 255.255.255.0 0.0.0.0
expect "text that is no address is refused" 2 "is no dotted address"
netrova "$@" set-ip 70001 192.168.0.1 255.255.255.0 0.0.0.0
expect ".1 is refused" 2 "IP Address 192.168.0.1 Is Invalid"
netrova "$@" set-ip 70001 192.168.0.20 255.255.255.0 0.0.0.0
expect "an address that answers the probe is refused" 1 "IP 192.168.0.20 Is Used By Other Device"
netrova "$@" set-ip 4242 192.168.0.60 255.255.255.0 0.0.0.0
expect "an absent tracker" 1 "tracker 4242 does not answer"

netrova "$@" set-ip --json 70001 192.168.0.60 255.255.255.0 192.168.0.1
expect "set-ip is confirmed at the new address" 0 '{"serial": 70001, "address": "192.168.0.60", "result": "confirmed"}'
netrova "$@" discover --csv --seconds 1
expect "discovery finds it there" 0 "^70001,192.168.0.60,1$"

netrova "$@" set-dhcp 70001
expect "set-dhcp is confirmed at a leased address" 0 "^confirmed 70001 at 192.168.0.1[0-9][0-9]$"

# Another program on the tracker port: said in words, exit 3. It holds the
# port until its standard input, a fifo, is closed.
mkfifo "$NETROVA_LAN_DIR/holder.in" "$NETROVA_LAN_DIR/holder.out"
python3 -c 'import socket,sys,time
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("0.0.0.0",40975))
print("bound",flush=True); sys.stdin.read()' <"$NETROVA_LAN_DIR/holder.in" >"$NETROVA_LAN_DIR/holder.out" &
holder=$!
exec 7>"$NETROVA_LAN_DIR/holder.in"
read -r _ <"$NETROVA_LAN_DIR/holder.out" # "bound"
netrova "$@" discover --seconds 1
expect "a taken port is a network error" 3 "already in use by another program"
exec 7>&-
wait $holder

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
