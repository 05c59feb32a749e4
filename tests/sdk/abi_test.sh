#!/bin/sh
# Compares the ABI of the installed libkestor_netrova.so with the baseline
# stored for its version (tests/sdk/abi/kestor_netrova-MAJOR.MINOR.abi), by
# abidiff, as a host built against netrova_config.h and netrova.h sees it:
#   - the baseline of the header's MAJOR.MINOR is there: nothing may differ,
#     so that a struct that grows, or a function that goes or changes,
#     without a version bump fails;
#   - a newer minor version: the newest baseline of its major may only have
#     been added to (abidiff finds no incompatible change); store its own
#     baseline with --store.
#
#   abi_test.sh BUILD_DIR WORK_DIR SOURCE_DIR [--store]
set -eu
build="$1" work="$2" source="$3" store="${4:-}"
baselines="$source/tests/sdk/abi"
rm -rf "$work"
cmake --install "$build" --prefix "$work/sdk" >/dev/null
library="$(ls "$work"/sdk/lib*/libkestor_netrova.so.*.*.*.* | head -n 1)"
version() { sed -n "s/^#define NETROVA_VERSION_$1 \([0-9]*\)$/\1/p" "$work/sdk/include/netrova_config.h"; }
major="$(version MAJOR)" minor="$(version MINOR)"
[ -n "$major" ] && [ -n "$minor" ] || { echo "abi: no version in netrova_config.h"; exit 1; }
own="$baselines/kestor_netrova-$major.$minor.abi"

if [ "$store" = "--store" ]; then
  abidw --exported-interfaces-only --no-show-locs --no-corpus-path --no-comp-dir-path "$library" >"$own"
  echo "abi: stored $own"
  exit 0
fi

if [ -f "$own" ]; then
  status=0
  abidiff --exported-interfaces-only "$own" "$library" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "abi: FAIL the library differs from the baseline of $major.$minor (abidiff: $status)"
    echo "abi: bump NETROVA_VERSION_MINOR for a compatible change (or the major for an incompatible one)"
    exit 1
  fi
  echo "abi: the library is the baseline of $major.$minor"
  exit 0
fi

last="$(ls "$baselines"/kestor_netrova-"$major".*.abi 2>/dev/null | sort -V | tail -n 1)"
[ -n "$last" ] || { echo "abi: FAIL no baseline of major version $major; store one with --store"; exit 1; }
status=0
abidiff --exported-interfaces-only "$last" "$library" || status=$?
# abidiff's status: bit 8 (value 8) is an incompatible change.
if [ $((status & 8)) -ne 0 ] || [ $((status & 3)) -ne 0 ]; then
  echo "abi: FAIL $major.$minor is not compatible with $(basename "$last") (abidiff: $status)"
  exit 1
fi
echo "abi: $major.$minor only adds to $(basename "$last"); store its baseline with --store"
exit 1
