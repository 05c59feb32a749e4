// Writes netrova's bash completion from its own help table, the one
// `--help` prints and the manual page is made from, so that the commands and
// options a shell offers are the ones netrova takes.
//   completion_writer > netrova
#include <cstdio>
#include <string>
#include <vector>

#include "tools/netrova/help_text.h"

namespace {

// "-j, --json" -> "-j --json"; "--seconds S" -> "--seconds".
std::string OptionWords(const char* flags) {
  std::string words, text = flags;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(", ", at);
    if (end == std::string::npos) end = text.size();
    const std::string form = text.substr(at, end - at);
    const std::string word = form.substr(0, form.find(' '));
    if (!word.empty() && word[0] == '-') words += (words.empty() ? "" : " ") + word;
    at = end + 2;
  }
  return words;
}

std::string Words(const std::vector<netrova::OptionHelp>& options) {
  std::string words;
  for (const netrova::OptionHelp& option : options) {
    const std::string more = OptionWords(option.flags);
    if (!more.empty()) words += (words.empty() ? "" : " ") + more;
  }
  return words;
}

} // namespace

int main() {
  std::string commands;
  for (const netrova::CommandHelp& help : netrova::CommandHelps()) commands += std::string(help.name) + " ";
  commands += "help version";
  std::printf("# bash completion for netrova, made from its help table. -*- shell-script -*-\n");
  std::printf("_netrova() {\n");
  std::printf("  local cur=\"${COMP_WORDS[COMP_CWORD]}\" command=\"\" i\n");
  std::printf("  for ((i = 1; i < COMP_CWORD; i++)); do\n");
  std::printf("    case \"${COMP_WORDS[i]}\" in -*) ;; *) command=\"${COMP_WORDS[i]}\"; break ;; esac\n");
  std::printf("  done\n");
  std::printf("  local words\n");
  std::printf("  case \"$command\" in\n");
  std::printf("  \"\") words=\"%s %s\" ;;\n", commands.c_str(), Words(netrova::GeneralOptions()).c_str());
  std::printf("  help) words=\"%s\" ;;\n", commands.c_str());
  for (const netrova::CommandHelp& help : netrova::CommandHelps())
    std::printf("  %s) words=\"%s\" ;;\n", help.name, (Words(help.options) + " --help").c_str());
  std::printf("  *) words=\"\" ;;\n");
  std::printf("  esac\n");
  // A command's arguments other than options (a plan, an address) are the
  // shell's own completion: files, through -o default.
  std::printf("  if [[ -z \"$command\" || \"$command\" == help || \"$cur\" == -* ]]; then\n");
  std::printf("    mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n");
  std::printf("  fi\n");
  std::printf("}\n");
  std::printf("complete -o default -F _netrova netrova\n");
  return std::ferror(stdout) ? 1 : 0;
}
