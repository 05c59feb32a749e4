#!/bin/sh
# Installs the SDK of a build, builds the C host of the configuration API
# (config_host/) against it and runs it in the sandbox LAN this runs in
# (trackers 70001 at .168, 70002 at .169, 70003 at .170, a gateway at .1):
# first without a default route and with ICMP datagram sockets allowed,
# then with the tracker port held by another program, when it must write
# nothing to standard error, and last with no interface up.
#
#
# With NETROVA_HOST_LIBRARY_DIR set, the host, built against the
# installed header, runs on the library found there instead: one of a later
# version, say.
#
#   config_host.sh BUILD_DIR SOURCE_DIR [TOOLCHAIN_FILE EMULATOR]
set -eu
build="$1" source="$2" toolchain="${3:-}" emulator="${4:-}" library_dir="${NETROVA_HOST_LIBRARY_DIR:-}"
[ -n "${NETROVA_LAN:-}" ] || { echo "config_host: run me inside a sandbox LAN" >&2; exit 2; }
work="$NETROVA_LAN_DIR/config-host"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null
set -- -S "$source/tests/sdk/config_host" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/sdk" -DCMAKE_BUILD_TYPE=Release
[ -n "$toolchain" ] && set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake "$@" >/dev/null
cmake --build "$work/build" >/dev/null
if [ -n "$toolchain" ]; then
  # A Windows host finds the DLL beside itself.
  cp "${library_dir:-$work/sdk/bin}/Kestor_Netrova_Config.dll" "$work/build/"
  if [ -n "$library_dir" ]; then
    cmp -s "$library_dir/Kestor_Netrova_Config.dll" "$work/sdk/bin/Kestor_Netrova_Config.dll" &&
      { echo "config_host: the DLL of $library_dir is the installed one"; exit 1; }
  fi
  host() { "$emulator" "$work/build/config_host.exe" "$@"; }
elif [ -n "$library_dir" ]; then
  LD_LIBRARY_PATH="$library_dir" ldd "$work/build/config_host" | grep -q "$library_dir/libkestor_netrova" ||
    { echo "config_host: the host does not load the library of $library_dir"; exit 1; }
  host() { LD_LIBRARY_PATH="$library_dir" "$work/build/config_host" "$@"; }
else
  host() { "$work/build/config_host" "$@"; }
fi

# A probe to another network then has no way out.
ip route del default
# So that a probe without the raw socket has its unprivileged way on Linux too.
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
status=0
host || status=1

mkfifo "$NETROVA_LAN_DIR/holder.in" "$NETROVA_LAN_DIR/holder.out"
python3 -c 'import socket,sys
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("0.0.0.0",40975))
print("bound",flush=True); sys.stdin.read()' <"$NETROVA_LAN_DIR/holder.in" >"$NETROVA_LAN_DIR/holder.out" 2>/dev/null &
holder=$!
exec 7>"$NETROVA_LAN_DIR/holder.in"
read -r _ <"$NETROVA_LAN_DIR/holder.out" # "bound"
host port 2>"$work/port.err" || status=1
exec 7>&-
wait $holder
if [ -s "$work/port.err" ]; then
  echo "FAIL the library wrote to standard error:"
  cat "$work/port.err"
  status=1
fi

# Last, with the host's only interface down (in this sandbox's own namespace).
ip link set eth0 down
host nointerface || status=1
exit $status
