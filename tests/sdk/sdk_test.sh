#!/bin/sh
# Installs the SDK of a build, builds the C sample host against it with CMake,
# and runs the sample in the sandbox LAN this runs in (one tracker, serial
# 70001 at 192.168.0.168).
#
#   sdk_test.sh BUILD_DIR SOURCE_DIR [TOOLCHAIN_FILE EMULATOR]
set -eu
build="$1" source="$2" toolchain="${3:-}" emulator="${4:-}"
[ -n "${NETROVA_LAN:-}" ] || { echo "sdk_test: run me inside a sandbox LAN" >&2; exit 2; }
work="$NETROVA_LAN_DIR/sdk"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null

set -- -S "$source/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/sdk" -DCMAKE_BUILD_TYPE=Release
[ -n "$toolchain" ] && set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake "$@" >/dev/null
cmake --build "$work/example" >/dev/null

if [ -n "$toolchain" ]; then
  # A Windows host finds the DLL beside itself.
  cp "$work/sdk/bin/Kestor_Netrova.dll" "$work/example/"
  out="$("$emulator" "$work/example/c_host.exe" 1 | tr -d '\r')"
else
  out="$("$work/example/c_host" 1)"
fi
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -q "^tracker 70001 192.168.0.168 1$" || { echo "sdk_test: the sample did not list the tracker"; exit 1; }
printf '%s\n' "$out" | grep -q "^1 found$"
