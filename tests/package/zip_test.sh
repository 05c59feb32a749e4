#!/bin/sh
# The Windows archive of a cross build, taken as a developer would take it:
# made by CPack, unpacked, the C sample host built against it with mingw-w64
# and find_package and run under Wine in the sandbox LAN this runs in, the
# unpacked netrova.exe run.
#
#   zip_test.sh BUILD_DIR SOURCE_DIR VERSION TOOLCHAIN_FILE EMULATOR
set -eu
build="$1" source="$2" version="$3" toolchain="$4" emulator="$5"
[ -n "${NETROVA_LAN:-}" ] || { echo "zip_test: run me inside a sandbox LAN" >&2; exit 2; }
fail() {
  echo "zip_test: $*" >&2
  exit 1
}
work="$NETROVA_LAN_DIR/zip"
rm -rf "$work"
mkdir -p "$work"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
name="Kestor_Netrova-$version-win64"
[ -f "$work/out/$name.zip" ] || fail "cpack made no $name.zip"
(cd "$work" && cmake -E tar xf "out/$name.zip")
top="$work/$name"
[ -d "$top" ] || fail "$name.zip does not unpack into $name/"
for file in bin/Kestor_Netrova.dll bin/netrova.exe lib/libKestor_Netrova.dll.a lib/Kestor_Netrova.lib \
  include/netrova.h lib/cmake/KestorNetrova/KestorNetrovaConfig.cmake README.txt; do
  [ -f "$top/$file" ] || fail "no $file in $name.zip"
done

"$(dirname "$0")/../sdk/sample_host.sh" "$top" "$source" "$work/example" "$toolchain" "$emulator"

help="$("$emulator" "$top/bin/netrova.exe" --help | tr -d '\r')" || fail "netrova.exe --help failed"
for command in discover probe set-ip set-dhcp dialog; do
  printf '%s\n' "$help" | grep -q -- "$command" || fail "netrova.exe --help does not name $command"
done
echo "zip_test: $name.zip passed"
