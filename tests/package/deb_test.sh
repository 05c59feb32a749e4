#!/bin/sh
# The Debian package of a native build, taken as a developer would take it:
# made by CPack, clean for lintian, unpacked into a throwaway root with
# dpkg-deb -x, the C sample host built against it with find_package and run
# in the sandbox LAN this runs in, the unpacked netrova run.
#
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build="$1" source="$2" version="$3"
[ -n "${NETROVA_LAN:-}" ] || { echo "deb_test: run me inside a sandbox LAN" >&2; exit 2; }
fail() {
  echo "deb_test: $*" >&2
  exit 1
}
work="$NETROVA_LAN_DIR/deb"
rm -rf "$work"
mkdir -p "$work"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb="$work/out/kestor-netrova_${version}_amd64.deb"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
root="$work/root"
dpkg-deb -x "$deb" "$root"
page="$root/usr/share/man/man1/netrova.1.gz"

# No error and no warning that the package does not override with a reason.
[ -f "$page" ] || fail "no netrova.1 in the package"
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  grep -v "running with root privileges" "$work/lintian.log" >&2
  fail "lintian reports the tags above"
fi

# What the package holds, the library in the Debian way.
major="${version%%.*}"
for file in usr/bin/netrova usr/bin/tracker-sim usr/libexec/kestor-netrova/tracker-sim-dhcp \
  usr/include/netrova.h usr/lib/cmake/KestorNetrova/KestorNetrovaConfig.cmake \
  "usr/lib/libkestor_netrova.so.$version" usr/share/doc/kestor-netrova/README.md \
  usr/share/doc/kestor-netrova/copyright; do
  [ -e "$root/$file" ] || fail "no $file in the package"
done
[ "$(readlink "$root/usr/lib/libkestor_netrova.so")" = "libkestor_netrova.so.$major" ] || fail "libkestor_netrova.so does not lead to the soname"
[ "$(readlink "$root/usr/lib/libkestor_netrova.so.$major")" = "libkestor_netrova.so.$version" ] || fail "the soname link does not lead to the library"
soname="$(objdump -p "$root/usr/lib/libkestor_netrova.so.$version" | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = "libkestor_netrova.so.$major" ] || fail "soname is \"$soname\""
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "no dependencies from dpkg-shlibdeps: $(dpkg-deb -f "$deb" Depends)"

"$(dirname "$0")/../sdk/sample_host.sh" "$root/usr" "$source" "$work/example"

# The unpacked netrova finds the unpacked library through LD_LIBRARY_PATH.
export LD_LIBRARY_PATH="$root/usr/lib"
help="$("$root/usr/bin/netrova" --help)" || fail "netrova --help failed"
for command in discover probe set-ip set-dhcp; do
  printf '%s\n' "$help" | grep -q -- "$command" || fail "netrova --help does not name $command"
done
"$root/usr/bin/netrova" --version | grep -q -F "$version" || fail "netrova --version does not print $version"
shown="$(MANWIDTH=100 man -l "$page")" || fail "man -l cannot show netrova.1"
for command in discover probe set-ip set-dhcp watch dialog; do
  printf '%s\n' "$shown" | grep -q -- "^   $command$" || fail "netrova.1 has no section for $command"
done
printf '%s\n' "$shown" | grep -q "^EXIT STATUS$" || fail "netrova.1 has no EXIT STATUS"
echo "deb_test: $(basename "$deb") passed"
