#!/bin/sh
# Installs the SDK of a build and runs the C sample host built against it
# (sample_host.sh) in the sandbox LAN this runs in (one tracker, serial 70001
# at 192.168.0.168).
#
#   sdk_test.sh BUILD_DIR SOURCE_DIR [TOOLCHAIN_FILE EMULATOR]
set -eu
build="$1" source="$2" toolchain="${3:-}" emulator="${4:-}"
[ -n "${NETROVA_LAN:-}" ] || { echo "sdk_test: run me inside a sandbox LAN" >&2; exit 2; }
work="$NETROVA_LAN_DIR/sdk"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null
exec "$(dirname "$0")/sample_host.sh" "$work/sdk" "$source" "$work/example" "$toolchain" "$emulator"
