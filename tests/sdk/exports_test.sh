#!/bin/sh
# Installs the SDK of a build and compares each library's exports with its
# public headers: libkestor_netrova.so with netrova.h and netrova_config.h;
# Kestor_Netrova_Config.dll with netrova_config.h.
#
#   exports_test.sh BUILD_DIR WORK_DIR elf CC
#   exports_test.sh BUILD_DIR WORK_DIR pe CC OBJDUMP
set -eu
build="$1" work="$2" kind="$3" cc="$4" objdump="${5:-}"
check="$(dirname "$0")/exports_check.py"
rm -rf "$work"
cmake --install "$build" --prefix "$work" >/dev/null
if [ "$kind" = elf ]; then
  library="$(ls "$work"/lib*/libkestor_netrova.so.*.*.*.* | head -n 1)"
  python3 "$check" elf "$library" "$cc" "$work/include" netrova.h netrova_config.h
else
  python3 "$check" pe "$work/bin/Kestor_Netrova_Config.dll" "$objdump" "$cc" "$work/include" netrova_config.h
fi
