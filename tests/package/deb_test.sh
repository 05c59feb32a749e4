#!/bin/sh
# The Debian package of a native build, taken as a developer would take it:
# made by CPack, clean for lintian (its hardening checks included), unpacked
# into a throwaway root with dpkg-deb -x, the C sample host built against it
# with find_package and by hand with pkg-config and run in the sandbox LAN
# this runs in, the unpacked netrova run.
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
if ! lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1; then
  grep -v "running with root privileges" "$work/lintian.log" >&2
  fail "lintian reports the tags above"
fi
# The hardening tags are only information to lintian; here they fail.
if grep " hardening-" "$work/lintian.log" >&2; then
  fail "the binaries lack the hardening above"
fi

# What the package holds, the library in the Debian way.
major="${version%%.*}"
pc_dir=usr/lib/x86_64-linux-gnu/pkgconfig
for file in usr/bin/netrova usr/libexec/kestor-netrova/tracker-sim usr/libexec/kestor-netrova/tracker-sim-dhcp \
  usr/include/netrova.h usr/lib/cmake/KestorNetrova/KestorNetrovaConfig.cmake "$pc_dir/kestor-netrova.pc" \
  "usr/lib/libkestor_netrova.so.$version" usr/share/doc/kestor-netrova/README.md \
  usr/share/doc/kestor-netrova/copyright usr/share/doc/kestor-netrova/docs/hosting.md \
  usr/share/man/man3/netrova_config.3.gz usr/share/man/man3/netrova_discover.3.gz \
  usr/share/man/man3/netrova_discovery_start.3.gz; do
  [ -e "$root/$file" ] || fail "no $file in the package"
done
# The simulator is a test tool: in the package's own folder, not on PATH.
elsewhere="$(find "$root" -name tracker-sim ! -path "$root/usr/libexec/kestor-netrova/*")"
[ -z "$elsewhere" ] || fail "tracker-sim outside /usr/libexec/kestor-netrova: $elsewhere"
maintainer="$(dpkg-deb -f "$deb" Maintainer)"
[ "$maintainer" = "Kestor Netrova Maintainers <maintainers@kestor-netrova.invalid>" ] ||
  fail "the maintainer is \"$maintainer\""
[ "$(readlink "$root/usr/lib/libkestor_netrova.so")" = "libkestor_netrova.so.$major" ] || fail "libkestor_netrova.so does not lead to the soname"
[ "$(readlink "$root/usr/lib/libkestor_netrova.so.$major")" = "libkestor_netrova.so.$version" ] || fail "the soname link does not lead to the library"
soname="$(objdump -p "$root/usr/lib/libkestor_netrova.so.$version" | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = "libkestor_netrova.so.$major" ] || fail "soname is \"$soname\""
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "no dependencies from dpkg-shlibdeps: $(dpkg-deb -f "$deb" Depends)"

"$(dirname "$0")/../sdk/sample_host.sh" "$root/usr" "$source" "$work/example"

# By hand with pkg-config. The file names its folders by its own place, so
# that the unpacked package gives the unpacked root's.
export PKG_CONFIG_PATH="$root/$pc_dir"
libs="$(pkg-config --libs kestor-netrova)" || fail "pkg-config does not know kestor-netrova"
printf '%s\n' "$libs" | grep -q -- "-lkestor_netrova" || fail "pkg-config --libs gives \"$libs\""
flags="$(pkg-config --cflags --libs kestor-netrova)"
include="$(pkg-config --variable=includedir kestor-netrova)"
[ -f "$include/netrova_config.h" ] || fail "pkg-config's includedir \"$include\" is not the unpacked one"
printf '%s\n' "$flags" | grep -q -- "-I$root/" || fail "pkg-config --cflags gives no -I of the unpacked root: \"$flags\""
# shellcheck disable=SC2086
cc -o "$work/pc_host" "$source/examples/c_host.c" $flags -pthread || fail "c_host.c does not build with: $flags"
listed="$(LD_LIBRARY_PATH="$root/usr/lib" "$work/pc_host" 1)" || fail "the pkg-config host failed: $listed"
printf '%s\n' "$listed" | grep -q "^tracker 70001 192.168.0.168 1$" || fail "the pkg-config host did not list the tracker: $listed"
# shellcheck disable=SC2086
cc -o "$work/pc_config_host" "$source/tests/sdk/config_host/config_host.c" $flags -pthread ||
  fail "config_host.c does not link with: $flags"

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

# The bash completion, where bash-completion looks for it; an interactive
# shell whose start-up file sources it knows netrova's commands and options.
completion="$root/usr/share/bash-completion/completions/netrova"
[ -f "$completion" ] || fail "no bash completion in the package"
mkdir -p "$work/home"
printf 'source %s\n' "$completion" >"$work/home/.bashrc"
listed="$(HOME="$work/home" bash -ic 'complete -p netrova' 2>/dev/null)" || fail "bash -ic 'complete -p netrova' failed"
[ "$listed" = "complete -o default -F _netrova netrova" ] || fail "complete -p netrova gives \"$listed\""
# Completes "$@" (the last word being completed) as bash would.
completed() {
  HOME="$work/home" bash -ic 'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _netrova; printf "%s\n" "${COMPREPLY[@]}"' \
    completed "$@" 2>/dev/null | tr '\n' ' '
}
[ "$(completed netrova ap)" = "apply " ] || fail "netrova ap completes to \"$(completed netrova ap)\""
[ "$(completed netrova apply --fr)" = "--from-column " ] || fail "netrova apply --fr completes to \"$(completed netrova apply --fr)\""
[ "$(completed netrova help set-)" = "set-ip set-dhcp " ] || fail "netrova help set- completes to \"$(completed netrova help set-)\""
echo "deb_test: $(basename "$deb") passed"
