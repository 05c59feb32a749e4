// The one reader of every command's options: long options with their value
// after a blank or an "=" (`--seconds 3`, `--seconds=3`), short flags (`-j`,
// `-v`, together as `-jv`), `--` to end the options, -h and --help
// everywhere. A usage error is one line and a pointer to the command's help.
#pragma once

#include <string>
#include <vector>

namespace netrova {

struct OptionSpec {
  const char* name;      // "--seconds"
  char shortName;        // 'j' for -j, or 0
  const char* valueName; // "S" when the option takes a value, nullptr for a flag
};

class CommandLine {
 public:
  // Reads `argv` (the arguments after the command's name) against `specs`;
  // false with Error() set when they are wrong. Help() wins over errors that
  // come after it, so that `netrova set-ip --help --bogus` still helps.
  bool Read(const std::vector<OptionSpec>& specs, int argc, char** argv);

  bool Help() const { return help_; }
  bool Has(const char* name) const;
  // The value last given for `name`, or nullptr. It points into argv, so
  // it lives as long as the process's arguments, not just this reader.
  const char* Value(const char* name) const;
  const std::vector<const char*>& Positional() const { return positional_; }
  const std::string& Error() const { return error_; }

 private:
  struct Given {
    std::string name;
    const char* value; // within argv; nullptr for a flag
  };
  bool Fail(const std::string& what);

  bool help_ = false;
  std::vector<Given> given_;
  std::vector<const char*> positional_;
  std::string error_;
};

// Prints "netrova COMMAND: WHAT" and "see 'netrova COMMAND --help'" on
// standard error and returns the usage exit code.
int UsageError(const char* command, const std::string& what);

} // namespace netrova
