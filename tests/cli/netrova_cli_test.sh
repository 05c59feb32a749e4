#!/bin/sh
# netrova's commands end to end, inside a sandbox LAN: one group of cases per
# LAN, each LAN as CMakeLists.txt builds it.
#   netrova_cli_test.sh GROUP NETROVA...
# GROUP is commands, duplicates, unprivileged or hardware; NETROVA is how to run
# netrova: its path, or the Wine runner followed by netrova.exe.
set -u
[ -n "${NETROVA_LAN:-}" ] || { echo "netrova_cli_test: run me inside a sandbox LAN" >&2; exit 2; }
group="$1"
shift
failures=0
as="" # what netrova runs under: empty (as root), or a command that drops privileges

# Runs netrova with the arguments; standard output (without carriage returns)
# lands in $out, standard error in $err, both in $all, the exit code in $rc.
netrova() {
  $as "$@" >"$NETROVA_LAN_DIR/cli.out" 2>"$NETROVA_LAN_DIR/cli.err"
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/cli.out")"
  err="$(tr -d '\r' <"$NETROVA_LAN_DIR/cli.err")"
  all="$(printf '%s\n%s' "$out" "$err")"
}

# One pattern of a case against the last run: a grep pattern for the whole
# output, or with "out:" or "err:" in front for standard output or standard
# error alone; with "not:" in front it must not match.
holds() {
  pattern="$1" negate=0 text="$all"
  case "$pattern" in not:*) negate=1 pattern="${pattern#not:}" ;; esac
  case "$pattern" in
    out:*) text="$out" pattern="${pattern#out:}" ;;
    err:*) text="$err" pattern="${pattern#err:}" ;;
  esac
  if printf '%s\n' "$text" | grep -q -- "$pattern"; then [ "$negate" = 0 ]; else [ "$negate" = 1 ]; fi
}

trim() { printf '%s' "$1" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//'; }

# Runs the table of cases on standard input against the netrova given as
# arguments. One case a line, in order (a case may move a tracker for the
# next): NAME | EXIT CODE | PATTERNS | ARGUMENTS. PATTERNS are joined by
# " && "; ARGUMENTS are split at blanks. Blank lines and # lines are skipped.
cases() {
  while IFS='|' read -r name want patterns args; do
    name="$(trim "$name")"
    case "$name" in "" | "#"*) continue ;; esac
    want="$(trim "$want")" patterns="$(trim "$patterns")" args="$(trim "$args")"
    # shellcheck disable=SC2086 # the arguments are split on purpose
    netrova "$@" $args
    ok=1
    [ "$rc" -eq "$want" ] || ok=0
    rest="$patterns"
    while [ -n "$rest" ]; do
      pattern="${rest%% && *}"
      if [ "$pattern" = "$rest" ]; then rest=""; else rest="${rest#* && }"; fi
      holds "$pattern" || ok=0
    done
    if [ "$ok" = 1 ]; then
      echo "ok   $name"
    else
      echo "FAIL $name: netrova $args: exit $rc (wanted $want), wanted: $patterns"
      printf '  stdout: %s\n' "$out"
      printf '  stderr: %s\n' "$err"
      failures=$((failures + 1))
    fi
  done
}

# The namespace of the tracker that logged "tracker SERIAL at ...".
tracker_namespace() {
  log="$(grep -l "^tracker $1 at " "$NETROVA_LAN_DIR"/tracker-*.log | head -n 1)"
  n="${log##*/tracker-}"
  echo "$NETROVA_LAN-t${n%.log}"
}

# The hardware address of eth0 in namespace $1, as that namespace names it.
hardware_of() {
  ip -n "$1" -o link show eth0 | sed -n 's/.* link\/ether \([0-9a-f:]*\) .*/\1/p'
}

# verdict NAME STATUS [DETAIL...], and the count of failures.
source "$(dirname "$0")/verdict.sh"

# Waits (up to 30 s) until something of this namespace holds the tracker port.
await_port_taken() {
  n=0
  while ! ss -Hlun "sport = :40975" | grep -q . && [ $n -lt 300 ]; do
    sleep 0.1
    n=$((n + 1))
  done
}

# Waits (up to 60 s) until file $1 holds a line with $2.
await_line() {
  n=0
  while ! grep -q -- "$2" "$1" && [ $n -lt 600 ]; do
    sleep 0.1
    n=$((n + 1))
  done
}

case "$group" in
commands)
  # Trackers: 70001 at .168 (DHCP fallback .250); 28673 at .211, the octal
  # reading of 070001; 8 at .10, the octal reading of 010; 70004 at .214,
  # which drops echo requests. Gateway and DHCP server at .1.
  ip netns exec "$(tracker_namespace 70004)" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 ||
    { echo "cannot make tracker 70004 drop echo requests"; exit 1; }
  cases "$@" <<'TABLE'
# The setting is read and judged before anything is sent.
dry run prints the static command | 0 | ^808080809a0084ff711101003201a8c000ffffff0101a8c0a208000081818181$ | set-ip --dry-run --off-link 70001 192.168.1.50 255.255.255.0 192.168.1.1
dry run prints the DHCP command | 0 | ^808080809a0084ff71110100fdfffffffdfffffffdffffff8e0e000081818181$ | set-dhcp --dry-run 70001
the broadcast address of a /24 is refused | 2 | ^refused 70001: IP Address 192.168.0.255 Is Invalid: it is the broadcast address of 192.168.0.0/24$ | set-ip 70001 192.168.0.255 255.255.255.0 0.0.0.0
a mask with a hole is refused | 2 | not a contiguous subnet mask | set-ip 70001 192.168.0.60 255.255.0.255 0.0.0.0
a gateway outside the subnet is refused | 2 | outside the new subnet | set-ip 70001 192.168.0.60 255.255.255.0 192.168.7.1
text that is no address is refused | 2 | the address "192.168.0.1x" is not a dotted address | set-ip 70001 192.168.0.1x 255.255.255.0 0.0.0.0
0.0.0.0 is refused | 2 | ^refused 70002: IP Address 0.0.0.0 Is Invalid | set-ip 70002 0.0.0.0 255.255.255.0 192.168.0.1
a multicast address is refused | 2 | ^refused 70002: IP Address 224.0.0.5 Is Invalid | set-ip 70002 224.0.0.5 255.255.255.0 0.0.0.0
a loopback address is refused | 2 | ^refused 70002: IP Address 127.0.0.5 Is Invalid | set-ip 70002 127.0.0.5 255.255.255.0 0.0.0.0
the network address of the subnet is refused | 2 | ^refused 70002: IP Address 192.168.0.0 Is Invalid: it is the network address of 192.168.0.0/24$ | set-ip 70002 192.168.0.0 255.255.255.0 192.168.0.1
a gateway equal to the address is refused | 2 | ^refused 70002: the gateway 192.168.0.70 is the new address itself$ | set-ip 70002 192.168.0.70 255.255.255.0 192.168.0.70
a gateway at the subnet's network address is refused | 2 | ^refused 70002: the gateway 192.168.0.0 is the network address of 192.168.0.0/24$ | set-ip 70002 192.168.0.70 255.255.255.0 192.168.0.0
a gateway at the subnet's broadcast address is refused | 2 | ^refused 70002: the gateway 192.168.0.255 is the broadcast address of 192.168.0.0/24$ | set-ip 70002 192.168.0.70 255.255.255.0 192.168.0.255
a host ending in .255 of a /16 is taken | 0 | ^808080809a0084ff71110100ff01000a0000ffff0100000ab305000081818181$ | set-ip --dry-run --off-link 70001 10.0.1.255 255.255.0.0 10.0.0.1
a refusal is a JSON object on stdout | 2 | out:^{"serial": 70002, "address": "224.0.0.5", "result": "refused", "reason": "IP Address 224.0.0.5 Is Invalid: | set-ip --json 70002 224.0.0.5 255.255.255.0 0.0.0.0
typed text in any code page stays JSON, which is UTF-8 | 2 | out:"reason": "the serial \\"7\(é\)*\(\\u00e9\)*\\" is not a decimal number"}$ | set-ip --json 7é 192.168.0.60 255.255.255.0 0.0.0.0

# What a person types: serials decimal, addresses strict dotted decimal.
a short address is refused | 2 | ^refused 70001: the address "192.168.1" is not a dotted address$ | set-ip 70001 192.168.1 255.255.255.0 0.0.0.0
a plain number is no address | 2 | the address "3232235521" is not a dotted address | set-ip 70001 3232235521 255.255.255.0 0.0.0.0
hexadecimal octets are refused | 2 | the gateway "0xc0.0xa8.0.1" is not a dotted address | set-ip 70001 192.168.0.60 255.255.255.0 0xc0.0xa8.0.1
a hexadecimal serial is refused | 2 | ^refused: the serial "0x10" is not a decimal number$ | set-dhcp 0x10
a serial beyond 32 bits is refused as too large | 2 | ^refused: the serial 4294967296 is larger than 4294967295, the largest serial$ | set-dhcp 4294967296
a serial with a leading zero is decimal | 1 | ^not-found 10: tracker 10 does not answer$ | set-dhcp 010
and tracker 8 stays where it was | 0 | ^8,192.168.0.10,1,[0-9a-f:]*$ | discover --csv --seconds 1
070001 is tracker 70001 | 0 | ^confirmed 70001 at 192.168.0.50$ | set-ip 070001 192.168.0.50 255.255.255.0 192.168.0.1
and tracker 28673 stays where it was | 0 | ^70001,192.168.0.50,1,[0-9a-f:]*$ && ^28673,192.168.0.211,1,[0-9a-f:]*$ | discover --csv --seconds 1
a leading zero in an octet is decimal to the probe | 0 | ^answered in [0-9.]* ms$ | probe 192.168.000.001
192.168.0.010 is probed at .10 | 0 | ^answered in [0-9.]* ms$ | probe 192.168.0.010
a short address is not probed | 2 | the address "192.168.1" is not a dotted address | probe 192.168.1
a plain number is not probed | 2 | the address "3232235521" is not a dotted address | probe 3232235521
hexadecimal octets are not probed | 2 | the address "0xc0.0xa8.0.1" is not a dotted address | probe 0xc0.0xa8.0.1
a leading zero reaches the library as decimal | 0 | ^70001,192.168.0.50,1,[0-9a-f:]*$ | discover --csv --seconds 1 --interface 192.168.0.020
an interface that no address names is taken for a name | 2 | err:^netrova discover: no interface of this host is named "banana"$ | discover --interface banana
an interface address that is no dotted address is refused | 2 | err:the interface address "192.168.1" is not a dotted address | discover --interface 192.168.1

# Addresses already taken, and the tracker's own.
set-ip to the tracker's own address sends the setting again, confirmed, exit 0 | 0 | ^confirmed 70001 at 192.168.0.50: it answers at 192.168.0.50, as before; the mask and gateway were sent, not seen (no answer of a tracker carries them)$ | set-ip 70001 192.168.0.50 255.255.0.0 192.168.0.1
.1 of a /24 is a host, here held by the gateway | 1 | ^in-use 70001: IP 192.168.0.1 Is Used By Other Device (it answered a ping)$ | set-ip 70001 192.168.0.1 255.255.255.0 0.0.0.0
an address that answers the probe is refused | 1 | IP 192.168.0.20 Is Used By Other Device | set-ip 70001 192.168.0.20 255.255.255.0 0.0.0.0
tracker 70004 drops echo requests | 1 | ^silent$ | probe 192.168.0.214
so its discovery answer tells that its address is taken | 1 | ^in-use 70001: IP 192.168.0.214 Is Used By Other Device (tracker 70004 answers there)$ | set-ip 70001 192.168.0.214 255.255.255.0 192.168.0.1
and both trackers stay where they were | 0 | ^70001,192.168.0.50,1,[0-9a-f:]*$ && ^70004,192.168.0.214,1,[0-9a-f:]*$ | discover --csv --seconds 1
an absent tracker | 1 | ^not-found 4242: tracker 4242 does not answer$ | set-ip 4242 192.168.0.60 255.255.255.0 0.0.0.0
an absent tracker in JSON | 1 | out:^{"serial": 4242, "result": "not-found", "reason": "tracker 4242 does not answer"}$ | set-dhcp --json 4242

# A dry run checks what the command checks, in its words and with its exit
# code, and shows the datagram only when every check passes.
a dry run of an absent tracker is not-found, with no datagram | 1 | ^not-found 4242: tracker 4242 does not answer$ && not:8080 | set-ip --dry-run 4242 192.168.0.60 255.255.255.0 0.0.0.0
and of set-dhcp, in JSON | 1 | out:^{"serial": 4242, "result": "not-found", "reason": "tracker 4242 does not answer"}$ | set-dhcp --dry-run --json 4242
a dry run to an address another tracker answers from | 1 | ^in-use 70001: IP 192.168.0.214 Is Used By Other Device (tracker 70004 answers there)$ && not:8080 | set-ip --dry-run 70001 192.168.0.214 255.255.255.0 192.168.0.1
a dry run to an address that answers a ping | 1 | ^in-use 70001: IP 192.168.0.1 Is Used By Other Device (it answered a ping)$ | set-ip --dry-run 70001 192.168.0.1 255.255.255.0 0.0.0.0
but not with --no-check, as the command | 0 | ^808080809a0084ff711101000100a8c000ffffff00000000[0-9a-f]*81818181$ | set-ip --dry-run --no-check 70001 192.168.0.1 255.255.255.0 0.0.0.0
a dry run of an off-link move is refused as the command is | 2 | ^refused 70001: 10.0.0.5 is on no network of this host, nor is its gateway 10.0.0.1: the tracker would be out of this host's reach | set-ip --dry-run 70001 10.0.0.5/24 10.0.0.1
a dry run --at where the tracker does not answer | 1 | ^not-found 70001: tracker 70001 does not answer at 192.168.0.99 (it answers at 192.168.0.50)$ | set-ip --dry-run --at 192.168.0.99 70001 192.168.0.60/24 192.168.0.1
a dry run that passes every check is the datagram alone | 0 | out:^808080809a0084ff711101003c00a8c000ffffff0100a8c0aa08000081818181$ | set-ip --dry-run 70001 192.168.0.60/24 192.168.0.1

# Options.
--timeout 0 is refused with the true range | 2 | --timeout wants seconds from 1 to 600, not "0" | set-ip --timeout 0 70001 192.168.0.60 255.255.255.0 0.0.0.0
a last --timeout without its value | 2 | err:--timeout needs a value | set-ip 70001 192.168.0.60 255.255.255.0 0.0.0.0 --timeout
a last --at without its value | 2 | err:--at needs a value | set-dhcp 70001 --at
a last --seconds without its value | 2 | err:--seconds needs a value | discover --seconds
--json and --csv together | 2 | err:--json and --csv exclude each other | discover --json --csv
--seconds 0 is refused | 2 | err:--seconds wants seconds from 0.2 to 65, not "0" | discover --seconds 0
seconds are decimal: hexadecimal is refused | 2 | err:--seconds wants seconds from 0.2 to 65, not "0x2" | discover --seconds 0x2
and so is a sign or an exponent | 2 | --timeout wants seconds from 1 to 600, not "+1e1" | set-ip --timeout +1e1 70001 192.168.0.60 255.255.255.0 0.0.0.0
the least --seconds finds the trackers | 0 | ^70001,192.168.0.50,1,[0-9a-f:]*$ && ^70004,192.168.0.214,1,[0-9a-f:]*$ | discover --csv --seconds 0.2
the usage lists every option of every command | 0 | --seconds S && --json && --csv && --interface && probe \[--no-raw\] && --dry-run && --timeout S && --at ADDRESS && --no-check && watch \[--every S\] \[--json\] | --help

# Moves, each confirmed by what answers afterwards.
set-ip is confirmed at the new address | 0 | out:^{"serial": 70001, "address": "192.168.0.60", "result": "confirmed", "sends": 1}$ | set-ip --json 70001 192.168.0.60 255.255.255.0 192.168.0.1
discovery finds it there | 0 | ^70001,192.168.0.60,1,[0-9a-f:]*$ | discover --csv --seconds 1
set-dhcp is confirmed at a leased address | 0 | ^confirmed 70001 at 192.168.0.1[0-9][0-9]$ | set-dhcp 70001
the same lease again is said as such, with what it may be | 0 | ^same-address 70001 at 192.168.0.1[0-9][0-9]: it answers at its old address: the same lease, or no DHCP server answered it$ | set-dhcp 70001
and in JSON, after its 3 commands | 0 | out:^{"serial": 70001, "address": "192.168.0.1[0-9][0-9]", "result": "same-address", "sends": 3, "reason": "it answers at its old address: the same lease, or no DHCP server answered it"}$ | set-dhcp --json 70001
too short a look to tell is unconfirmed, with what was seen | 1 | ^unconfirmed 70001 at -: tracker 70001 was not seen at a new address within 1 s (it still answers at 192.168.0.1[0-9][0-9])$ | set-dhcp --timeout 1 70001
TABLE

  # The system's own words: Winsock's on Windows, errno's on Linux.
  denied="EACCES: Permission denied"
  case "$*" in *.exe*) denied="Winsock error 10013, access denied" ;; esac
  cases "$@" <<TABLE
a request the system will not send is no silence: said, with the code | 4 | err:^netrova probe: cannot probe: the echo request to 192.168.0.255 could not be sent [(]$denied[)]$ | probe 192.168.0.255
TABLE

  # How every command reads its options (70001 is at its lease now), and what it says of wrong ones.
  cases "$@" <<'TABLE'
-h is the help | 0 | out:^usage: netrova COMMAND && out:netrova set-ip | -h
help COMMAND is the command's help | 0 | out:^usage: netrova set-ip .* SERIAL ADDRESS MASK GATEWAY$ && out:^       netrova set-ip .* SERIAL ADDRESS/PREFIX GATEWAY$ && out:SERIAL ADDRESS/PREFIX GATEWAY$ && out:^  interrupted (exit 130) | help set-ip
help of no command is a usage error | 2 | err:^netrova help: no command "sit-ip"$ | help sit-ip
-V names netrova and its library | 0 | out:^netrova 5\.[0-9.]*$ && out:^library 5\.[0-9.]*$ | -V
and so does version | 0 | out:^library 5\.[0-9.]*$ | version
an unknown option is named, in one line and a pointer to the help | 2 | err:^netrova probe: unknown option "--bogus"$ && err:^see 'netrova probe --help'$ && not:err:usage | probe --bogus 1.2.3.4
and so for every command | 2 | err:^netrova set-ip: unknown option "--dryrun"$ && err:^see 'netrova set-ip --help'$ && not:out:. | set-ip --dryrun 70001 192.168.1.50 255.255.255.0 192.168.1.1
a flag given a value is refused | 2 | err:^netrova set-dhcp: --json takes no value$ | set-dhcp --json=yes 70001
a wrong count of arguments is one line too | 2 | err:^netrova set-ip: wants SERIAL ADDRESS MASK GATEWAY or SERIAL ADDRESS/PREFIX GATEWAY$ && not:err:usage | set-ip 70001 192.168.1.50
--opt=value is --opt value | 0 | ^70001,192.168.0.1[0-9][0-9],1,[0-9a-f:]*$ | discover --csv --seconds=1
-- ends the options | 0 | ^808080809a0084ff71110100fdfffffffdfffffffdffffff8e0e000081818181$ | set-dhcp --dry-run -- 070001
-j is --json | 2 | out:^{"serial": 70002, "address": "224.0.0.5", "result": "refused" | set-ip -j 70002 224.0.0.5 255.255.255.0 0.0.0.0
a dry run in JSON is one object with the datagram | 0 | out:^{"result": "dry-run", "serial": 70001, "address": "192.168.1.50", "datagram": "808080809a0084ff711101003201a8c000ffffff0101a8c0a208000081818181"}$ | set-ip --dry-run --off-link --json 70001 192.168.1.50 255.255.255.0 192.168.1.1
and for DHCP | 0 | out:^{"result": "dry-run", "serial": 70001, "datagram": "808080809a0084ff71110100fdfffffffdfffffffdffffff8e0e000081818181"}$ | set-dhcp -j --dry-run 70001
ADDRESS/PREFIX GATEWAY is ADDRESS MASK GATEWAY | 0 | ^808080809a0084ff711101003201a8c000ffffff0101a8c0a208000081818181$ | set-ip --dry-run --off-link 70001 192.168.1.50/24 192.168.1.1
a prefix beyond 32 is refused | 2 | ^refused 70001: the prefix "33" is not a length from 0 to 32$ | set-ip 70001 192.168.1.50/33 192.168.1.1
three arguments without a prefix are refused | 2 | ^refused 70001: the address "192.168.1.50" has no /PREFIX | set-ip 70001 192.168.1.50 192.168.1.1
a long serial is echoed cut | 2 | ^refused: the serial 9999999999999999999999999999999999999999… is larger than 4294967295, the largest serial$ | set-dhcp 99999999999999999999999999999999999999999999999999999999999999
a long serial that is no number is echoed cut | 2 | ^refused: the serial "x999999999999999999999999999999999999999…" is not a decimal number$ | set-dhcp x9999999999999999999999999999999999999999999999999999999999999
set-ip with an argument after ADDRESS/PREFIX GATEWAY says there are too many | 2 | ^refused 70001: too many arguments: ADDRESS/PREFIX is followed by GATEWAY alone, not also "extra"$ | set-ip 70001 192.168.0.60/24 192.168.0.1 extra
--probe-seconds has a range | 2 | err:^netrova set-ip: --probe-seconds wants seconds from 0.5 to 5, not "0.4"$ | set-ip --probe-seconds 0.4 70001 192.168.0.60/24 0.0.0.0
and apply's too | 2 | err:^netrova apply: --probe-seconds wants seconds from 0.5 to 5, not "6"$ | apply --probe-seconds 6 -
and after ADDRESS MASK GATEWAY | 2 | err:^netrova set-ip: too many arguments: wants SERIAL ADDRESS MASK GATEWAY or SERIAL ADDRESS/PREFIX GATEWAY, not also "extra"$ | set-ip 70001 192.168.0.60 255.255.255.0 192.168.0.1 extra
this network's address is not probed | 2 | err:^netrova probe: 0.0.0.0 is no host address && err:^see 'netrova probe --help'$ && not:out:. | probe 0.0.0.0
nor one in 0/8 | 2 | err:^netrova probe: 0.1.2.3 is no host address | probe 0.1.2.3
nor the limited broadcast | 2 | err:^netrova probe: 255.255.255.255 is no host address | probe 255.255.255.255
nor a multicast address | 2 | err:^netrova probe: 224.0.0.1 is no host address | probe 224.0.0.1
--timeout of the probe has a range | 2 | err:^netrova probe: --timeout wants seconds from 1 to 60, not "61"$ | probe --timeout 61 192.168.0.1
an answer has its round-trip time, in JSON too | 0 | out:^{"address": "192.168.0.1", "result": "answered", "rtt_ms": [0-9]*\.[0-9]\{3\}}$ | probe --json --timeout 2 192.168.0.1
and silence | 1 | out:^{"address": "192.168.0.214", "result": "silent"}$ | probe -j --timeout 1 192.168.0.214
TABLE

  # The dialog is the Windows build's.
  case "$*" in
  *.exe*) ;;
  *)
    cases "$@" <<'TABLE'
dialog says where it is | 2 | err:^netrova dialog: the dialog is in the Windows build only$ | dialog
the loopback interface is named as what it is | 2 | err:^netrova discover: the interface "lo" has no network that discovery can use | discover --interface lo
TABLE
    ;;
  esac

  # Typed text is echoed in one line: a control character is shown escaped.
  netrova "$@" set-ip "$(printf '192.168.0.6
0')" 255.255.255.0 0.0.0.0
  [ "$rc" = 2 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && printf '%s\n' "$out" | grep -q 'the serial "192.168.0.6\\n0" is not a decimal number$'
  verdict "a new line typed in an argument is echoed as \\n, on one line" $? "exit $rc: $out"

  # A write error on standard output is a failure, said in one line.
  $as "$@" discover --seconds 1 >/dev/full 2>"$NETROVA_LAN_DIR/full.err"
  rc=$?
  err="$(tr -d '\r' <"$NETROVA_LAN_DIR/full.err")"
  [ "$rc" = 1 ] && printf '%s\n' "$err" | grep -q "^netrova discover: standard output could not be written"
  verdict "discover > /dev/full exits 1 and says so" $? "exit $rc: $err"
  # A command that may have changed a device says its result on standard
  # error when standard output cannot take it.
  $as "$@" set-ip --json 70001 192.168.0.168/24 0.0.0.0 >/dev/full 2>"$NETROVA_LAN_DIR/full.err"
  rc=$?
  err="$(tr -d '\r' <"$NETROVA_LAN_DIR/full.err")"
  [ "$rc" != 0 ] && printf '%s\n' "$err" | grep -qE "^netrova: standard output lost the result: [a-z-]+ 70001"
  verdict "set-ip --json > /dev/full says its result on standard error" $? "exit $rc: $err"

  # Interrupted: SIGINT (under Wine the console's Ctrl-C) ends a discovery
  # at once, with what it heard, exit 130. It is sent once the discovery
  # holds the tracker port.
  "$@" discover --seconds 30 --csv >"$NETROVA_LAN_DIR/int.out" 2>"$NETROVA_LAN_DIR/int.err" &
  pid=$!
  await_port_taken
  kill -INT "$pid"
  wait "$pid"
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/int.out")" err="$(tr -d '\r' <"$NETROVA_LAN_DIR/int.err")"
  [ "$rc" = 130 ] && printf '%s\n' "$err" | grep -q "^netrova discover: interrupted; [0-9]* trackers\? answered so far$" &&
    printf '%s\n' "$out" | grep -q "^serial,address,status,mac$"
  verdict "SIGINT ends a discovery at once: interrupted, exit 130" $? "exit $rc" "stdout: $out" "stderr: $err"

  # ... and a probe of a silent address, and a set-ip while it probes its
  # new address (nobody at .79: a 5 s wait), end at once too, 1.5 s into
  # that wait (set-ip finds its tracker within half a second): exit 130,
  # and set-ip has sent nothing.
  log70004="$(grep -l "^tracker 70004 at " "$NETROVA_LAN_DIR"/tracker-*.log | head -n 1)"
  for run in probe set-ip; do
    if [ "$run" = probe ]; then
      "$@" probe --json 192.168.0.79 >"$NETROVA_LAN_DIR/int.out" 2>"$NETROVA_LAN_DIR/int.err" &
      pid=$!
      sleep 1.5
    else
      "$@" set-ip --json 70004 192.168.0.79/24 0.0.0.0 >"$NETROVA_LAN_DIR/int.out" 2>"$NETROVA_LAN_DIR/int.err" &
      pid=$!
      await_port_taken
      sleep 1.5
    fi
    signalled=$(date +%s%N)
    kill -INT "$pid"
    wait "$pid"
    rc=$?
    took=$((($(date +%s%N) - signalled) / 1000000))
    out="$(tr -d '\r' <"$NETROVA_LAN_DIR/int.out")"
    echo "     $run ended $took ms after SIGINT"
    if [ "$run" = probe ]; then
      printf '%s\n' "$out" | grep -qx '{"address": "192.168.0.79", "result": "interrupted"}'
    else
      printf '%s\n' "$out" | grep -q '^{"serial": 70004, "address": "192.168.0.79", "result": "interrupted", "reason": "stopped before anything was sent (it answered at 192.168.0.214 before)", "sent": false' &&
        ! grep -q "static 192.168.0.79" "$log70004"
    fi
    ok=$?
    [ "$ok" = 0 ] && [ "$rc" = 130 ] && [ "$took" -lt 1500 ]
    verdict "SIGINT while $run probes a silent address ends it at once: interrupted, exit 130" $? "exit $rc after $took ms" "stdout: $out" "stderr: $(cat "$NETROVA_LAN_DIR/int.err")"
  done

  # ... and a set-ip after its command went out (the tracker's log says it
  # obeyed): "interrupted", with the word that it was sent.
  log70001="$(grep -l "^tracker 70001 at " "$NETROVA_LAN_DIR"/tracker-*.log | head -n 1)"
  "$@" set-ip --json 70001 192.168.0.63/24 0.0.0.0 >"$NETROVA_LAN_DIR/int.out" 2>"$NETROVA_LAN_DIR/int.err" &
  pid=$!
  await_line "$log70001" "static 192.168.0.63/24"
  kill -INT "$pid"
  wait "$pid"
  rc=$?
  out="$(tr -d '\r' <"$NETROVA_LAN_DIR/int.out")"
  [ "$rc" = 130 ] && printf '%s\n' "$out" | grep -q '^{"serial": 70001, "address": "192.168.0.63", "result": "interrupted", "sends": [1-3], "reason": "stopped after the command was sent.*", "sent": true, "from": "192.168.0.1[0-9][0-9]"}$'
  verdict "SIGINT after the command went out: interrupted, sent, exit 130" $? "exit $rc" "stdout: $out" "stderr: $(cat "$NETROVA_LAN_DIR/int.err")"

  # With a watch running in another terminal, discoveries wait out its
  # rounds instead of failing.
  "$@" watch --json --every 1 >/dev/null 2>&1 &
  watcher=$!
  codes=""
  i=0
  while [ $i -lt 20 ]; do
    $as "$@" discover --seconds 0.2 >/dev/null 2>&1
    codes="$codes $?"
    i=$((i + 1))
  done
  kill -INT "$watcher"
  wait "$watcher"
  [ "$(echo $codes | tr -d ' 0')" = "" ]
  verdict "20 discoveries in a row beside a watch all find the trackers" $? "exit codes:$codes"

  # Another program on the tracker port: said in words, exit 3. It holds the
  # port until its standard input, a fifo, is closed.
  mkfifo "$NETROVA_LAN_DIR/holder.in" "$NETROVA_LAN_DIR/holder.out"
  python3 -c 'import socket,sys
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("0.0.0.0",40975))
print("bound",flush=True); sys.stdin.read()' <"$NETROVA_LAN_DIR/holder.in" >"$NETROVA_LAN_DIR/holder.out" &
  holder=$!
  exec 7>"$NETROVA_LAN_DIR/holder.in"
  read -r _ <"$NETROVA_LAN_DIR/holder.out" # "bound"
  cases "$@" <<'TABLE'
a taken port is a network error | 3 | already in use by another program | discover --seconds 1
and set-ip says so | 3 | out:^network-error 70001: UDP port 40975 is already in use by another program$ | set-ip 70001 192.168.0.61 255.255.255.0 0.0.0.0
TABLE
  exec 7>&-
  wait $holder

  # One that lets the port go within a moment (as watch does after each
  # round's listening) is waited for.
  python3 -c 'import socket,time
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(("0.0.0.0",40975))
print("bound",flush=True); time.sleep(1)' >"$NETROVA_LAN_DIR/holder.out" &
  holder=$!
  read -r _ <"$NETROVA_LAN_DIR/holder.out" # "bound"
  cases "$@" <<'TABLE'
a port let go within a moment is waited for | 0 | out:^confirmed 70001 at 192.168.0.62$ | set-ip 70001 192.168.0.62 255.255.255.0 0.0.0.0
TABLE
  wait $holder
  ;;

duplicates)
  # Serial 70003 four times: 192.168.0.220 and .221, 10.1.0.222 on the
  # second network, and 10.2.0.5 on the first network, in no network of the
  # host. A third network (10.5.0.20) has no tracker. DHCP server at .1.
  cases "$@" <<'TABLE'
a serial at several addresses is refused, with the addresses | 2 | ^refused 70003: tracker 70003 answers from more than one address (10.1.0.222, 10.2.0.5, 192.168.0.220, 192.168.0.221): pick one with --at ADDRESS$ | set-dhcp 70003
and so in a dry run, with no datagram | 2 | ^refused 70003: tracker 70003 answers from more than one address (10.1.0.222, 10.2.0.5, 192.168.0.220, 192.168.0.221): pick one with --at ADDRESS$ && not:8080 | set-ip --dry-run 70003 192.168.0.60/24 0.0.0.0
and in JSON | 2 | out:"result": "refused", "reason": "tracker 70003 answers from more than one address && out:"addresses": \["10.1.0.222", "10.2.0.5", "192.168.0.220", "192.168.0.221"\]}$ | set-ip --json 70003 192.168.0.60 255.255.255.0 0.0.0.0
--at an address where the serial does not answer | 1 | ^not-found 70003: tracker 70003 does not answer at 192.168.0.99 (it answers at 10.1.0.222, 10.2.0.5, 192.168.0.220, 192.168.0.221)$ | set-dhcp --at 192.168.0.99 70003
--at where only a broadcast reaches is refused | 2 | ^refused 70003: a command to 10.2.0.5 goes out by broadcast | set-ip --at 10.2.0.5 70003 10.2.0.6 255.255.255.0 0.0.0.0
--at that is no address is refused | 2 | the address "10.2.0" is not a dotted address | set-dhcp --at 10.2.0 70003
--at picks one for DHCP, confirmed only at a new address | 0 | ^confirmed 70003 at 192.168.0.1[0-9][0-9]$ | set-dhcp --at 192.168.0.221 70003
--at picks one on the second network | 0 | ^confirmed 70003 at 10.1.0.230$ | set-ip --at 010.001.000.222 70003 10.1.0.230 255.255.255.0 10.1.0.1
each moved alone, the others stayed | 0 | ^70003,192.168.0.220,1,[0-9a-f:]*$ && ^70003,10.2.0.5,1,[0-9a-f:]*$ && ^70003,10.1.0.230,1,[0-9a-f:]*$ && ^70003,192.168.0.1[0-9][0-9],1,[0-9a-f:]*$ && not:192.168.0.221 && not:10.1.0.222 | discover --csv --seconds 1
an interface address with leading zeros | 0 | ^70003,10.1.0.230,1,[0-9a-f:]*$ && not:192.168.0 | discover --csv --seconds 1 --interface 10.1.0.020
no tracker answered is said on stderr | 1 | err:^netrova discover: no tracker answered$ && not:out:. | discover --seconds 1 --interface 10.5.0.20
TABLE
  # Linux names its interfaces so (Windows by its adapters' own names).
  case "$*" in
  *.exe*) ;;
  *)
    cases "$@" <<'TABLE'
an interface named as such | 0 | ^70003,10.1.0.230,1,[0-9a-f:]*$ && not:192.168.0 | discover --csv --seconds 1 --interface eth1
TABLE
    ;;
  esac
  ;;

unprivileged)
  # netrova without CAP_NET_RAW (under Wine its wineserver, started by its
  # first run, has none either). Tracker 70001 at .168, gateway at .1,
  # another device at .5.
  as="setpriv --bounding-set=-net_raw --inh-caps=-net_raw --"
  sysctl -qw net.ipv4.ping_group_range="1 0" || exit 1
  cases "$@" <<'TABLE'
no probe can be sent: said, with its own exit code | 4 | err:^netrova probe: cannot probe: no raw socket, and && not:out:. | probe 192.168.0.1
a setting that cannot be checked is not written | 4 | out:^unchecked 70001: cannot probe: no raw socket, and && out:; --no-check sends without the check$ | set-ip 70001 192.168.0.5 255.255.255.0 0.0.0.0
and in JSON | 4 | out:^{"serial": 70001, "address": "192.168.0.5", "result": "unchecked", "reason": "cannot probe: | set-ip --json 70001 192.168.0.5 255.255.255.0 0.0.0.0
and so in a dry run | 4 | out:^unchecked 70001: cannot probe: no raw socket, and && out:; --no-check sends without the check$ && not:8080 | set-ip --dry-run 70001 192.168.0.5 255.255.255.0 0.0.0.0
so the tracker stays where it was | 0 | ^70001,192.168.0.168,1,[0-9a-f:]*$ && not:192.168.0.5 | discover --csv --seconds 1
--no-check writes knowingly | 0 | ^confirmed 70001 at 192.168.0.60$ | set-ip --no-check 70001 192.168.0.60 255.255.255.0 192.168.0.1
TABLE
  sysctl -qw net.ipv4.ping_group_range="0 2147483647" || exit 1
  cases "$@" <<'TABLE'
with ICMP datagram sockets allowed the probe runs | 0 | ^answered in [0-9.]* ms$ | probe 192.168.0.1
and says silent where nothing answers | 1 | ^silent$ | probe 192.168.0.77
so a taken address is refused | 1 | ^in-use 70001: IP 192.168.0.5 Is Used By Other Device (it answered a ping)$ | set-ip 70001 192.168.0.5 255.255.255.0 0.0.0.0
and a free one is written | 0 | ^confirmed 70001 at 192.168.0.61$ | set-ip 70001 192.168.0.61 255.255.255.0 192.168.0.1
TABLE
  ;;

hardware)
  # Trackers 70001 at .168 and 70002 at .169, each in a namespace of its own,
  # and 70005 at .180 and .181 in one more; a host at .7 that ignores echo
  # requests. The hardware addresses are those of each namespace's eth0.
  mac1="$(hardware_of "$(tracker_namespace 70001)")"
  mac2="$(hardware_of "$(tracker_namespace 70002)")"
  mac5="$(hardware_of "$(tracker_namespace 70005)")"
  quiet="$(hardware_of "$NETROVA_LAN-q1")"
  [ -n "$mac1" ] && [ -n "$mac2" ] && [ -n "$mac5" ] && [ -n "$quiet" ] ||
    { echo "cannot read the hardware addresses of the LAN"; exit 1; }
  # The patterns hold these addresses: the table is expanded by the shell.
  cases "$@" <<TABLE
# Discovery gives each tracker the hardware address of its namespace.
in JSON, "mac" last | 0 | out:{"serial": 70001, "address": "192.168.0.168", "status": 1, "mac": "$mac1"} && out:{"serial": 70002, "address": "192.168.0.169", "status": 1, "mac": "$mac2"} && out:{"serial": 70005, "address": "192.168.0.180", "status": 1, "mac": "$mac5"} && out:{"serial": 70005, "address": "192.168.0.181", "status": 1, "mac": "$mac5"} | discover --json --seconds 1
in CSV, the column mac last | 0 | out:^serial,address,status,mac$ && out:^70001,192.168.0.168,1,$mac1$ && out:^70002,192.168.0.169,1,$mac2$ && out:^70005,192.168.0.180,1,$mac5$ && out:^70005,192.168.0.181,1,$mac5$ | discover --csv --seconds 1
in rows, after the status | 0 | out:^70001  *192.168.0.168  *1  *$mac1$ && out:^70002  *192.168.0.169  *1  *$mac2$ | discover --seconds 1
TABLE

  # A tracker that knows this host answers without asking for it, so this
  # host learns nothing of the tracker: the missing entry is filled in.
  ip neigh flush dev eth0 && [ -z "$(ip neigh show 192.168.0.168)" ] ||
    { echo "cannot empty this host's neighbour table"; exit 1; }
  cases "$@" <<TABLE
an entry missing after the discovery is filled in | 0 | out:^70001,192.168.0.168,1,$mac1$ && out:^70002,192.168.0.169,1,$mac2$ | discover --csv --seconds 1
TABLE

  # ARP beside the probe in set-ip's check. This host's table holds .9 for good.
  ip neigh replace 192.168.0.9 lladdr 02:00:00:00:00:09 nud permanent dev eth0 ||
    { echo "cannot add a permanent neighbour entry"; exit 1; }
  cases "$@" <<TABLE
set-ip finds the host at .7 by ARP, with its hardware address | 1 | ^in-use 70001: IP 192.168.0.7 Is Used By Other Device (it answered ARP, hardware address $quiet)$ | set-ip 70001 192.168.0.7 255.255.255.0 0.0.0.0
which the probe alone misses | 1 | ^silent$ | probe 192.168.0.7
asked again, the entry it left in this host's table is said as such | 1 | out:^{"serial": 70001, "address": "192.168.0.7", "result": "in-use", "reason": "IP 192.168.0.7 Is Used By Other Device (this host's neighbour table holds hardware address $quiet for it)"}$ | set-ip --json 70001 192.168.0.7 255.255.255.0 0.0.0.0
an address this host's table holds for good is taken | 1 | ^in-use 70002: IP 192.168.0.9 Is Used By Other Device (this host's neighbour table holds hardware address 02:00:00:00:00:09 for it)$ | set-ip 70002 192.168.0.9 255.255.255.0 0.0.0.0
a free address passes both checks | 0 | ^confirmed 70001 at 192.168.0.61$ && not:only the ping | set-ip 70001 192.168.0.61 255.255.255.0 0.0.0.0
and the tracker answers there, with its hardware address | 0 | out:^70001,192.168.0.61,1,$mac1$ && out:^70002,192.168.0.169,1,$mac2$ | discover --csv --seconds 1
an address and gateway on no network of this host are refused: the tracker would be out of reach | 2 | out:^refused 70002: 10.9.0.5 is on no network of this host, nor is its gateway 10.9.0.1: the tracker would be out of this host's reach (--off-link sends it all the same)$ | set-ip 70002 10.9.0.5 255.255.255.0 10.9.0.1
and without a gateway | 2 | out:^refused 70002: 10.9.0.5 is on no network of this host, and it has no gateway: the tracker would be out | set-ip 70002 10.9.0.5/24 0.0.0.0
beyond this host's networks (--off-link) only the ping checks, and that is said | 0 | err:^netrova set-ip: only the ping could check 10.9.0.5: ARP reaches only the networks of this host$ && out:^confirmed 70002 at 10.9.0.5$ | set-ip --off-link 70002 10.9.0.5 255.255.255.0 0.0.0.0
TABLE

  # Without a default route no request can leave for another network: that
  # is no silence, and no check.
  ip route del default || { echo "cannot remove the default route"; exit 1; }
  cases "$@" <<TABLE
a probe that cannot leave says so | 4 | err:^netrova probe: cannot probe: this host has no route to 10.9.1.5$ && not:out:. | probe 10.9.1.5
so set-ip sends nothing | 4 | out:^unchecked 70001: cannot probe: this host has no route to 10.9.1.5; --no-check sends without the check$ | set-ip --off-link 70001 10.9.1.5 255.255.255.0 0.0.0.0
and the tracker stays where it was | 0 | out:^70001,192.168.0.61,1,$mac1$ && not:10.9.1.5 | discover --csv --seconds 1
TABLE
  ;;

*)
  echo "netrova_cli_test: unknown group $group" >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
