#!/bin/bash
# netrova apply end to end, inside a sandbox LAN as CMakeLists.txt builds it.
#   netrova_apply_test.sh GROUP NETROVA...
# GROUP: site (30 trackers, applied, then again), stop (SIGINT half-way,
# then again), errors (a plan with errors sends nothing), arp (a planned
# address held by a host that drops pings), spreadsheets (plans as
# spreadsheets export them, and where a report may not go), template
# (discover --plan, edited, applied, and again), stop_counts (Ctrl-C at a
# terminal: the line says what is still going on). NETROVA is how to run netrova:
# its path, or the Wine runner followed by netrova.exe.
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "netrova_apply_test: run me inside a sandbox LAN" >&2; exit 2; }
group="$1"
shift
dir="$NETROVA_LAN_DIR"
failures=0

# verdict NAME STATUS [DETAIL...], and the count of failures.
source "$(dirname "$0")/verdict.sh"

# Runs netrova apply with the arguments; stdout in $out, stderr in $err,
# without carriage returns, the exit code in $rc.
apply() {
  "$@" >"$dir/apply.out" 2>"$dir/apply.err"
  rc=$?
  out="$(tr -d '\r' <"$dir/apply.out")"
  err="$(tr -d '\r' <"$dir/apply.err")"
}

# Every command the trackers obeyed so far, from their logs.
commands_obeyed() { cat "$dir"/tracker-*.log | grep -E '^(static |dhcp request)' ; }

# The site: 71000 to 71025 at 192.168.0.30 to .55 in one namespace; 72001
# to 72004 at .60 to .63, one namespace each, for DHCP (dnsmasq at .1 leases
# .100 to .199). Two swapping pairs, a ring of three, a chain, moves to free
# addresses and four DHCP rows; mask and gateway in their every form.
site_plan() {
  printf '\xEF\xBB\xBFserial,address,mask,gateway,room\r\n'
  printf '# two pairs that swap\r\n'
  printf '71000,192.168.0.31,255.255.255.0,192.168.0.1,hall\r\n'
  printf '71001,192.168.0.30,255.255.255.0,192.168.0.1,hall\r\n'
  printf '71002,192.168.0.33,/24,,"store, east"\r\n'
  printf '71003,192.168.0.32,/24,0.0.0.0,"store, west"\r\n'
  printf '\r\n# a ring of three, then a chain\r\n'
  printf '71004,192.168.0.35,255.255.255.0,192.168.0.1,gate\r\n'
  printf '71005,192.168.0.36,255.255.255.0,192.168.0.1,gate\r\n'
  printf '71006,192.168.0.34,255.255.255.0,192.168.0.1,gate\r\n'
  printf '71007,192.168.0.38,255.255.255.0,192.168.0.1,yard\r\n'
  printf '71008,192.168.0.208,255.255.255.0,192.168.0.1,yard\r\n'
  for n in $(seq 9 25); do printf '%s,192.168.0.%s,255.255.255.0,192.168.0.1,dock\r\n' $((71000 + n)) $((200 + n)); done
  for n in 1 2 3 4; do printf '%s,DHCP,,,office\r\n' $((72000 + n)); done
}

# Where the plan puts each static tracker: "serial address" lines.
site_places() {
  printf '71000 192.168.0.31\n71001 192.168.0.30\n71002 192.168.0.33\n71003 192.168.0.32\n'
  printf '71004 192.168.0.35\n71005 192.168.0.36\n71006 192.168.0.34\n71007 192.168.0.38\n71008 192.168.0.208\n'
  for n in $(seq 9 25); do printf '%s 192.168.0.%s\n' $((71000 + n)) $((200 + n)); done
}

# The report's "serial address" of the rows with result $1 (CSV report $2).
report_rows() {
  awk -F, -v want="$1" 'NR > 1 && $5 == want { print $2 " " $4 }' "$2"
}

# Whether every "serial address" line of standard input answers a discovery
# (a few rounds, since a lossy LAN drops some answers); the missing ones on
# standard output.
answering() {
  want="$(cat)"
  seen=""
  for _ in 1 2 3 4 5 6; do
    seen="$seen
$("$@" discover --csv --seconds 1 2>/dev/null | tr -d '\r' | awk -F, 'NR > 1 { print $1 " " $2 }')"
    missing="$(printf '%s\n' "$want" | grep -vxF -f <(printf '%s\n' "$seen"))"
    [ -z "$missing" ] && return 0
  done
  printf '%s\n' "$missing"
  return 1
}

case "$group" in
stop_counts)
  # 17 trackers that obey, 74000 to 74002 that never do: planned first, they
  # stay in flight, sent again, while one command at a time moves the rest.
  # Ctrl-C at a terminal once a few have moved: the line says how many rows
  # will not be attempted and how many sent commands are still watched.
  plan="$dir/counts.csv"
  report="$dir/counts-report.csv"
  {
    echo serial,address,mask,gateway
    for n in 0 1 2; do echo "$((74000 + n)),192.168.0.$((150 + n)),255.255.255.0,192.168.0.1"; done
    for n in $(seq 0 16); do echo "$((71000 + n)),192.168.0.$((200 + n)),255.255.255.0,192.168.0.1"; done
  } >"$plan"
  before="$(commands_obeyed | wc -l)"
  python3 "$(dirname "$0")/on_terminal.py" "$dir/counts.tty" "$@" apply --parallel 4 --timeout 10 \
    --report "$report" "$plan" >"$dir/counts.out" &
  runner=$!
  for _ in $(seq 1 600); do
    [ "$(commands_obeyed | wc -l)" -ge $((before + 3)) ] && break
    sleep 0.1
  done
  kill -INT "$runner"
  wait "$runner"
  rc=$?
  # The terminal's lines as text (Wine's console draws a cell at a time
  # between control sequences), each redrawing on a line of its own.
  shown="$(python3 "$(dirname "$0")/terminal_text.py" <"$dir/counts.tty" | tr '\r' '\n' |
    sed 's/[[:space:]]*$//')"
  counts="$(printf '%s\n' "$shown" | grep -E '^[0-9]+ not attempted; watching [0-9]+ sent commands?$')"
  last="$(printf '%s\n' "$counts" | tail -n 1)"
  most="$(printf '%s\n' "$counts" | sed 's/.* watching \([0-9]*\) .*/\1/' | sort -n | tail -n 1)"
  stopped="$(report_rows not-attempted "$report" | wc -l)"
  unconfirmed="$(report_rows unconfirmed "$report" | wc -l)"
  verdict "SIGINT at a terminal ends the run with exit 130" "$([ "$rc" = 130 ]; echo $?)" "exit $rc" "$shown"
  verdict "after the stop the line says how many rows are not attempted, as the report" \
    "$([ "$stopped" -gt 0 ] && [ "$last" = "$stopped not attempted; watching 0 sent commands" ]; echo $?)" \
    "report: $stopped not attempted" "last line: $last" "$shown"
  verdict "and the sent commands it watched: the three never obeyed (unconfirmed), and at most four" \
    "$([ "$unconfirmed" = 3 ] && [ -n "$most" ] && [ "$most" -ge 3 ] && [ "$most" -le 4 ]; echo $?)" \
    "report: $unconfirmed unconfirmed; most watched: $most" "$(cat "$report")"
  ;;

site | stop)
  site_plan >"$dir/site.csv"
  report="$dir/report.csv"
  if [ "$group" = stop ]; then
    # One command at a time, so that the stop comes half-way.
    before="$(commands_obeyed | wc -l)"
    "$@" apply --parallel 1 --report "$report" "$dir/site.csv" >"$dir/apply.out" 2>"$dir/apply.err" &
    runner=$!
    for _ in $(seq 1 600); do
      [ "$(commands_obeyed | wc -l)" -ge $((before + 6)) ] && break
      sleep 0.1
    done
    kill -INT "$runner"
    wait "$runner"
    rc=$?
    verdict "SIGINT half-way ends the run with exit 130" "$([ "$rc" = 130 ]; echo $?)" "exit $rc" \
      "$(tr -d '\r' <"$dir/apply.err")"
    rows="$(awk -F, 'NR > 1 { print $2 }' "$report" 2>/dev/null | sort | tr '\n' ' ')"
    wanted="$( (seq 71000 71025; seq 72001 72004) | sort | tr '\n' ' ')"
    verdict "the report file holds every row" "$([ "$rows" = "$wanted" ]; echo $?)" "rows: $rows"
    confirmed="$(report_rows confirmed "$report")"
    stopped="$(report_rows not-attempted "$report")"
    verdict "some rows were confirmed and the rest not attempted" \
      "$([ -n "$confirmed" ] && [ -n "$stopped" ]; echo $?)" "$(cat "$report")"
    missing="$(printf '%s\n' "$confirmed" | answering "$@")"
    verdict "the confirmed rows answer where the report says" $? "missing: $missing"
  fi

  apply "$@" apply --report "$report" "$dir/site.csv"
  not_confirmed="$(awk -F, 'NR > 1 && $5 != "confirmed" && $5 != "already"' "$report")"
  verdict "the plan applies, every row confirmed (or, after a stop, already)" \
    "$([ "$rc" = 0 ] && [ -z "$not_confirmed" ]; echo $?)" "exit $rc" "$out" "$err"
  if [ "$group" = site ]; then
    # The report file is in the plan's form: its mark and CRLF line ends.
    verdict "the report of a plan with a mark and CRLF has both" \
      "$(head -c 8 "$report" | grep -q $'^\xEF\xBB\xBFline,' && [ -z "$(grep -cv $'\r$' "$report" | grep -v '^0$')" ]; echo $?)" \
      "$(head -2 "$report" | od -c | head -4)"
    others="$(awk -F, 'NR > 1 && $5 != "confirmed"' "$report")"
    verdict "on a fresh site every row is confirmed" "$([ -z "$others" ]; echo $?)" "$others"
    verdict "the ring's first tracker moved twice, and the report says so" \
      "$(tr -d '\r' <"$report" | grep -q '^9,71004,192.168.0.34,192.168.0.35,confirmed,[2-9],"moved twice, through a scratch address",255.255.255.0,192.168.0.1,gate$'; echo $?)" \
      "$(grep ',71004,' "$report")"
    verdict "the plan's other columns are kept" "$(tr -d '\r' <"$report" | grep -q ',71002,.*,"store, east"$'; echo $?)" \
      "$(grep ',71002,' "$report")"
  fi
  missing="$(site_places | answering "$@")"
  verdict "the static trackers answer where the plan says" $? "missing: $missing"
  leases="$(awk -F, 'NR > 1 && $2 >= 72001 { print $2 " " $4 }' "$report")"
  missing="$(printf '%s\n' "$leases" | answering "$@")"
  in_range="$(printf '%s\n' "$leases" | grep -cE ' 192\.168\.0\.1[0-9][0-9]$')"
  verdict "the DHCP trackers answer at their leases" "$([ -z "$missing" ] && [ "$in_range" = 4 ]; echo $?)" \
    "leases: $leases" "missing: $missing"

  before="$(commands_obeyed | wc -l)"
  apply "$@" apply --report "$report" "$dir/site.csv"
  others="$(awk -F, 'NR > 1 && ($5 != "already" || $6 != 0)' "$report")"
  after="$(commands_obeyed | wc -l)"
  verdict "running it again finds every row already and sends nothing" \
    "$([ "$rc" = 0 ] && [ -z "$others" ] && [ "$before" = "$after" ]; echo $?)" \
    "exit $rc; commands obeyed before $before, after $after" "$others" "$err"
  ;;

errors)
  # 70001 at .30, 70002 at .31, 70003 at .32; 79999 answers nowhere.
  printf 'serial,address,mask,gateway\n' >"$dir/bad.csv"
  printf '70001,192.168.0.40,255.255.255.0,192.168.0.1\n' >>"$dir/bad.csv"
  printf '# line 3 is a comment\n' >>"$dir/bad.csv"
  printf '70002,192.168.0.41,255.0.255.0,192.168.0.1\n' >>"$dir/bad.csv"
  printf '79999,192.168.0.42,255.255.255.0,192.168.0.1\n' >>"$dir/bad.csv"
  printf '70003,192.168.0.43,255.255.255.0,192.168.0.1\n' >>"$dir/bad.csv"
  printf '\n\n' >>"$dir/bad.csv"
  printf '70004,192.168.0.43,255.255.255.0,192.168.0.1\n' >>"$dir/bad.csv"
  before="$(commands_obeyed | wc -l)"
  apply "$@" apply "$dir/bad.csv"
  after="$(commands_obeyed | wc -l)"
  want="netrova apply: $dir/bad.csv: line 4, column 3 (mask): the mask 255.0.255.0 is not a contiguous subnet mask
netrova apply: $dir/bad.csv: line 5, column 1 (serial): tracker 79999 does not answer
netrova apply: $dir/bad.csv: line 9, column 2 (address): the address 192.168.0.43 is planned on line 6 too
netrova apply: the plan has 3 errors; nothing was sent"
  verdict "a plan with 3 errors lists each with its line, sends nothing, exit 2" \
    "$([ "$rc" = 2 ] && [ "$err" = "$want" ] && [ -z "$out" ] && [ "$before" = "$after" ]; echo $?)" \
    "exit $rc, commands obeyed before $before, after $after" "stderr: $err" "stdout: $out"

  # --skip-missing: the absent tracker is its row's not-found, the rest goes ahead.
  printf 'serial,address,mask,gateway\n79999,192.168.0.42,/24,\n70003,192.168.0.44,/24,\n' >"$dir/missing.csv"
  apply "$@" apply --csv --skip-missing "$dir/missing.csv"
  verdict "--skip-missing: the absent tracker is not-found, the other row applied, exit 1" \
    "$([ "$rc" = 1 ] && printf '%s\n' "$out" | grep -q '^2,79999,,192.168.0.42,not-found,0,' &&
      printf '%s\n' "$out" | grep -q '^3,70003,192.168.0.32,192.168.0.44,confirmed,1,,255.255.255.0,0.0.0.0$'; echo $?)" "exit $rc" "$out" "$err"

  # A row that would leave its tracker out of this host's reach is a plan
  # error, which a dry run lists too.
  printf 'serial,address,mask,gateway\n70001,10.9.0.5,/24,10.9.0.1\n70003,192.168.0.45,/24,\n' >"$dir/offlink.csv"
  before="$(commands_obeyed | wc -l)"
  apply "$@" apply --dry-run "$dir/offlink.csv"
  after="$(commands_obeyed | wc -l)"
  verdict "apply --dry-run lists a row whose tracker would be out of reach, exit 2" \
    "$([ "$rc" = 2 ] && [ "$before" = "$after" ] && printf '%s\n' "$err" | grep -qF "offlink.csv: line 2, column 2 (address): 10.9.0.5 is on no network of this host, nor is its gateway 10.9.0.1: the tracker would be out of this host's reach (--off-link sends it all the same)"; echo $?)" \
    "exit $rc" "$err"

  # A scratch address that the ring's setting refuses is said in the rules'
  # words: here the gateway, a host of the subnet all the same.
  printf 'serial,address,mask,gateway\n70001,192.168.0.31,/24,192.168.0.1\n70002,192.168.0.30,/24,192.168.0.1\n' >"$dir/swap.csv"
  apply "$@" apply --dry-run --scratch 192.168.0.1 "$dir/swap.csv"
  verdict "--scratch at the rows' gateway is refused as such, exit 2" \
    "$([ "$rc" = 2 ] && printf '%s\n' "$err" | grep -qF "the scratch address 192.168.0.1 cannot take the setting of the ring's rows: the gateway 192.168.0.1 is the new address itself"; echo $?)" \
    "exit $rc" "$err"

  # A row that waits for a tracker whose own row does not move: said as
  # judged before anything is sent, in a dry run too.
  printf 'serial,address,mask,gateway\n70001,192.168.0.31,/24,\n70002,192.168.0.40,/24,\n' >"$dir/stays.csv"
  apply "$@" apply --dry-run --csv "$dir/stays.csv"
  verdict "a dry run says the holder's own row does not move it" \
    "$(printf '%s\n' "$out" | grep -q '^2,70001,192.168.0.30,192.168.0.31,in-use,0,"waits for tracker 70002 to leave 192.168.0.31, whose own row does not move it",'; echo $?)" \
    "exit $rc" "$out" "$err"

  # With --json the errors are on standard output as well, as one object.
  apply "$@" apply --json "$dir/bad.csv"
  listed="$(printf '%s' "$out" | python3 -c 'import json, sys; print(" ".join("%s:%s:%s" % (e["line"], e["column"], e["field"]) for e in json.load(sys.stdin)["errors"]))' 2>&1)"
  verdict "with --json the plan's errors are a JSON object on standard output, exit 2" \
    "$([ "$rc" = 2 ] && [ "$listed" = "4:3:mask 5:1:serial 9:2:address" ]; echo $?)" "exit $rc" "$listed" "$out"

  # Input that is no plan: a clear error, nothing sent, exit 2.
  printf 'serial,address\n70001,192.168.0.40\n' >"$dir/no-column.csv"
  printf '70001,192.168.0.40,255.255.255.0,\n' >"$dir/no-header.csv"
  printf 'serial,address,mask,gateway\n7e3,192.168.0.40,/24,\n' >"$dir/exponent.csv"
  printf 'serial,address,mask,gateway\n70001,"192.168.0.40,/24,\n' >"$dir/open-quote.csv"
  { printf '\001'; head -c 4096 /dev/urandom; } >"$dir/garbage.csv"
  { printf 'serial,address,mask,gateway\n'; seq 1 100000 | sed 's/$/,dhcp,,/'; } >"$dir/many-rows.csv"
  { printf 'serial,address,mask,gateway\n'; head -c 100000000 /dev/zero | tr '\0' '#'; } >"$dir/huge.csv"
  before="$(commands_obeyed | wc -l)"
  while IFS='|' read -r name file pattern; do
    apply "$@" apply - <"$dir/$file.csv"
    verdict "$name is refused" "$([ "$rc" = 2 ] && printf '%s\n' "$err" | grep -q -- "$pattern"; echo $?)" \
      "exit $rc: $err"
  done <<'TABLE'
a plan without the gateway column|no-column|the header has no column "gateway"
a plan without a header|no-header|no header: the first line must name the columns
a serial like 7e3|exponent|the serial "7e3" is not a decimal number
a quoted field that never closes|open-quote|a quoted field that never closes
binary garbage|garbage|not a text file
a plan of 100000 rows|many-rows|the plan has 100000 rows; at most 10000
a 100 MB plan|huge|the plan is larger than 4194304 bytes
TABLE
  after="$(commands_obeyed | wc -l)"
  verdict "and none of them sent a command" "$([ "$before" = "$after" ]; echo $?)" "before $before, after $after"
  ;;

spreadsheets)
  # 71000 to 71009 at 192.168.0.30 to .39. Three plans as spreadsheets
  # export them move all ten each time: semicolons by Python's csv module
  # (CRLF), UTF-16 with its mark and tabs, Windows-1252 with a free column
  # of "Büro".
  python3 - "$dir" <<'PY'
import csv, sys
d = sys.argv[1]
def rows(first):
    return [[str(71000 + n), "192.168.0.%d" % (first + n), "255.255.255.0", "192.168.0.1", "B\u00fcro %d" % n]
            for n in range(10)]
header = ["serial", "address", "mask", "gateway", "room"]
with open(d + "/semicolons.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, delimiter=";")
    w.writerow(header)
    w.writerows(rows(130))
with open(d + "/utf16.csv", "w", newline="", encoding="utf-16") as f:
    w = csv.writer(f, delimiter="\t")
    w.writerow(header)
    w.writerows(rows(140))
with open(d + "/cp1252.csv", "w", newline="", encoding="cp1252") as f:
    w = csv.writer(f)
    w.writerow(header)
    w.writerows(rows(150))
PY
  # A dry run's datagrams in the one hex form of every output.
  apply "$@" apply --dry-run --json "$dir/semicolons.csv"
  datagrams="$(printf '%s' "$out" | python3 -c 'import json, sys; print("\n".join(s["datagram"] for s in json.load(sys.stdin)["steps"]))' 2>&1)"
  verdict "apply --dry-run --json gives each datagram as plain lower-case hex" \
    "$([ "$(printf '%s\n' "$datagrams" | grep -cxE '[0-9a-f]{64}')" = 10 ]; echo $?)" "$datagrams"
  apply "$@" apply --dry-run "$dir/semicolons.csv"
  verdict "and so does its text" "$(printf '%s\n' "$out" | grep -qE '^step 1: .*: 80808080[0-9a-f]{56}$'; echo $?)" "$out"

  # Where the report may not go: checked before anything is sent.
  printf 'my notes\n' >"$dir/notes.txt"
  before="$(commands_obeyed | wc -l)"
  while IFS='|' read -r name report pattern; do
    report="${report//DIR/$dir}"
    pattern="${pattern//DIR/$dir}"
    apply "$@" apply --csv --report "$report" "$dir/semicolons.csv"
    verdict "--report $name is refused before anything is sent, exit 2" \
      "$([ "$rc" = 2 ] && printf '%s\n' "$err" | grep -qF -- "$pattern" && ! printf '%s\n' "$err" | grep -q '\.tmp'; echo $?)" \
      "exit $rc: $err"
  done <<'TABLE'
onto the plan itself|DIR/semicolons.csv|the report DIR/semicolons.csv is the plan itself; nothing was sent
onto a file that is no report|DIR/notes.txt|exists and is no report of netrova apply; nothing was sent (--force replaces it)
in a folder that does not exist|/nonexistent/r.csv|cannot write the report /nonexistent/r.csv: No such file or directory; nothing was sent
TABLE
  after="$(commands_obeyed | wc -l)"
  verdict "and none of them sent a command" "$([ "$before" = "$after" ] && [ "$(cat "$dir/notes.txt")" = 'my notes' ] && head -1 "$dir/semicolons.csv" | grep -q '^serial;'; echo $?)" \
    "before $before, after $after" "$(head -2 "$dir/semicolons.csv")"

  for plan in semicolons utf16 cp1252; do
    apply "$@" apply --report "$dir/$plan.report.csv" "$dir/$plan.csv"
    results="$(tr -d '\r' <"$dir/$plan.report.csv" | sed 's/^\xEF\xBB\xBF//' | awk -F, 'NR > 1 { print $5 }' | sort | uniq -c | tr -s ' ')"
    verdict "a plan written as $plan moves all ten trackers, every row confirmed" \
      "$([ "$rc" = 0 ] && [ "$results" = ' 10 confirmed' ]; echo $?)" "exit $rc" "$results" "$out" "$err"
  done
  verdict "the Windows-1252 plan is read with a note" \
    "$(printf '%s\n' "$err" | grep -qF 'cp1252.csv: the plan is not UTF-8; read as Windows-1252'; echo $?)" "$err"
  verdict "its free column comes out as UTF-8" \
    "$(tr -d '\r' <"$dir/cp1252.report.csv" | grep -q $',B\xc3\xbcro 3$'; echo $?)" "$(head -3 "$dir/cp1252.report.csv")"
  verdict "the report of the CRLF plan has CRLF line ends and no mark" \
    "$(head -c 5 "$dir/semicolons.report.csv" | grep -q '^line,' && [ "$(grep -c $'\r$' "$dir/semicolons.report.csv")" = 11 ]; echo $?)" \
    "$(head -2 "$dir/semicolons.report.csv" | od -c | head -3)"
  verdict "the report of the UTF-16 plan begins with a UTF-8 mark" \
    "$(head -c 8 "$dir/utf16.report.csv" | grep -q $'^\xEF\xBB\xBFline,'; echo $?)" \
    "$(head -c 16 "$dir/utf16.report.csv" | od -c)"
  missing="$(for n in $(seq 0 9); do echo "$((71000 + n)) 192.168.0.$((150 + n))"; done | answering "$@")"
  verdict "the trackers answer where the last plan put them" $? "missing: $missing"
  ;;

template)
  # 73000 to 73004 at 192.168.0.30 to .34: discover's plan template, its
  # new_address column filled in, applied, then applied again.
  "$@" discover --plan --seconds 2 >"$dir/p.csv" 2>"$dir/discover.err"
  rc=$?
  header="$(head -1 "$dir/p.csv" | tr -d '\r')"
  rows="$(tr -d '\r' <"$dir/p.csv" | awk -F, 'NR > 1 && $3 == "255.255.255.0" && $7 == "" { print $1 " " $2 }' | sort | tr '\n' ' ')"
  wanted="$(for n in 0 1 2 3 4; do printf '%s 192.168.0.%s ' $((73000 + n)) $((30 + n)); done)"
  verdict "discover --plan prints a template: every tracker, the mask of its network, an empty new_address" \
    "$([ "$rc" = 0 ] && [ "$header" = serial,address,mask,gateway,mac,status,new_address ] && [ "$rows" = "$wanted" ]; echo $?)" \
    "exit $rc" "$(cat "$dir/p.csv")"
  verdict "and says how many trackers answered, on standard error" \
    "$([ "$(tr -d '\r' <"$dir/discover.err")" = "5 trackers" ]; echo $?)" "$(cat "$dir/discover.err")"
  tr -d '\r' <"$dir/p.csv" | awk -F, -v OFS=, 'NR > 1 { $7 = "192.168.0." ($1 - 73000 + 130) } { print }' >"$dir/edited.csv"
  # A short probe's wait natively; under Wine the watch after checks that
  # short stalls (the neighbour table's state of the planned addresses).
  short=(--probe-seconds 0.5)
  case "$*" in *.exe*) short=() ;; esac
  apply "$@" apply "${short[@]}" --from-column new_address --report "$dir/r.csv" "$dir/edited.csv"
  results="$(awk -F, 'NR > 1 { print $5 }' "$dir/r.csv" | sort | uniq -c | tr -s ' ')"
  verdict "the edited template applies: every row confirmed" "$([ "$rc" = 0 ] && [ "$results" = ' 5 confirmed' ]; echo $?)" \
    "exit $rc" "$results" "$out" "$err"
  printf '%s\n' "$err" | grep -qE '^5 confirmed, 0 already, 0 failed in [0-9]+\.[0-9] s$'
  verdict "apply ends with its summary on standard error" $? "$err"
  before="$(commands_obeyed | wc -l)"
  apply "$@" apply --from-column new_address --report "$dir/r.csv" "$dir/edited.csv"
  after="$(commands_obeyed | wc -l)"
  others="$(awk -F, 'NR > 1 && ($5 != "already" || $6 != 0)' "$dir/r.csv")"
  verdict "run again with the same report: every row already, nothing sent" \
    "$([ "$rc" = 0 ] && [ -z "$others" ] && [ "$before" = "$after" ]; echo $?)" \
    "exit $rc; commands obeyed before $before, after $after" "$others" "$err"

  # The gateway of one row mended: that tracker is at its address, but its
  # setting is not the one confirmed, so it goes out again; without a report
  # nothing is known of any mask or gateway, and every setting goes again.
  awk -F, -v OFS=, 'NR == 2 { $4 = "192.168.0.1" } { print }' "$dir/edited.csv" >"$dir/mended.csv"
  before="$(commands_obeyed | wc -l)"
  apply "$@" apply --from-column new_address --report "$dir/r.csv" --csv "$dir/mended.csv"
  after="$(commands_obeyed | wc -l)"
  verdict "a mended gateway is sent again and confirmed, said to be sent, not seen; the other rows already" \
    "$([ "$rc" = 0 ] && [ "$((after - before))" = 1 ] &&
      printf '%s\n' "$out" | grep -q '^2,73000,192.168.0.130,192.168.0.130,confirmed,1,"it answers at 192.168.0.130, as before; the mask and gateway were sent, not seen (no answer of a tracker carries them)",255.255.255.0,192.168.0.1,' &&
      [ "$(printf '%s\n' "$out" | grep -c ',already,0,')" = 4 ]; echo $?)" \
    "exit $rc; commands obeyed before $before, after $after" "$out" "$err"
  apply "$@" apply --from-column new_address --csv "$dir/mended.csv"
  verdict "without a report no row is already: each setting goes again and is confirmed" \
    "$([ "$rc" = 0 ] && [ "$(printf '%s\n' "$out" | grep -c ',confirmed,1,"it answers at .*, as before; the mask and gateway were sent, not seen')" = 5 ]; echo $?)" \
    "exit $rc" "$out" "$err"
  ;;

dhcp_kept)
  # (no DHCP server; 70005 at .45 falls back to .45) a DHCP row whose
  # tracker keeps its address says why.
  printf 'serial,address,mask,gateway\n70005,dhcp,,\n' >"$dir/dhcp.csv"
  apply "$@" apply --csv "$dir/dhcp.csv"
  verdict "a DHCP row that kept its address is same-address with the reason, exit 0" \
    "$([ "$rc" = 0 ] && printf '%s\n' "$out" | grep -q '^2,70005,192.168.0.45,192.168.0.45,same-address,[0-9]*,"it answers at its old address: the same lease, or no DHCP server answered it",,$'; echo $?)" \
    "exit $rc" "$out" "$err"
  ;;

arp)
  # 70001 at .30, 70002 at .31; a host at .7 drops pings and answers ARP.
  printf 'serial,address,mask,gateway\n70001,192.168.0.7,255.255.255.0,0.0.0.0\n70002,192.168.0.41,/24,\n' \
    >"$dir/arp.csv"
  apply "$@" apply --csv "$dir/arp.csv"
  verdict "the row onto the host that answers ARP is in-use, exit 1" \
    "$([ "$rc" = 1 ] && printf '%s\n' "$out" | grep -q '^2,70001,192.168.0.30,192.168.0.7,in-use,0,"IP 192.168.0.7 Is Used By Other Device (it answered ARP, hardware address [0-9a-f:]*)",255.255.255.0,0.0.0.0$'; echo $?)" \
    "exit $rc" "$out" "$err"
  verdict "and the other row is applied" \
    "$(printf '%s\n' "$out" | grep -q '^3,70002,192.168.0.31,192.168.0.41,confirmed,1,,255.255.255.0,0.0.0.0$'; echo $?)" "$out"
  ;;
*)
  echo "netrova_apply_test: unknown group $group" >&2
  exit 2
  ;;
esac

[ "$failures" = 0 ]
