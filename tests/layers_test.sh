#!/bin/sh
# The layering check passes on the tree, and fails, naming the line, on a
# copy of it where the configuration core includes the dialogs above it.
#
#   layers_test.sh SOURCE_DIR
set -eu
source="$1"
check="$source/scripts/check-layers"
"$check" --root "$source"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for folder in include platform link detect config dialogs module resources tools; do
  cp -R "$source/$folder" "$work/$folder"
done
printf '#include "dialogs/connection_dialog.h"\n' >>"$work/config/words.cpp"
line="$(wc -l <"$work/config/words.cpp" | tr -d ' ')"
if out="$("$check" --root "$work")"; then
  echo "layers_test: an upward include passed the check" >&2
  exit 1
fi
echo "$out" | grep -q "^config/words.cpp:$line: config/ includes \"dialogs/connection_dialog.h\"" || {
  echo "layers_test: the check did not name the planted include:" >&2
  echo "$out" >&2
  exit 1
}
echo "layers_test: the tree passes, an upward include fails"
