#!/bin/bash
# Commands aimed at one tracker among twins (two trackers of one serial),
# inside a sandbox LAN (tests/cli/CMakeLists.txt); the simulators' logs say
# which tracker heard what.
#
#   netrova_twins_test.sh lost-command NETROVA...  fresh twins each run, the aimed one loses its first command
#   netrova_twins_test.sh lossy NETROVA...         the twins of the LAN at 20 % loss: refused without --at,
#                                                  found with it
#
# NETROVA_TWIN_RUNS (default 3) runs each case that many times; at the end
# the counts are printed ("twins: lost-command 3 of 3 ..."), which
# scripts/bench reads.
set -u
mode="$1"
shift
netrova=("$@")
[ -n "${NETROVA_LAN_DIR:-}" ] || { echo "runs only inside a sandbox LAN"; exit 1; }
runs="${NETROVA_TWIN_RUNS:-3}"
source "$(dirname "$0")/verdict.sh"

# The commands (32-byte datagrams to the tracker port) log $1 holds.
commands_in() { grep -c ' len 32 hex ' "$1"; }
# Runs netrova; its standard output, without carriage returns, in $line.
run() { line="$("${netrova[@]}" "$@" 2>"$NETROVA_LAN_DIR/err" | tr -d '\r')"; }
result_of() { sed -n 's/.*"result": "\([a-z-]*\)".*/\1/p' <<<"$1"; }

case "$mode" in
  lost-command)
    # Run i: twins of serial 71000+i at 192.168.1.i+1 (aimed at, loses its
    # first command) and 192.168.2.i+1; a tracker of its own serial at
    # 192.168.4.i+1 that loses its first command too. The host is on
    # 192.168.0.0/16, every tracker on-link. A bystander of another serial
    # (tracker-1) logs every command that goes out by broadcast.
    bystander="$NETROVA_LAN_DIR/tracker-1.log"
    twins_ok=0 single_ok=0
    for ((i = 0; i < runs; i++)); do
      n=$((i + 1)) serial=$((71000 + i)) single=$((74000 + i))
      aimed="$("$NETROVA_SANDBOX_LAN" tracker "$NETROVA_LAN" "--address 192.168.1.$n/16 --serial $serial --ignore-commands 1")"
      twin="$("$NETROVA_SANDBOX_LAN" tracker "$NETROVA_LAN" "--address 192.168.2.$n/16 --serial $serial")"
      alone="$("$NETROVA_SANDBOX_LAN" tracker "$NETROVA_LAN" "--address 192.168.4.$n/16 --serial $single --ignore-commands 1")"
      [ -f "$aimed" ] && [ -f "$twin" ] && [ -f "$alone" ] || { verdict "run $n: trackers" 1 "not started"; continue; }
      heard_before="$(commands_in "$bystander")"

      run set-ip --json --no-check --at "192.168.1.$n" "$serial" "192.168.3.$n" 255.255.0.0 0.0.0.0
      problems=()
      [ "$(result_of "$line")" = confirmed ] || problems+=("result: $line $(cat "$NETROVA_LAN_DIR/err")")
      grep -q "static 192.168.3.$n/16 gw none\$" "$aimed" || problems+=("the aimed tracker never took 192.168.3.$n")
      grep -q 'ignored command 1 of 1' "$aimed" || problems+=("the aimed tracker lost no command")
      [ "$(commands_in "$twin")" -eq 0 ] || problems+=("the twin heard $(commands_in "$twin") commands")
      grep -q '^static ' "$twin" && problems+=("the twin moved: $(grep '^static ' "$twin")")
      verdict "run $n: twins, the aimed one loses its first command" "${#problems[@]}" "${problems[@]}"
      [ "${#problems[@]}" -eq 0 ] && twins_ok=$((twins_ok + 1))

      run set-ip --json --no-check "$single" "192.168.5.$n" 255.255.0.0 0.0.0.0
      problems=()
      [ "$(result_of "$line")" = confirmed ] || problems+=("result: $line $(cat "$NETROVA_LAN_DIR/err")")
      grep -q '"sends": 2' <<<"$line" || problems+=("sends: $line")
      heard=$(($(commands_in "$bystander") - heard_before))
      [ "$heard" -eq 0 ] || problems+=("a tracker of another serial heard $heard commands: a broadcast")
      verdict "run $n: a unique serial's command sent again goes to it alone" "${#problems[@]}" "${problems[@]}"
      [ "${#problems[@]}" -eq 0 ] && single_ok=$((single_ok + 1))
    done
    echo "twins: lost-command $twins_ok of $runs, unique-resend $single_ok of $runs"
    ;;
  lossy)
    # tracker-1 at .175 and tracker-2 at .176, both serial 70005, each in a
    # namespace of its own, at 20 % loss each way.
    one="$NETROVA_LAN_DIR/tracker-1.log" two="$NETROVA_LAN_DIR/tracker-2.log"
    refused_ok=0 at_ok=0
    where=192.168.0.175 # tracker-1's address, as its log last says
    for ((i = 0; i < runs; i++)); do
      n=$((i + 1))
      heard_before=$(($(commands_in "$one") + $(commands_in "$two")))
      run set-ip --json 70005 192.168.0.65 255.255.255.0 192.168.0.1
      problems=()
      case "$line" in
        *'"result": "refused"'*'"addresses": ["192.168.0.'*) ;;
        *) problems+=("without --at: $line") ;;
      esac
      grep -q "\"$where\"" <<<"$line" && grep -q '"192.168.0.176"' <<<"$line" || problems+=("both not named: $line")
      heard=$(($(commands_in "$one") + $(commands_in "$two") - heard_before))
      [ "$heard" -eq 0 ] || problems+=("$heard commands went out")
      # A plan's survey the same: the plan is refused, nothing sent.
      printf 'serial,address,mask,gateway\n70005,192.168.0.66,/24,\n' >"$NETROVA_LAN_DIR/plan.csv"
      heard_before=$(($(commands_in "$one") + $(commands_in "$two")))
      "${netrova[@]}" apply "$NETROVA_LAN_DIR/plan.csv" >/dev/null 2>"$NETROVA_LAN_DIR/err"
      rc=$?
      said="$(tr -d '\r' <"$NETROVA_LAN_DIR/err")"
      [ "$rc" = 2 ] && grep -q "tracker 70005 answers from more than one address (.*192.168.0.176)" <<<"$said" ||
        problems+=("apply: exit $rc: $said")
      heard=$(($(commands_in "$one") + $(commands_in "$two") - heard_before))
      [ "$heard" -eq 0 ] || problems+=("apply: $heard commands went out")
      verdict "run $n: twins at 20 % loss without --at: refused (set-ip and apply), nothing sent" "${#problems[@]}" \
        "${problems[@]}"
      [ "${#problems[@]}" -eq 0 ] && refused_ok=$((refused_ok + 1))

      # With --at the aimed one moves between .175 and .65 and back; the
      # other never hears a command.
      to=192.168.0.65
      [ "$where" = 192.168.0.65 ] && to=192.168.0.175
      twin_before="$(commands_in "$two")"
      run set-ip --json --no-check --at "$where" 70005 "$to" 255.255.255.0 192.168.0.1
      problems=()
      case "$(result_of "$line")" in
        confirmed) ;;
        unconfirmed) echo "note: $line" ;; # every send of the command, or every answer after it, lost
        *) problems+=("with --at $where: $line") ;;
      esac
      [ "$(commands_in "$two")" -eq "$twin_before" ] || problems+=("the twin heard a command")
      moved="$(sed -n 's/^static \([0-9.]*\)\/24 gw .*/\1/p' "$one" | tail -n 1)"
      [ -n "$moved" ] && where="$moved"
      verdict "run $n: twins at 20 % loss with --at: found, aimed" "${#problems[@]}" "${problems[@]}"
      [ "${#problems[@]}" -eq 0 ] && at_ok=$((at_ok + 1))
    done
    echo "twins: lossy-refused $refused_ok of $runs, lossy-at $at_ok of $runs"
    ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "passed" || exit 1
