#include "tools/netrova/help_text.h"

#include <cstdio>

namespace netrova {

namespace {

// One less than the usual 80 columns of a terminal. Fill counts bytes against it, so the tables
// keep to ASCII; a character of several bytes would make its line break early.
constexpr size_t kWidth = 79;

// Shared by the five commands that take -v: discover, set-ip, set-dhcp, watch and apply.
// GeneralParagraphs names the same five, so a command that gains or loses the option changes both
// places.
const char kVerbose[] = "each datagram sent and received, in hex with its address, on standard error";

// The last paragraph of discover, probe, set-ip and set-dhcp, which end alike on a signal; each of
// them also lists interrupted with 130 among its results. watch and apply have words of their own:
// a signal is the normal end of watch, with exit 0, and apply goes on watching the commands it has
// already sent.
const char kInterrupted[] =
    "SIGINT or SIGTERM (Ctrl-C) stops the command at once: it prints the result interrupted with what it had "
    "seen so far, and exits 130.";

std::vector<CommandHelp> MakeCommands() {
  std::vector<CommandHelp> commands;
  commands.push_back(
      {"discover",
       {"[--seconds S] [--json|--csv|--plan] [--interface NAME|ADDRESS] [--requests N]"},
       "list the trackers that answer a discovery within S seconds",
       {"Broadcasts the discovery request out of each network interface of this host (or only the one "
        "named), "
        "waits S seconds and prints every tracker that answered, sorted by address: serial, address, status "
        "and "
        "hardware (MAC) address, the last from this host's neighbour table (\"-\" in rows, empty in CSV, "
        "null in "
        "JSON when unknown). On a terminal the rows have a header line. When the tracker port is taken by "
        "another program it waits up to 3 s for it (netrova watch holds it up to a second per round). The "
        "count "
        "of trackers that answered (\"45 trackers\") ends the run on standard error.",
        kInterrupted},
       {{"--seconds S", "how long to listen for answers: 0.2 to 65 seconds, default 2"},
        {"-j, --json", "a JSON array, one object per tracker"},
        {"--csv", "CSV with the header line serial,address,status,mac"},
        {"--plan",
         "a plan template for netrova apply --from-column new_address: CSV of serial, address, mask and "
         "gateway (of this host's network that holds the address), mac, status and an empty new_address"},
        {"--interface NAME|ADDRESS",
         "send the request only out of the interface of that name (eth0) or that holds that address"},
        {"--requests N",
         "discovery requests sent over the first half of the round: 1 to 100, default 3; as many "
         "again over the third quarter when the answers to the first ones show loss"},
        {"-v, --verbose", kVerbose}},
       {{"a tracker answered", 0, ""},
        {"no tracker answered", 1, "said on standard error"},
        {"usage", 2, "the arguments are wrong, or no interface has that name or address"},
        {"port taken", 3, "another program holds UDP port 40975 for longer than 3 s"},
        {"interrupted", 130, "the trackers heard so far are printed"}},
       "[\n"
       "  {\"serial\": 70001, \"address\": \"192.168.0.168\", \"status\": 1, \"mac\": "
       "\"62:6b:a2:29:2b:57\"},\n"
       "  {\"serial\": 70002, \"address\": \"192.168.0.169\", \"status\": 1, \"mac\": null}\n"
       "]",
       false});
  commands.push_back(
      {"probe",
       {"[--no-raw] [--json] [--timeout S] ADDRESS"},
       "does ADDRESS answer an ICMP echo",
       {"Sends one ICMP echo request to ADDRESS, a host address in dotted decimal (not in 0.0.0.0/8, not "
        "255.255.255.255, not 224.0.0.0 or above), and waits up to S seconds for an answer from exactly that "
        "address. Prints answered with the round-trip time, or silent. When no request can be sent at all it "
        "says why. Probing needs a raw ICMP socket (root or CAP_NET_RAW on Linux, an administrator on "
        "Windows) "
        "or the system's unprivileged echo: on Linux an ICMP datagram socket, allowed when "
        "net.ipv4.ping_group_range holds the process's group; on Windows the ICMP echo service.",
        kInterrupted},
       {{"--no-raw", "do not use a raw ICMP socket even where one could be opened"},
        {"-j, --json", "print the result as a JSON object"},
        {"--timeout S", "how long to wait for the answer: 1 to 60 seconds, default 5"}},
       {{"answered", 0, "an echo reply came from ADDRESS; the round-trip time follows"},
        {"silent", 1, "no reply came in time"},
        {"usage", 2, "the arguments are wrong, or ADDRESS is no host address"},
        {"cannot-probe", 4,
         "no request can be sent: no way to send ICMP, no route, or the system refused it"},
        {"interrupted", 130, ""}},
       "{\"address\": \"192.168.0.1\", \"result\": \"answered\", \"rtt_ms\": 0.412}\n"
       "{\"address\": \"192.168.0.77\", \"result\": \"silent\"}\n"
       "{\"address\": \"10.9.1.5\", \"result\": \"cannot-probe\", \"reason\": \"cannot probe: this host has "
       "no "
       "route to 10.9.1.5\"}",
       false});
  commands.push_back(
      {"set-ip",
       {"[--dry-run] [--json] [--timeout S] [--at ADDRESS] [--no-check] [--probe-seconds S] [--off-link] "
        "SERIAL "
        "ADDRESS MASK GATEWAY",
        "[--dry-run] [--json] [--timeout S] [--at ADDRESS] [--no-check] [--probe-seconds S] [--off-link] "
        "SERIAL "
        "ADDRESS/PREFIX GATEWAY"},
       "give a tracker a static address, then look for it there",
       {"Gives the tracker SERIAL (decimal, as discover prints it) a static address. ADDRESS, MASK and "
        "GATEWAY "
        "are dotted decimal; the mask may be given as a prefix length instead (192.168.0.60/24). ADDRESS "
        "must "
        "be a host of its subnet (not its network or broadcast address, not in 0/8, 127/8 or 224 and up), "
        "MASK "
        "contiguous, GATEWAY a host of the subnet other than ADDRESS, or 0.0.0.0 for none. ADDRESS must not "
        "answer a probe, nor ARP on a network of this host, nor be held by another tracker. The command is "
        "then sent, the tracker is given 2 s to act and is looked for at ADDRESS for S seconds.",
        kInterrupted},
       {{"--timeout S", "how long to look for the tracker at ADDRESS: 1 to 600 seconds, default 20"},
        {"--at ADDRESS", "the tracker SERIAL that answers at ADDRESS, when the serial answers from several"},
        {"--no-check", "send without checking ADDRESS first (for a host that cannot probe)"},
        {"--off-link",
         "send even when ADDRESS and GATEWAY are both on no network of this host, which leaves the "
         "tracker out of this host's reach (refused without it)"},
        {"--probe-seconds S",
         "how long the probe of ADDRESS waits for an answer: 0.5 to 5 seconds, default 5; a "
         "shorter wait is quicker but takes a device that answers later (a busy or sleeping "
         "one) for a free address"},
        {"--dry-run",
         "check as the command does (the tracker, the new address), print the datagram that "
         "would be sent only when every check passes, and send nothing"},
        {"-j, --json", "print the result as a JSON object"},
        {"-v, --verbose", kVerbose}},
       {{"confirmed", 0,
         "after the command the tracker answers at its new address; set to its own address, it "
         "answers there after the setting went out again (the mask and gateway are sent, not seen)"},
        {"unconfirmed", 1, "the command went out; the tracker was not seen at ADDRESS within S seconds"},
        {"not-found", 1, "the tracker does not answer (at --at, when given); nothing sent"},
        {"in-use", 1, "ADDRESS answers a probe or ARP, or another tracker answers from it; nothing sent"},
        {"refused", 2,
         "typed text or a setting the rules refuse, or a serial that "
         "answers from several addresses; nothing sent"},
        {"network-error", 3,
         "the tracker port is taken for longer than 3 s, or the command could not be sent"},
        {"unchecked", 4, "the probe or ARP check of ADDRESS cannot run; nothing sent"},
        {"dry-run", 0, "--dry-run: every check passed; the datagram, nothing sent"},
        {"interrupted", 130, "stopped by a signal; says whether the command was sent"}},
       "{\"serial\": 70001, \"address\": \"192.168.0.60\", \"result\": \"confirmed\"}\n"
       "{\"serial\": 70001, \"address\": \"192.168.0.1\", \"result\": \"in-use\", \"reason\": \"...\"}\n"
       "{\"serial\": 70003, \"address\": \"192.168.0.60\", \"result\": \"refused\", \"reason\": \"...\", "
       "\"addresses\": [\"10.1.0.222\", \"192.168.0.220\"]}\n"
       "{\"result\": \"dry-run\", \"serial\": 70001, \"address\": \"192.168.1.50\", \"datagram\": "
       "\"80808080...81818181\"}\n"
       "{\"serial\": 70001, \"address\": \"192.168.0.60\", \"result\": \"interrupted\", \"reason\": \"...\", "
       "\"sent\": true, \"from\": \"192.168.0.168\"}",
       false});
  commands.push_back(
      {"set-dhcp",
       {"[--dry-run] [--json] [--timeout S] [--at ADDRESS] SERIAL"},
       "switch a tracker to DHCP, then look for it at a new address",
       {"Switches the tracker SERIAL (decimal, as discover prints it) to DHCP, gives it 2 s to act, then "
        "looks "
        "for it for S seconds. While it answers at its old address and nowhere new, the command goes out "
        "again "
        "(every 2 s or so, at most 3 times in all, while 5 s after it fit within S).",
        kInterrupted},
       {{"--timeout S", "how long to look for the tracker: 1 to 600 seconds, default 20"},
        {"--at ADDRESS", "the tracker SERIAL that answers at ADDRESS, when the serial answers from several"},
        {"--dry-run",
         "find the tracker as the command does, print the datagram that would be sent, and "
         "send nothing"},
        {"-j, --json", "print the result as a JSON object"},
        {"-v, --verbose", kVerbose}},
       {{"confirmed", 0, "after the command the tracker answers at a new address"},
        {"same-address", 0,
         "after its commands it answers, from 5 s after the last on, at its old address: the "
         "same lease, or no DHCP server answered it"},
        {"unconfirmed", 1, "the command went out; the tracker was not seen within S seconds"},
        {"not-found", 1, "the tracker does not answer; nothing sent"},
        {"refused", 2, "typed text, or a serial that answers from several addresses; nothing sent"},
        {"network-error", 3,
         "the tracker port is taken for longer than 3 s, or the command could not be sent"},
        {"dry-run", 0, "--dry-run: every check passed; the datagram, nothing sent"},
        {"interrupted", 130, "stopped by a signal; says whether the command was sent"}},
       "{\"serial\": 70001, \"address\": \"192.168.0.120\", \"result\": \"confirmed\"}\n"
       "{\"serial\": 70001, \"address\": \"192.168.0.120\", \"result\": \"same-address\", \"reason\": "
       "\"...\"}\n"
       "{\"result\": \"dry-run\", \"serial\": 70001, \"datagram\": \"80808080...81818181\"}",
       false});
  commands.push_back(
      {"watch",
       {"[--every S] [--json] [--requests N] [--gone-after K] [--forget-after S]"},
       "discover every S seconds until stopped",
       {"Discovers every S seconds until Ctrl-C or SIGTERM, holding the tracker port only while a round "
        "listens "
        "(at most 1 s, and at most half of S). When the port is taken as a round starts, it waits up to 3 s "
        "for "
        "it; a round that still finds it taken says so, and the next round comes after a random part of S "
        "(as "
        "after a round that waited past its time), so that two watches on one host take turns. On a terminal "
        "it "
        "draws a table of the trackers (serial, address, status, MAC, first and last seen), sorted by "
        "address, "
        "again after each round; a tracker that moved shows where it was, and one that is gone stays, with "
        "the "
        "time it went, until it answers again or is forgotten (--forget-after). The times there are of day, "
        "in the local zone, which the round's line names "
        "(\"times in UTC+01:00\"); a warning said again by a later round counts on its line (\"3 times since "
        "11:56:40: ...\") instead of adding one; a table taller than the terminal leaves out rows and says "
        "how many. "
        "Otherwise (with --json, or with -v while standard error is the terminal too) it writes one JSON "
        "object per line and change, with \"event\" appeared, moved (same "
        "serial, new address; \"from\" the old one), status (a new status word) or gone (no answer in K "
        "rounds "
        "in a row), and \"serial\", \"address\", \"status\", \"mac\" and \"time\" (UTC). A serial that "
        "answers at "
        "a new address while its old one is silent in the same round has moved, at once, whatever K is. Once "
        "a "
        "round, with or without a change to write, it sees whether the reader of its output is still there, "
        "so "
        "that watch | head -1 ends within a round of head."},
       {{"--every S", "the time between rounds: 1 to 3600 seconds, default 2"},
        {"--requests N",
         "discovery requests per round, over its first half: 1 to 100, default 3; as many again "
         "when the answers to the first ones show loss"},
        {"--gone-after K",
         "rounds in a row without an answer before a tracker is gone: 1 to 1000, default 3"},
        {"--forget-after S",
         "seconds after which a gone tracker is forgotten (its row dropped; an answer after "
         "that makes it appear again): 1 to 86400, default 600"},
        {"-j, --json", "JSON lines even on a terminal"},
        {"-v, --verbose", kVerbose}},
       {{"stopped", 0, "by Ctrl-C or SIGTERM"},
        {"output lost", 1, "standard output can no longer be written (the reader of a pipe has gone)"},
        {"usage", 2, ""}},
       "{\"event\": \"appeared\", \"serial\": 70010, \"address\": \"192.168.0.170\", \"status\": 1, \"mac\": "
       "\"7a:c4:c5:cd:65:e8\", \"time\": \"2024-05-06T11:42:23.638Z\"}\n"
       "{\"event\": \"moved\", \"serial\": 70010, \"address\": \"192.168.0.71\", \"from\": "
       "\"192.168.0.170\", "
       "\"status\": 1, \"mac\": \"7a:c4:c5:cd:65:e8\", \"time\": \"2024-05-06T11:42:35.638Z\"}",
       false});
  commands.push_back(
      {"apply",
       {"[--dry-run] [--json|--csv] [--report FILE [--force]] [--from-column COLUMN] [--skip-missing] "
        "[--off-link] "
        "[--parallel N] "
        "[--scratch ADDRESS] [--timeout S] [--probe-seconds S] PLAN.csv|-"},
       "set every tracker of a site plan in one run, checked first",
       {"Sets every tracker of a site plan in one run: a CSV file (RFC 4180), or standard input for -. Its "
        "header names the columns in any order: serial, address, mask, gateway; other columns are kept in "
        "the "
        "report. address is dotted decimal, or dhcp (then mask and gateway are empty); mask is dotted "
        "decimal "
        "or /N; an empty gateway or 0.0.0.0 means none. Blank lines and lines that begin with # are skipped. "
        "A "
        "plan is read as spreadsheets write it: fields separated by commas, semicolons or tabs (whichever "
        "splits the header into its columns), CRLF or LF line ends, UTF-8 with or without a byte-order mark, "
        "UTF-16 with one; any other plan is read as Windows-1252, which is said on standard error, and then "
        "its serial, address, mask and gateway fields must be ASCII. The report file keeps the plan's line "
        "ends "
        "and byte-order mark (in UTF-8). At most 10000 rows and 4194304 bytes.",
        "Every row is checked before anything is sent: its syntax and setting, that no serial and no address "
        "is planned twice, that each serial answers, from one address. Any error: each is listed with its "
        "line "
        "and column, nothing is sent, exit 2. A planned address held by this host, by a tracker not in the "
        "plan, or answering a ping or ARP makes its row in-use; one held by a tracker of the plan is taken "
        "once "
        "that tracker has moved off. Rings of moves (two trackers that swap) go through a free scratch "
        "address, "
        "searched in the subnet or given with --scratch; that tracker moves twice.",
        "Commands go out N at a time in one session, each confirmed by rediscovery within S seconds and sent "
        "again while the tracker still answers where it was. A tracker already at its planned address is "
        "already, and nothing is sent for it, when the report FILE of an earlier run has it confirmed there "
        "with the same mask and gateway; else its setting goes again and it is confirmed once it answers "
        "there, "
        "the reason saying that the mask and gateway were sent, not seen. A DHCP row is already when the "
        "report FILE of an earlier run "
        "says where it took its lease and it still answers there. Ctrl-C or SIGTERM: no new command; those "
        "sent are watched until confirmed or their timeout (at most 30 s); a second Ctrl-C ends that. The "
        "report is written with the rest not-attempted; running the plan again finishes the job. The run "
        "ends "
        "with a summary on standard error (\"45 confirmed, 5 already, 0 failed in 8.1 s\").",
        "The report FILE is checked before anything is sent: it may not be the plan itself, nor a file that "
        "holds something else than an earlier report of netrova apply (unless --force), and a file must be "
        "able to be made beside it.",
        "The report has a row per row of the plan: line, serial, from (where it answered), to (where it "
        "goes; "
        "DHCP: where it went), result, sends, reason, mask and gateway (a static row's), then the plan's "
        "other columns (one named like a column "
        "of the report is prefixed plan_); SITE PLANS in netrova(1) shows an example plan and its report."},
       {{"--dry-run", "check, print the order of the commands with their datagrams, send nothing"},
        {"-j, --json", "the report as one JSON object"},
        {"--csv", "the report as CSV"},
        {"--report FILE", "also write the report (CSV, or JSON with --json) to FILE, whole or not at all"},
        {"--force", "let --report replace a file that is no earlier report (never the plan)"},
        {"--skip-missing",
         "a tracker that does not answer is its row's not-found (exit 1) instead of a plan "
         "error, and the other rows go ahead"},
        {"--off-link",
         "let rows go whose address and gateway are both on no network of this host (without it "
         "each is a plan error: the tracker would be out of this host's reach)"},
        {"--from-column COLUMN",
         "take the planned addresses from COLUMN instead of address, leaving out the rows "
         "where it is empty (discover --plan makes a template with new_address)"},
        {"--parallel N", "commands in flight at once: 1 to 1024, default 256"},
        {"--scratch ADDRESS", "the free address that rings of moves go through"},
        {"--timeout S", "seconds to look for each tracker after its command: 1 to 600, default 20"},
        {"--probe-seconds S",
         "how long each planned address's probe waits: 0.5 to 5 seconds, default 5 (see "
         "set-ip)"},
        {"-v, --verbose", kVerbose}},
       {{"confirmed, already, same-address", 0, "every row"},
        {"unconfirmed, not-found, in-use", 1, "the worst row"},
        {"refused", 2, "the worst row; also a plan with errors, and usage"},
        {"failed", 3, "the worst row: a command could not be sent, or a check could not run"},
        {"not-attempted", 130, "the run was interrupted before the row's turn"}},
       "{\"schema\": 1, \"rows\": [\n"
       "  {\"line\": 3, \"serial\": 70001, \"from\": \"192.168.0.30\", \"to\": \"192.168.0.60\", "
       "\"result\": \"confirmed\", \"sends\": 1, \"scratch\": false, \"columns\": {\"room\": \"hall\"}}\n"
       "]}",
       false});
  commands.push_back(
      {"serve",
       {"[--listen ADDRESS:PORT] [--token TOKEN] [--every S] [--open]"},
       "the site on a local web page: live table, plan, apply, report",
       {"Serves a web page of the site until Ctrl-C or SIGTERM: the trackers as watch sees them, pushed to "
        "the "
        "page as they change; a plan read and judged as apply reads and judges it, sending nothing; apply "
        "with "
        "each row's end, a Cancel that sends no new command and watches the sent ones, and the report as CSV "
        "and JSON in the form of apply --report; probe, set-ip and set-dhcp of one tracker. It listens on "
        "127.0.0.1 only unless told otherwise, and prints the page's address with its token (every request "
        "of "
        "the page carries it; every changing request must come from the page's own origin). A stop while a "
        "plan "
        "is applied ends it as apply ends on Ctrl-C (a second stop ends the watch of the sent commands too), "
        "then the port is given back."},
       {{"--listen ADDRESS:PORT",
         "where to listen: default 127.0.0.1:8460; port 0 takes a free one. Another "
         "address than loopback gets a generated token when none is given; 0.0.0.0 "
         "(every address) needs --token"},
        {"--token TOKEN", "the page's token: 16 to 128 letters, digits, '-' or '_'; default a random one"},
        {"--every S", "the time between the table's rounds: 1 to 3600 seconds, default 2"},
        {"--open", "start the system's browser on the page"}},
       {{"stopped", 0, "by Ctrl-C or SIGTERM"},
        {"stopped during apply", 130, "a plan in flight was stopped; its rows not sent are not-attempted"},
        {"usage", 2, "also: 0.0.0.0 without --token"},
        {"cannot listen", 3, "the address or port cannot be had"}},
       nullptr,
       false});
  commands.push_back(
      {"dialog",
       {"[--json]"},
       "show the \"Tracker Connection\" dialog (Windows build only)",
       {"Shows the \"Tracker Connection\" dialog, as a host of the library does, and prints the tracker "
        "connected (serial, address, status), typed ADDRESS for an address typed in \"Tracker IP\" (serial "
        "0: "
        "nothing checked it), no tracker when it ended with none taken or typed (Enter before any "
        "discovery), "
        "or cancelled. The dialog is in the Windows build only."},
       {{"-j, --json", "print the result as a JSON object"}},
       {{"connected or typed", 0, ""},
        {"no tracker", 1, "none taken or typed"},
        {"cancelled", 1, ""},
        {"usage", 2, "also: not the Windows build"}},
       "{\"serial\": 70001, \"address\": \"192.168.0.168\", \"status\": 3, \"result\": \"connected\"}\n"
       "{\"serial\": 0, \"address\": \"192.168.0.99\", \"status\": 0, \"result\": \"typed\"}\n"
       "{\"result\": \"no-tracker\"}\n"
       "{\"result\": \"cancelled\"}",
       true});
  return commands;
}

// `text` broken into lines of at most kWidth columns: the first goes on
// from `column` (what the caller has written of that line already), the
// others start after `indent` blanks.
std::string Fill(const std::string& text, size_t column, size_t indent) {
  std::string out;
  // True while the current line has no word yet. It starts true even when column is not 0, so the
  // first word follows the caller's indent or tag directly, with neither a blank nor a break
  // before it.
  bool lineEmpty = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    // The last word has no blank after it and ends with the text. at then becomes one more than
    // the size, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Two blanks in a row give an empty word, which is dropped, so a run of blanks comes out as
    // one. A \n in the text gets no such treatment: it would pass through inside a word, and
    // column would be wrong from there on.
    if (word.empty()) continue;
    // The 1 is the blank before the word. At column 70 a word of 8 letters ends at 79 and stays,
    // while one of 9 would reach 80 and moves down. A line without words takes its word whatever
    // the length, so one wider than the line stays whole and sticks out; a break before it would
    // gain nothing.
    if (!lineEmpty && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    // The blank is written only once the word is known to stay on this line, so a broken line does
    // not end with one.
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  // The newline comes even for an empty text, so callers can join pieces without adding their own.
  return out + "\n";
}

// `text` after `firstIndent` blanks, further lines after `indent`.
std::string Wrapped(const std::string& text, size_t firstIndent, size_t indent) {
  // firstIndent is passed on as the column too, since the blanks written here use up part of the
  // width. With different indents the paragraph hangs: 2 and 4, as in ExitLines, set the further
  // lines two columns deeper than the first.
  return std::string(firstIndent, ' ') + Fill(text, firstIndent, indent);
}

// A tag and its text, the text beside the tag when it fits.
std::string Tagged(const char* tag, const std::string& text, size_t indent, size_t textColumn) {
  std::string out = std::string(indent, ' ') + tag;
  // Tag and text need at least two blanks between them. In a command's help, with indent 2 and
  // text column 28, "--interface NAME|ADDRESS" has 24 characters and ends at 26, so it just fits.
  // One character more would put the text on the next line, at the same column.
  if (out.size() + 2 > textColumn) return out + "\n" + Wrapped(text, textColumn, textColumn);
  // The test above guarantees that the column is larger than what is written; otherwise this
  // unsigned subtraction would wrap round to a huge count.
  out.append(textColumn - out.size(), ' ');
  return out + Fill(text, textColumn, textColumn);
}

// Returned unwrapped because its callers differ: OverviewHelpText wraps the line, CommandHelpText
// keeps it whole.
std::string Synopsis(const CommandHelp& help, const char* form) {
  return std::string("netrova ") + help.name + " " + form;
}

std::string ExitLines(const std::vector<ResultHelp>& results) {
  std::string out;
  for (const ResultHelp& r : results) {
    std::string text = std::string(r.word) + " (exit " + std::to_string(r.exit) + ")";
    // Without a meaning the colon is left out, so the last result of probe prints as "interrupted
    // (exit 130)". An entry with nothing to add gives an empty string, not a null pointer, since
    // the first character is read here.
    if (r.meaning[0] != '\0') text += ": " + std::string(r.meaning);
    out += Wrapped(text, 2, 4);
  }
  return out;
}

} // namespace

const std::vector<CommandHelp>& CommandHelps() {
  // Built at the first call, once even if several threads arrive together, and kept to the end of
  // the program. Nothing changes the list afterwards, so references and pointers into it stay
  // valid, which FindCommandHelp relies on.
  static const std::vector<CommandHelp> commands = MakeCommands();
  return commands;
}

const CommandHelp* FindCommandHelp(const std::string& name) {
  // The loop goes by reference, so the address returned is that of the entry in the static list
  // and not of a copy that ends with the loop. Names match whole and by case: "disc" and
  // "Discover" find nothing.
  for (const CommandHelp& help : CommandHelps())
    if (name == help.name) return &help;
  // Callers have to test for this. "help" and "version" end here as well: they are words of
  // GeneralOptions and have no entry in the list.
  return nullptr;
}

const std::vector<OptionHelp>& GeneralOptions() {
  static const std::vector<OptionHelp> options = {
      {"-h, --help, help [COMMAND]",
       "this text, or the help of COMMAND (each command also takes -h and --help)"},
      {"-V, --version, version", "the version of netrova and of its library"}};
  return options;
}

const std::vector<const char*>& GeneralParagraphs() {
  static const std::vector<const char*> paragraphs = {
      "Serials are decimal (070001 is 70001; 0x10 is refused). Addresses are dotted decimal, four parts of 0 "
      "to "
      "255; leading zeros are decimal, and short, octal or hexadecimal forms are refused.",
      "Every option may be given as --option VALUE or --option=VALUE; -- ends the options; -j stands for "
      "--json, "
      "-v for --verbose. Results go to standard output, the same in text and in JSON; progress goes to "
      "standard "
      "error only when it is a terminal. A write error on standard output ends a command with exit 1.",
      "-v (--verbose), on the commands that send (discover, set-ip, set-dhcp, watch, apply), writes a line "
      "on "
      "standard error for each datagram sent or received on UDP port 40975, and leaves standard output as it "
      "is: the seconds since the command began; > and where it went (a broadcast: via the address of the "
      "interface it left by), or < and where it came from; its length; \"not sent\" with the system's words, "
      "or \"dropped\" and why (from this host, too short, bad checksum, ...); and its bytes in hex. For "
      "example: +0.002 > 255.255.255.255:40975 via 192.168.0.20, 16 bytes: 808080809af085505f02000081818181. "
      "Bytes in hex are plain lower-case pairs in every output; only when standard error is a terminal does "
      "-v "
      "group them four to a word (80808080 9af08550 ...)."};
  return paragraphs;
}

const std::vector<ManualSection>& ManualSections() {
  static const std::vector<ManualSection> sections = {
      {"EXIT STATUS",
       {"Every command keeps these codes; each command's section says which of its results gives which."},
       {{"0",
         "discover: a tracker answered; probe: answered; set-ip, set-dhcp: confirmed, same-address or a dry "
         "run; watch: stopped by Ctrl-C or SIGTERM; dialog: connected or typed"},
        {"1",
         "discover: none answered; probe: silent; set-ip, set-dhcp, apply: unconfirmed, not-found, in-use; "
         "watch: "
         "standard output can no longer be written; dialog: cancelled; any command: a write error on "
         "standard output"},
        {"2",
         "usage errors; set-ip, set-dhcp: refused; probe: no host address; apply: a plan with errors, or a "
         "refused row"},
        {"3", "discover: port 40975 taken; set-ip, set-dhcp: network-error; apply: a failed row"},
        {"4", "probe: no request can be sent; set-ip: unchecked"},
        {"130",
         "discover, probe, set-ip, set-dhcp: interrupted by SIGINT or SIGTERM; apply: a row not "
         "attempted"}},
       nullptr},
      {"SITE PLANS",
       {"A plan for netrova apply, and the report of its run (CSV; --json gives the same rows under "
        "\"rows\", with \"schema\": 1):"},
       {},
       "serial,address,mask,gateway,room\n"
       "# the north hall\n"
       "70001,192.168.0.60,255.255.255.0,192.168.0.1,hall\n"
       "70002,192.168.0.61,/24,,\"store, east\"\n"
       "70003,dhcp,,,office\n"
       "# these two swap addresses\n"
       "70004,192.168.0.71,255.255.255.0,192.168.0.1,gate\n"
       "70005,192.168.0.70,255.255.255.0,192.168.0.1,gate\n"
       "\n"
       "line,serial,from,to,result,sends,reason,room\n"
       "3,70001,192.168.0.30,192.168.0.60,confirmed,1,,hall\n"
       "4,70002,192.168.0.61,192.168.0.61,already,0,tracker 70002 answers at 192.168.0.61 already,\"store, "
       "east\"\n"
       "5,70003,192.168.0.32,192.168.0.131,confirmed,1,,office\n"
       "7,70004,192.168.0.70,192.168.0.71,confirmed,2,\"moved twice, through a scratch address\",gate\n"
       "8,70005,192.168.0.71,192.168.0.70,confirmed,1,,gate"},
      {"ENVIRONMENT",
       {"netrova reads no environment variable of its own. Under Wine, WINEPREFIX names the prefix its "
        "Windows build runs in, and SIGINT becomes the console's Ctrl-C, while SIGTERM ends a Wine process "
        "before any program of it can act: stop it there with SIGINT."},
       {},
       nullptr},
      {"FILES",
       {},
       {{"/proc/net/arp", "this host's neighbour table, for the hardware addresses (Linux)"},
        {"/proc/sys/net/ipv4/ping_group_range", "the groups allowed an unprivileged ICMP echo (Linux)"},
        {"/usr/libexec/kestor-netrova/tracker-sim", "a simulated tracker, for test networks"},
        {"/usr/share/doc/kestor-netrova/README.md", "where to start, with links to the guides beside it"},
        {"/usr/share/doc/kestor-netrova/docs/field-guide.md",
         "every command with its results, exit codes and JSON shapes, and a worked site"}},
       nullptr},
      {"EXAMPLES",
       {"Every command sends, so try them only on a test network, such as a sandbox LAN of simulated "
        "trackers "
        "made by the project's scripts/sandbox-lan, as root from the source tree:"},
       {},
       "scripts/sandbox-lan run --dhcp --sim-binary build/linux/bin/tracker-sim \\\n"
       "  --tracker \"--address 192.168.0.168/24 --serial 70001 --fallback 192.168.0.250/24\" \\\n"
       "  --tracker \"--address 192.168.0.211/24 --serial 70002\" \\\n"
       "  -- sh -c 'n=build/linux/bin/netrova\n"
       "    $n discover\n"
       "    $n probe 192.168.0.1\n"
       "    $n set-ip 70001 192.168.0.60/24 192.168.0.1\n"
       "    $n set-dhcp --json 70002\n"
       "    $n discover --csv'"},
      {"SEE ALSO", {"ip(8), ping(8), arp(8)"}, {}, nullptr}};
  return sections;
}

std::string OverviewHelpText() {
  std::string out =
      "usage: netrova COMMAND [OPTIONS] [ARGUMENTS]\n"
      "Finds trackers on the local IPv4 network and sets their network address.\n"
      "\n"
      "Commands:\n";
  for (const CommandHelp& help : CommandHelps()) {
    // A command with two forms, such as set-ip, gets both before its one summary. Long forms go on
    // at column 6, where the summary starts too; a break may fall inside brackets, for instance
    // between --seconds and S.
    for (const char* form : help.synopses) out += Wrapped(Synopsis(help, form), 2, 6);
    out += Wrapped(help.summary, 6, 6);
  }
  out += "\nOptions:\n";
  for (const OptionHelp& option : GeneralOptions()) out += Tagged(option.flags, option.text, 2, 30);
  out += "\n";
  for (const char* paragraph : GeneralParagraphs()) out += Wrapped(paragraph, 0, 0);
  out += "\nExit status:\n";
  // 7 is the smallest column that works: "130" after two blanks ends at 5, and Tagged wants two
  // more. Taking the items from the manual section keeps both texts the same.
  for (const OptionHelp& item : ManualSections()[0].items) out += Tagged(item.flags, item.text, 2, 7);
  out += "\nsee 'netrova COMMAND --help' or man netrova for each command\n";
  return out;
}

std::string CommandHelpText(const CommandHelp& help) {
  std::string out;
  for (size_t i = 0; i < help.synopses.size(); ++i)
    out += std::string(i == 0 ? "usage: " : "       ") + Synopsis(help, help.synopses[i]) +
           "\n"; // whole, for grep
  for (const char* paragraph : help.paragraphs) out += Wrapped(paragraph, 2, 2);
  if (!help.options.empty()) {
    out += "Options:\n";
    for (const OptionHelp& option : help.options) out += Tagged(option.flags, option.text, 2, 28);
  }
  out += "Results:\n" + ExitLines(help.results);
  if (help.json != nullptr) {
    out += "JSON:\n";
    std::string json = help.json;
    size_t at = 0;
    while (at <= json.size()) {
      size_t end = json.find('\n', at);
      if (end == std::string::npos) end = json.size();
      out += "  " + json.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  return out;
}

} // namespace netrova
