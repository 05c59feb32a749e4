#!/bin/sh
# The Windows archive of a cross build, taken as a developer would take it:
# made by CPack, unpacked, the C sample host built against it with mingw-w64
# (by find_package, and by hand with pkg-config) and run under Wine in the
# sandbox LAN this runs in, the unpacked netrova.exe run.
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
  include/netrova.h lib/cmake/KestorNetrova/KestorNetrovaConfig.cmake lib/pkgconfig/kestor-netrova.pc \
  README.txt LICENSE.txt; do
  [ -f "$top/$file" ] || fail "no $file in $name.zip"
done
# Text for Windows: every line ends in CRLF.
cr="$(printf '\r')"
for file in README.txt LICENSE.txt; do
  ! grep -qv "$cr\$" "$top/$file" || fail "$file has lines without CRLF"
done
grep -q "^MIT License" "$top/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
# The stack protector is in the binaries (seen in the build's own, which
# keep their symbols).
for binary in Kestor_Netrova.dll netrova.exe; do
  x86_64-w64-mingw32-nm "$build/bin/$binary" | grep -q " __stack_chk_fail$" || fail "$binary has no stack protector"
done

"$(dirname "$0")/../sdk/sample_host.sh" "$top" "$source" "$work/example" "$toolchain" "$emulator"

# By hand with pkg-config, the zip unpacked where it is.
flags="$(PKG_CONFIG_LIBDIR="$top/lib/pkgconfig" pkg-config --cflags --libs kestor-netrova)" ||
  fail "pkg-config does not know kestor-netrova"
mkdir -p "$work/pc_host"
cp "$top/bin/Kestor_Netrova.dll" "$work/pc_host/"
# shellcheck disable=SC2086
x86_64-w64-mingw32-gcc-posix -o "$work/pc_host/c_host.exe" "$source/examples/c_host.c" $flags ||
  fail "c_host.c does not build with: $flags"
listed="$("$emulator" "$work/pc_host/c_host.exe" 1 | tr -d '\r')" || fail "the pkg-config host failed: $listed"
printf '%s\n' "$listed" | grep -q "^tracker 70001 192.168.0.168 1$" || fail "the pkg-config host did not list the tracker: $listed"
# The same flags link a host of the configuration API, which is in a DLL of its own.
# shellcheck disable=SC2086
x86_64-w64-mingw32-gcc-posix -o "$work/pc_host/config_host.exe" "$source/tests/sdk/config_host/config_host.c" $flags ||
  fail "config_host.c does not link with: $flags"

help="$("$emulator" "$top/bin/netrova.exe" --help | tr -d '\r')" || fail "netrova.exe --help failed"
for command in discover probe set-ip set-dhcp dialog; do
  printf '%s\n' "$help" | grep -q -- "$command" || fail "netrova.exe --help does not name $command"
done
echo "zip_test: $name.zip passed"
