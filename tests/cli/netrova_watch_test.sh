#!/bin/bash
# `netrova watch` end to end, inside a sandbox LAN, natively and under Wine.
#   netrova_watch_test.sh GROUP NETROVA...
# NETROVA is how to run netrova: its path, or the Wine runner followed by
# netrova.exe.
#   json      (a LAN without trackers) a tracker that starts, is moved by
#             set-ip between two rounds, and stops gives exactly the lines
#             appeared, moved and gone, in that order; the rounds that find
#             the port taken by set-ip say so; a stop ends it with exit 0.
#   terminal  (tracker 70001 at .168) on a terminal (tmux) the table is drawn
#             again in place, shows where a moved tracker was, keeps a
#             tracker that stopped, marked gone with the time, says the zone
#             of its times, and Ctrl-C ends it with exit 0.
#   terminal_rounds (tracker 70001 at .168) on a terminal (tmux), rounds in
#             which only times change write the table's header and the
#             tracker's row once: after the first drawing, only what
#             differs is written.
#   unreachable (trackers 70001, 70002) the host's address gone for 5 s:
#             no gone, no appeared; once unreachable, once reachable again.
#   quiet_reader (tracker 70001) watch | head -1 ends by itself although
#             nothing changes after the first line.
#   shared    (tracker 70001, whose status word steps at every answer) two
#             watches of one period on this host share the tracker port:
#             each has rounds of its own (each such round hears a new status
#             word and writes a line).
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "netrova_watch_test: run me inside a sandbox LAN" >&2; exit 2; }
group="$1"
shift
dir="$NETROVA_LAN_DIR"
failures=0
# Under Wine, SIGTERM ends the process at once, with no console event that a
# Windows program could take; SIGINT becomes the console's Ctrl-C event.
stop_signal=TERM
case "$*" in *.exe*) stop_signal=INT ;; esac

# verdict NAME STATUS [DETAIL...], and the count of failures.
source "$(dirname "$0")/verdict.sh"

hardware_of() { ip -n "$1" -o link show eth0 | sed -n 's/.* link\/ether \([0-9a-f:]*\) .*/\1/p'; }

# Adds a tracker to the LAN; prints the namespace it runs in.
add_tracker() {
  local log n
  log="$("$NETROVA_SANDBOX_LAN" tracker "$NETROVA_LAN" "$1")" || return 1
  n="${log##*/tracker-}"
  echo "$NETROVA_LAN-t${n%.log}"
}

# Runs netrova with the arguments; standard output without carriage returns
# in $out, the exit code in $rc.
netrova() {
  "$@" >"$dir/run.out" 2>"$dir/run.err"
  rc=$?
  out="$(tr -d '\r' <"$dir/run.out")"
}

stamp='"time": "[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9]\{3\}Z"'

case "$group" in
json)
  mkfifo "$dir/watch.lines" || exit 1
  "$@" watch --json --every 5 >"$dir/watch.lines" 2>"$dir/watch.err" &
  watcher=$!
  exec 8<"$dir/watch.lines"
  lines=()
  # The next line of the watch, within $1 seconds; false at the end or after them.
  next_line() {
    IFS= read -r -t "$1" line <&8 || return 1
    line="${line%$'\r'}"
    lines+=("$line")
  }

  ns="$(add_tracker "--address 192.168.0.170/24 --serial 70010")" || { echo "cannot add the tracker"; exit 1; }
  mac="$(hardware_of "$ns")"
  next_line 30
  printf '%s\n' "$line" | grep -q "^{\"event\": \"appeared\", \"serial\": 70010, \"address\": \"192.168.0.170\", \"status\": 1, \"mac\": \"$mac\", $stamp}$"
  verdict "a tracker that starts has appeared, with its hardware address" $? "line: $line"

  # The round that wrote the line has given the port back; the next starts
  # seconds later. set-ip then holds the port for longer than a round's period.
  netrova "$@" set-ip 70010 192.168.0.71 255.255.255.0 0.0.0.0
  [ "$rc" = 0 ] && [ "$out" = "confirmed 70010 at 192.168.0.71" ]
  verdict "set-ip moves it between two rounds" $? "exit $rc: $out" "$(cat "$dir/run.err")"
  next_line 30
  printf '%s\n' "$line" | grep -q "^{\"event\": \"moved\", \"serial\": 70010, \"address\": \"192.168.0.71\", \"from\": \"192.168.0.170\", \"status\": 1, \"mac\": \"$mac\", $stamp}$"
  verdict "so it has moved, from where it was" $? "line: $line"

  # shellcheck disable=SC2046 # one pid a word
  kill -TERM $(ip netns pids "$ns")
  next_line 40 # three rounds of 5 s, and some
  printf '%s\n' "$line" | grep -q "^{\"event\": \"gone\", \"serial\": 70010, \"address\": \"192.168.0.71\", \"status\": 1, \"mac\": \"$mac\", $stamp}$"
  verdict "a tracker that stopped is gone after three rounds" $? "line: $line"

  kill -"$stop_signal" "$watcher"
  wait "$watcher"
  rc=$?
  verdict "SIG$stop_signal ends the watch with exit 0" "$([ "$rc" = 0 ]; echo $?)" "exit $rc"
  while next_line 30; do :; done # to the end: the watch has ended
  kinds="$(printf '%s\n' "${lines[@]}" | sed -n 's/^{"event": "\([a-z]*\)".*/\1/p' | tr '\n' ' ')"
  [ "$kinds" = "appeared moved gone " ] && [ "${#lines[@]}" = 3 ]
  verdict "exactly appeared, moved and gone, in that order" $? "lines:" "${lines[@]}"
  tr -d '\r' <"$dir/watch.err" |
    grep -q "^netrova watch: UDP port 40975 is already in use by another program; trying again at the next round$"
  verdict "a round that finds the port taken says so" $? "stderr: $(cat "$dir/watch.err")"

  # A reader that takes one line and goes: the watch ends at its next line
  # instead of running on for nobody.
  mkfifo "$dir/gone.lines" || exit 1
  timeout -s "$stop_signal" 60 "$@" watch --json --every 2 >"$dir/gone.lines" 2>"$dir/gone.err" &
  watcher=$!
  exec 6<"$dir/gone.lines"
  # The tracker's processes must not hold the reader's end open.
  add_tracker "--address 192.168.0.180/24 --serial 70020" >/dev/null 6<&- || { echo "cannot add the tracker"; exit 1; }
  IFS= read -r -t 30 line <&6
  exec 6<&-
  add_tracker "--address 192.168.0.181/24 --serial 70021" >/dev/null || { echo "cannot add the tracker"; exit 1; }
  wait "$watcher"
  rc=$?
  # Exit 1, said on standard error: natively too, where SIGPIPE would end it
  # with 141 and no word.
  [ "$rc" = 1 ] && tr -d '\r' <"$dir/gone.err" | grep -q "^netrova watch: standard output can no longer be written$"
  verdict "a watch whose reader has gone ends at its next line with exit 1, and says so" $? "exit $rc (124: still running after 60 s)" "first line: $line" "stderr: $(cat "$dir/gone.err")"
  ;;

unreachable)
  # (trackers 70001 at .168 and 70002 at .169) the host's address is taken
  # away for 5 s and given back: the rounds that could send nothing judge
  # nobody gone; the watch says once that the host cannot reach the network,
  # and once that it can again.
  "$@" watch --json --every 1 >"$dir/watch.out" 2>"$dir/watch.err" &
  watcher=$!
  events() { tr -d '\r' <"$dir/watch.out" | sed -n 's/^{"event": "\([a-z]*\)".*/\1/p' | tr '\n' ' '; }
  for _ in $(seq 1 300); do
    [ "$(events)" = "appeared appeared " ] && break
    sleep 0.1
  done
  ip addr del 192.168.0.20/24 dev eth0
  sleep 5 # the outage
  ip addr add 192.168.0.20/24 dev eth0
  ip route replace default dev eth0
  for _ in $(seq 1 300); do
    case "$(events)" in *reachable\ reachable*) break ;; esac
    sleep 0.1
  done
  sleep 5 # rounds after the return, in which a wrong judgement would show
  kill -"$stop_signal" "$watcher"
  wait "$watcher"
  [ "$(events)" = "appeared appeared unreachable reachable " ]
  verdict "an outage of the host gives one unreachable and one reachable, no gone, no appeared" $? \
    "lines: $(cat "$dir/watch.out")" "stderr: $(tr -d '\r' <"$dir/watch.err" | sort | uniq -c)"
  tr -d '\r' <"$dir/watch.out" | grep -q '^{"event": "unreachable", "reason": "[^"]\+", '"$stamp"'}$'
  verdict "the unreachable event names the system's reason" $? "lines: $(cat "$dir/watch.out")"
  ;;

quiet_reader)
  # (tracker 70001 at .168, which never changes) head takes the first line
  # and goes; nothing changes after it, so the watch has nothing to write,
  # and still ends by itself.
  timeout -s "$stop_signal" 60 "$@" watch --json --every 1 2>"$dir/quiet.err" | head -1 >"$dir/quiet.first"
  codes=("${PIPESTATUS[@]}")
  [ "${codes[0]}" = 1 ] && tr -d '\r' <"$dir/quiet.err" | grep -q "^netrova watch: standard output can no longer be written$"
  verdict "watch | head -1 ends by itself when nothing changes after the first line, exit 1" $? \
    "exit ${codes[0]} (124: still running after 60 s)" "stderr: $(cat "$dir/quiet.err")"
  grep -q '"event": "appeared", "serial": 70001' "$dir/quiet.first"
  verdict "and head had the first change" $? "$(cat "$dir/quiet.first")"
  ;;

terminal)
  sock="$dir/tmux.sock"
  tmux_() { tmux -S "$sock" "$@"; }
  trap 'tmux_ kill-server 2>/dev/null' EXIT
  mac="$(hardware_of "$NETROVA_LAN-t1")"
  # The pane's shell outlives the watch (its Ctrl-C handler does nothing),
  # says how it ended, and stays so that the screen can be read.
  cat >"$dir/pane.sh" <<'PANE'
#!/bin/bash
trap : INT
sock="$1"
shift
# A zone of its own, UTC+05:45, which the footer must name: written as both
# the C library and Wine's read it.
TZ=XST-5:45 "$@" watch --every 4
echo "watch ended with $?"
tmux -S "$sock" wait-for -S watch-ended
read -r _
PANE
  mkfifo "$dir/pane.stream" || exit 1
  exec 9<>"$dir/pane.stream"
  tmux_ new-session -d -x 100 -y 30 -s watch "bash $(printf '%q ' "$dir/pane.sh" "$sock" "$@")" ||
    { echo "cannot start tmux"; exit 1; }
  # The pane's stream as text: a console may write a drawing a cell at a
  # time between control sequences (Wine's does), which would hide its words.
  tmux_ pipe-pane -t watch "$(printf '%q ' python3 -u "$(cd "$(dirname "$0")" && pwd)/terminal_text.py") >$(printf '%q' "$dir/pane.stream")"
  stream=""
  # Reads what the pane is sent until it holds $1, within $2 seconds; what
  # follows it stays for the next wait.
  await() {
    local deadline=$((SECONDS + $2)) chunk
    while [ "$SECONDS" -lt "$deadline" ]; do
      chunk=""
      IFS= read -r -t 1 chunk <&9
      stream="$stream$chunk"$'\n'
      case "$stream" in *"$1"*) stream="${stream#*"$1"}"; return 0 ;; esac
    done
    return 1
  }
  screen() { tmux_ capture-pane -p -S - -t watch | sed 's/[[:space:]]*$//'; }
  drawn_once() { # the table's header and its round line, each once
    [ "$(printf '%s\n' "$1" | grep -c '^serial     address         status     mac                first seen  last seen$')" = 1 ] &&
      [ "$(printf '%s\n' "$1" | grep -c '^round [0-9]* at [0-9:]*, every 4 s, times in UTC+05:45; Ctrl-C ends$')" = 1 ]
  }

  # Reads what the pane is sent until it has been sent nothing for half a
  # second (a drawing is written in one go, and the next comes 4 s later),
  # within 10 s; what it read stays for the next wait.
  quiet() {
    local deadline=$((SECONDS + 10)) chunk=""
    while [ "$SECONDS" -lt "$deadline" ] && IFS= read -r -t 0.5 chunk <&9; do
      stream="$stream$chunk"$'\n'
      chunk=""
    done
    stream="$stream$chunk"
  }

  # The screen as one whole drawing: taken once the pane has gone quiet, so
  # that a capture never comes while a drawing is being written (a slow host;
  # under Wine the console redraws in steps); one that still shows no whole
  # drawing is taken again after the next one.
  settled_screen() {
    local tries
    for tries in 1 2 3; do
      quiet
      shown="$(screen)"
      drawn_once "$shown" && return 0
      await "Ctrl-C ends" 20 || return 1
    done
    return 1
  }

  await "Ctrl-C ends" 20 && await "Ctrl-C ends" 20 # two drawings at least
  settled_screen
  drawn_once "$shown" && printf '%s\n' "$shown" | grep -q "^70001  *192\.168\.0\.168  *1  *$mac  *[0-9:]\{8\}  *[0-9:]\{8\}$" &&
    ! printf '%s\n' "$shown" | grep -q "looking for trackers"
  verdict "the table is drawn once, in place, with the tracker and its hardware address" $? "screen:" "$shown"

  netrova "$@" set-ip 70001 192.168.0.72 255.255.255.0 0.0.0.0
  verdict "set-ip moves the tracker between two rounds" "$([ "$rc" = 0 ]; echo $?)" "exit $rc: $out"
  await "moved from 192.168.0.168" 30 && await "Ctrl-C ends" 20
  settled_screen
  drawn_once "$shown" && printf '%s\n' "$shown" | grep -q "^70001  *192\.168\.0\.72  *1  *$mac  *[0-9:]\{8\}  *[0-9:]\{8\}$" &&
    printf '%s\n' "$shown" | grep -q "^  *moved from 192\.168\.0\.168$" &&
    ! printf '%s\n' "$shown" | grep -q "^70001  *192\.168\.0\.168 "
  verdict "a moved tracker shows where it was, in the same table" $? "screen:" "$shown"

  # The tracker stops: after three rounds without it, its row stays, marked
  # gone with the time (of day, in the zone of the footer).
  # shellcheck disable=SC2046 # one pid a word
  kill -TERM $(ip netns pids "$NETROVA_LAN-t1")
  await "gone at " 60 && await "Ctrl-C ends" 20
  settled_screen
  drawn_once "$shown" && printf '%s\n' "$shown" | grep -A2 "^70001  *192\.168\.0\.72  *1  *$mac  *[0-9:]\{8\}  *[0-9:]\{8\}$" |
    grep -q "^  *gone at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"
  verdict "a tracker that stopped stays in the table, marked gone with the time, in the zone named" $? "screen:" "$shown"

  tmux_ send-keys -t watch C-c
  timeout 20 tmux -S "$sock" wait-for watch-ended
  shown="$(screen)"
  printf '%s\n' "$shown" | grep -q "watch ended with 0$" # after the terminal's own ^C
  verdict "Ctrl-C ends it with exit 0" $? "screen:" "$shown"
  ;;

terminal_rounds)
  sock="$dir/tmux.sock"
  tmux_() { tmux -S "$sock" "$@"; }
  trap 'tmux_ kill-server 2>/dev/null' EXIT
  # The watch starts once the pane's stream is taken, so that its first
  # drawing is in it too.
  tmux_ new-session -d -x 100 -y 30 -s watch \
    "tmux -S $(printf '%q' "$sock") wait-for go; $(printf '%q ' "$@") watch --every 1; sleep 60" ||
    { echo "cannot start tmux"; exit 1; }
  tmux_ pipe-pane -t watch "$(printf '%q ' python3 -u "$(cd "$(dirname "$0")" && pwd)/terminal_text.py") >$(printf '%q' "$dir/pane.text")"
  tmux_ wait-for -S go
  count() { grep -o -F -- "$1" "$dir/pane.text" 2>/dev/null | wc -l; }
  # Six rounds, the first of which finds the tracker (30 s bound a stuck watch).
  for _ in $(seq 1 300); do
    [ "$(count "Ctrl-C ends")" -ge 6 ] && break
    sleep 0.1
  done
  header="$(count "serial     address         status     mac                first seen  last seen")"
  row="$(count "70001      192.168.0.168   1  ")"
  [ "$(count "Ctrl-C ends")" -ge 6 ] && [ "$header" = 1 ] && [ "$row" = 1 ]
  verdict "rounds that change only times write the header and the tracker's row once" $? \
    "header written $header times, the row $row times, rounds $(count "Ctrl-C ends")" \
    "screen: $(tmux_ capture-pane -p -t watch)"
  ;;

shared)
  mkfifo "$dir/both.lines" || exit 1
  exec 7<>"$dir/both.lines"
  watchers=()
  for n in 1 2; do
    # Each line tagged with its watch; a line is one write, so none mixes.
    "$@" watch --json --every 1 2>"$dir/watch$n.err" > >(sed -u "s/^/$n /" >&7) &
    watchers+=($!)
  done
  rounds=(0 0 0)
  # Until each has had ten rounds (past the first, which each has while the
  # other waits for it); 90 s is a bound for a stuck watch, not a
  # measure.
  deadline=$((SECONDS + 90))
  while [ "${rounds[1]}" -lt 10 ] || [ "${rounds[2]}" -lt 10 ]; do
    [ "$SECONDS" -lt "$deadline" ] || break
    IFS= read -r -t 10 line <&7 || continue
    case "$line" in
    [12]" {\"event\": \""*) n="${line%% *}"; rounds[n]=$((rounds[n] + 1)) ;;
    esac
  done
  kill -"$stop_signal" "${watchers[@]}"
  wait "${watchers[@]}"
  [ "${rounds[1]}" -ge 10 ] && [ "${rounds[2]}" -ge 10 ]
  verdict "two watches of one period both have rounds of their own" $? \
    "rounds: ${rounds[1]} and ${rounds[2]}" "stderr 1: $(cat "$dir/watch1.err")" "stderr 2: $(cat "$dir/watch2.err")"
  ;;

*)
  echo "netrova_watch_test: unknown group $group" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
