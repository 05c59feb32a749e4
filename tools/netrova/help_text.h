// netrova's own words about itself: each command's synopsis, options, result
// words and JSON shapes, and the sections of the manual page. `--help` and
// `netrova help` print them; packaging/man_page_writer makes the manual page
// from the same table, so that the two cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace netrova {

struct OptionHelp {
  const char* flags; // "-j, --json", "--seconds S"
  const char* text;
};

struct ResultHelp {
  const char* word; // "confirmed", or a condition such as "a tracker answered"
  int exit;
  const char* meaning; // may be empty
};

struct CommandHelp {
  const char* name;                  // "set-ip"
  std::vector<const char*> synopses; // what follows "netrova NAME", one form each
  const char* summary;               // one line for the overview
  std::vector<const char*> paragraphs;
  std::vector<OptionHelp> options;
  std::vector<ResultHelp> results;
  const char* json; // the JSON shapes, lines as printed; nullptr for none
  bool windowsOnly;
};

// A section of the manual page beyond the commands.
struct ManualSection {
  const char* title; // "EXIT STATUS"
  std::vector<const char*> paragraphs;
  std::vector<OptionHelp> items; // tagged paragraphs: tag, text
  const char* example;           // preformatted lines, nullptr for none
};

// Every command, in the order the overview lists them.
const std::vector<CommandHelp>& CommandHelps();
const CommandHelp* FindCommandHelp(const std::string& name);

// What `netrova --help` prints: the usage, each command's synopsis and
// summary, the general options and the exit codes.
std::string OverviewHelpText();
// What `netrova COMMAND --help` prints.
std::string CommandHelpText(const CommandHelp& help);

// The general options of `netrova` itself (-h, -V) and the notes that hold
// for every command.
const std::vector<OptionHelp>& GeneralOptions();
const std::vector<const char*>& GeneralParagraphs();
// EXIT STATUS, ENVIRONMENT, FILES, EXAMPLES, SEE ALSO.
const std::vector<ManualSection>& ManualSections();

} // namespace netrova
