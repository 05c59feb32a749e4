#!/bin/sh
# The release package of one source tree, made by scripts/package from two
# copies of the tree in folders of different names and depths, with
# different file modes and umasks, is the same byte for byte: no date but
# SOURCE_DATE_EPOCH's, no folder of either build, no mode of the checkout in
# it. Sends nothing.
#
#   reproducible_test.sh SOURCE_DIR PRESET
set -eu
source="$1" preset="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "reproducible_test: $*" >&2
  exit 1
}

# The copies carry no history, so the commit's time is given.
export SOURCE_DATE_EPOCH=1767225600
export CMAKE_BUILD_PARALLEL_LEVEL=8
for copy in one/kestor-netrova two/somewhere/else; do
  mkdir -p "$work/$copy"
  (cd "$source" && tar -cf - --exclude=./build --exclude=./.git .) | tar -xf - -C "$work/$copy"
  # The second as a checkout and a run under a umask that lets the group write.
  mask=022
  case "$copy" in two/*) mask=002 && chmod -R g+w "$work/$copy" ;; esac
  (umask "$mask" && "$work/$copy/scripts/package" "$preset") >"$work/package.log" 2>&1 || {
    cat "$work/package.log" >&2
    fail "scripts/package $preset failed in $copy"
  }
  (cd "$work/$copy/build/packages" && sha256sum ./*) >"$work/${copy%%/*}.sha256"
done

if ! cmp -s "$work/one.sha256" "$work/two.sha256"; then
  cat "$work/one.sha256" "$work/two.sha256" >&2
  # What differs: the listings (modes, times, order), then the files.
  for copy in one/kestor-netrova two/somewhere/else; do
    at="$work/unpacked/${copy%%/*}"
    mkdir -p "$at"
    for package in "$work/$copy"/build/packages/*; do
      case "$package" in
        *.deb)
          { dpkg-deb --ctrl-tarfile "$package" | tar -tv; dpkg-deb --fsys-tarfile "$package" | tar -tv; } >"$at.list"
          dpkg-deb -R "$package" "$at/deb" ;;
        *.zip)
          cmake -E tar tvf "$package" >"$at.list"
          (cd "$at" && cmake -E tar xf "$package") ;;
      esac
    done
  done
  diff "$work/unpacked/one.list" "$work/unpacked/two.list" >&2 || true
  diff -rq "$work/unpacked/one" "$work/unpacked/two" >&2 || true
  fail "two builds of one tree gave different $preset packages"
fi
echo "reproducible_test: the $preset packages of both copies are the same:"
cat "$work/one.sha256"
