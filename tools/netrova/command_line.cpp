#include "tools/netrova/command_line.h"

#include <cstdio>
#include <cstring>

#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"

namespace netrova {

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (const OptionSpec& known : specs)
    if (name == known.name) return &known;
  return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& specs, char name) {
  for (const OptionSpec& known : specs)
    if (known.shortName != 0 && known.shortName == name) return &known;
  return nullptr;
}

std::string Quoted(const std::string& typed) { return "\"" + EchoText(typed) + "\""; }

} // namespace

bool CommandLine::Fail(const std::string& what) {
  // Later errors leave the first message in place, so the user is told of the leftmost mistake.
  if (error_.empty()) error_ = what;
  return false;
}

bool CommandLine::Read(const std::vector<OptionSpec>& specs, int argc, char** argv) {
  bool ok = true;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    if (arg[1] != '-') {
      // Short flags, one or several in a word.
      for (size_t at = 1; at < arg.size(); ++at) {
        if (arg[at] == 'h') {
          help_ = true;
          continue;
        }
        const OptionSpec* known = FindShort(specs, arg[at]);
        if (known == nullptr) {
          ok = Fail("unknown option " + Quoted(std::string("-") + arg[at]));
          break;
        }
        if (known->valueName != nullptr) {
          ok = Fail(std::string("-") + arg[at] + " stands for an option that needs a value: use " +
                    known->name);
          break;
        }
        given_.push_back({known->name, nullptr});
      }
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSpec* known = FindLong(specs, name);
    if (known == nullptr) {
      ok = Fail("unknown option " + Quoted(name));
      continue;
    }
    if (known->valueName == nullptr) {
      if (equals != std::string::npos) ok = Fail(name + " takes no value");
      given_.push_back({name, nullptr});
      continue;
    }
    if (equals != std::string::npos) {
      given_.push_back({name, argv[i] + equals + 1});
    } else if (i + 1 < argc) {
      given_.push_back({name, argv[++i]});
    } else {
      ok = Fail(name + " needs a value");
    }
  }
  return ok || help_;
}

bool CommandLine::Has(const char* name) const {
  for (const Given& each : given_)
    if (each.name == name) return true;
  return false;
}

// nullptr also comes back for a flag that was given; Has tells the two apart.
const char* CommandLine::Value(const char* name) const {
  const char* value = nullptr;
  for (const Given& each : given_)
    if (each.name == name) value = each.value;
  return value;
}

int UsageError(const char* command, const std::string& what) {
  std::fprintf(stderr, "netrova %s: %s\nsee 'netrova %s --help'\n", command, what.c_str(), command);
  return kExitUsage;
}

} // namespace netrova
