#!/bin/sh
# `netrova dialog` under Wine, driven from another process: closed, it prints
# `cancelled` (exit 1); after a discovery and "Connect Tracker", the tracker
# (exit 0); with an address typed in "Tracker IP", that address as typed and
# unchecked (exit 0); Enter at once, `no tracker` (exit 1). Runs on a display of its own inside a sandbox LAN with
# one tracker, serial 70001 at 192.168.0.168, status 3.
#   netrova_dialog_test.sh WINE_RUNNER NETROVA_EXE CLICKER_EXE
set -u
runner="$1" netrova="$2" clicker="$3"
[ -n "${NETROVA_LAN:-}" ] || { echo "netrova_dialog_test: run me inside a sandbox LAN" >&2; exit 2; }
failures=0

attempt() { # NAME "CLICKER ACTION" WANTED-RC PATTERN [DIALOG OPTIONS]
  "$runner" "$netrova" dialog ${5:-} >"$NETROVA_LAN_DIR/dialog.out" 2>&1 &
  shown=$!
  # shellcheck disable=SC2086 # the action's words are split on purpose
  if ! "$runner" "$clicker" $2; then
    echo "clicker failed"
    kill $shown 2>/dev/null
  fi
  wait $shown
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/dialog.out")"
  if [ "$rc" -ne "$3" ] || ! printf '%s\n' "$out" | grep -q -- "$4"; then
    echo "FAIL $1: exit $rc (wanted $3), output:"; printf '%s\n' "$out"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

attempt "closing prints cancelled" close 1 "^cancelled$"
attempt "Enter at once takes no tracker" enter 1 "^no tracker$"
attempt "and in JSON" enter 1 '^{"result": "no-tracker"}$' --json
attempt "connecting prints the tracker" connect 0 "^70001 192.168.0.168 3$"
attempt "a typed address is said to be typed" "type 192.168.0.77" 0 "^typed 192.168.0.77$"
attempt "and in JSON, with serial 0" "type 192.168.0.77" 0 \
  '^{"serial": 0, "address": "192.168.0.77", "status": 1, "result": "typed"}$' --json
[ "$failures" -eq 0 ]
