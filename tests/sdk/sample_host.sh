#!/bin/sh
# Builds the C sample host (examples/) with CMake against an SDK found by
# find_package under PREFIX (installed, or unpacked from a package), and runs
# it in the sandbox LAN this runs in: one tracker, serial 70001 at
# 192.168.0.168, must be listed.
#
#   sample_host.sh PREFIX SOURCE_DIR WORK_DIR [TOOLCHAIN_FILE EMULATOR]
set -eu
prefix="$1" source="$2" work="$3" toolchain="${4:-}" emulator="${5:-}"
[ -n "${NETROVA_LAN:-}" ] || { echo "sample_host: run me inside a sandbox LAN" >&2; exit 2; }

set -- -S "$source/examples" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
[ -n "$toolchain" ] && set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake "$@" >/dev/null
cmake --build "$work" >/dev/null

if [ -n "$toolchain" ]; then
  # A Windows host finds the DLL beside itself.
  cp "$prefix/bin/Kestor_Netrova.dll" "$work/"
  out="$("$emulator" "$work/c_host.exe" 1 | tr -d '\r')"
else
  out="$("$work/c_host" 1)"
fi
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -q "^tracker 70001 192.168.0.168 1$" || { echo "sample_host: the sample did not list the tracker"; exit 1; }
printf '%s\n' "$out" | grep -q "^1 found$"
