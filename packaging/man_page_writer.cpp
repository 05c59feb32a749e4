// Writes netrova.1 from netrova's own help table, the one `--help` prints,
// so that the manual page and the help cannot drift apart.
//   man_page_writer VERSION DATE > netrova.1
#include <cstdio>
#include <string>

#include "tools/netrova/help_text.h"

namespace {

using netrova::CommandHelp;
using netrova::ManualSection;
using netrova::OptionHelp;

// Text as roff reads it: backslashes and minus signs escaped, and a line
// that would begin with a control character kept as text.
std::string Roff(const std::string& text) {
  // Works character by character, so the backslashes it adds are never escaped again: `a-b`
  // becomes `a\-b`, and a lone `\` becomes `\e`.
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // Must follow the loop, which would turn this backslash into `\e`. `\&` prints nothing but moves
  // the dot off the line start: `.nf` becomes `\&.nf`. Only the first character of the text is
  // tested, so Example passes its lines singly.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Preformatted lines, indented, each kept as it is.
void Example(const std::string& text) {
  std::printf(".PP\n.RS 4\n.nf\n");
  size_t at = 0;
  // `<=` admits the piece after the last newline even when it is empty: for "a\nb" (size 3) `at`
  // goes 0, 2, 4 and two lines come out; an empty text gives one empty line.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::printf("%s\n", Roff(text.substr(at, end - at)).c_str());
    at = end + 1;
  }
  std::printf(".fi\n.RE\n");
}

// `.TP` takes the next line as the tag and what follows as its indented body, so the order and the
// line break between them matter.
void Tagged(const std::string& tag, const std::string& text) {
  std::printf(".TP\n.B %s\n%s\n", Roff(tag).c_str(), Roff(text).c_str());
}

// The font changes `\fB` and `\fR` stay in the format string, since Roff would turn them into
// visible text.
void Synopsis(const CommandHelp& help, const char* form) {
  // One entry per form, never split: the whole form on one line.
  std::printf(".PP\n\\fBnetrova %s\\fR %s\n", Roff(help.name).c_str(), Roff(form).c_str());
}

void Command(const CommandHelp& help) {
  std::printf(".SS %s\n", Roff(help.name).c_str());
  for (const char* form : help.synopses) Synopsis(help, form);
  for (const char* paragraph : help.paragraphs) std::printf(".PP\n%s\n", Roff(paragraph).c_str());
  if (!help.options.empty()) {
    std::printf(".PP\nOptions:\n");
    for (const OptionHelp& option : help.options) Tagged(option.flags, option.text);
  }
  std::printf(".PP\nResults:\n");
  // Word `ok` with exit 0 gives the tag `ok (exit 0)`. A meaning may be empty but not null, as its
  // first character is read.
  for (const netrova::ResultHelp& result : help.results)
    Tagged(std::string(result.word) + " (exit " + std::to_string(result.exit) + ")",
           result.meaning[0] != '\0' ? result.meaning : " ");
  if (help.json != nullptr) {
    std::printf(".PP\nJSON:\n");
    Example(help.json);
  }
}

void Section(const ManualSection& section) {
  std::printf(".SH %s\n", Roff(section.title).c_str());
  for (const char* paragraph : section.paragraphs) std::printf(".PP\n%s\n", Roff(paragraph).c_str());
  for (const OptionHelp& item : section.items) Tagged(item.flags, item.text);
  if (section.example != nullptr) Example(section.example);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: man_page_writer VERSION DATE\n");
    return 2;
  }
  std::printf(".TH NETROVA 1 \"%s\" \"netrova %s\" \"User Commands\"\n", argv[2], argv[1]);
  std::printf(".SH NAME\nnetrova \\- find trackers on the local network and set their address\n");
  std::printf(".SH SYNOPSIS\n");
  for (const CommandHelp& help : netrova::CommandHelps())
    for (const char* form : help.synopses) Synopsis(help, form);
  std::printf(".PP\n\\fBnetrova help\\fR [\\fICOMMAND\\fR]\n.PP\n\\fBnetrova version\\fR\n");
  std::printf(
      ".SH DESCRIPTION\n.PP\n%s\n",
      Roff("netrova finds trackers (network devices named by a 32-bit serial number) on the local IPv4 "
           "network and sets their network address. It changes devices, so it reads strictly and says "
           "what it saw.")
          .c_str());
  for (const char* paragraph : netrova::GeneralParagraphs())
    std::printf(".PP\n%s\n", Roff(paragraph).c_str());
  std::printf(".SH OPTIONS\n");
  for (const OptionHelp& option : netrova::GeneralOptions()) Tagged(option.flags, option.text);
  std::printf(".SH COMMANDS\n");
  for (const CommandHelp& help : netrova::CommandHelps()) Command(help);
  for (const ManualSection& section : netrova::ManualSections()) Section(section);
  return std::ferror(stdout) ? 1 : 0;
}
