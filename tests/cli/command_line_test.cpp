// The one option reader of every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/netrova/command_line.h"

namespace netrova {
namespace {

// Runs argument lists through CommandLine::Read and checks what can be asked of it afterwards:
// values, flags, positional arguments and the error text. These specs serve both tests; each gives
// the long name, the short letter or 0, and the name of the value, where nullptr marks a flag that
// takes none. Read has to come first, since the other calls report on what it read.
const std::vector<OptionSpec> kSpecs = {
    {"--seconds", 0, "S"}, {"--json", 'j', nullptr}, {"--csv", 0, nullptr}, {"--verbose", 'v', nullptr}};

TEST(CommandLine, ReadsEveryFormOfAnOption) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool read;
    const char* seconds; // nullptr: not given
    bool json;
    std::vector<std::string> positional;
    std::string error;
  } cases[] = {
      {"a value after a blank", {"--seconds", "3"}, true, "3", false, {}, ""},
      {"a value after =", {"--seconds=3"}, true, "3", false, {}, ""},
      {"an empty value after =", {"--seconds="}, true, "", false, {}, ""},
      {"the last value counts", {"--seconds=1", "--seconds", "2"}, true, "2", false, {}, ""},
      {"-j stands for --json", {"-j", "70001"}, true, nullptr, true, {"70001"}, ""},
      {"short flags together", {"-vj"}, true, nullptr, true, {}, ""},
      {"-- ends the options", {"--", "--json", "-j"}, true, nullptr, false, {"--json", "-j"}, ""},
      {"a lone - is an argument", {"-"}, true, nullptr, false, {"-"}, ""},
      {"an unknown option is named",
       {"--bogus", "1.2.3.4"},
       false,
       nullptr,
       false,
       {"1.2.3.4"},
       "unknown option \"--bogus\""},
      {"an unknown option with a value is named without it",
       {"--bogus=7"},
       false,
       nullptr,
       false,
       {},
       "unknown option \"--bogus\""},
      {"an unknown short flag", {"-x"}, false, nullptr, false, {}, "unknown option \"-x\""},
      {"typed control characters are echoed escaped",
       {"--a\nb"},
       false,
       nullptr,
       false,
       {},
       "unknown option \"--a\\nb\""},
      {"a value missing at the end", {"--seconds"}, false, nullptr, false, {}, "--seconds needs a value"},
      {"a flag given a value", {"--json=yes"}, false, nullptr, true, {}, "--json takes no value"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) argv.push_back(arg.data());
    CommandLine line;
    EXPECT_EQ(line.Read(kSpecs, int(argv.size()), argv.data()), c.read) << c.what;
    EXPECT_EQ(line.Error(), c.error) << c.what;
    if (c.read) {
      const char* seconds = line.Value("--seconds");
      EXPECT_EQ(seconds == nullptr, c.seconds == nullptr) << c.what;
      if (seconds != nullptr && c.seconds != nullptr) {
        EXPECT_STREQ(seconds, c.seconds) << c.what;
      }
      EXPECT_EQ(line.Has("--json"), c.json) << c.what;
      EXPECT_EQ(std::vector<std::string>(line.Positional().begin(), line.Positional().end()), c.positional)
          << c.what;
    }
  }
}

TEST(CommandLine, HelpWinsOverWhatIsWrong) {
  // The unknown option comes first and would fail the read by itself; the -h after it must still
  // be reached. It is not in kSpecs, so the reader knows it without a spec.
  std::string args[] = {"--bogus", "-h"};
  char* argv[] = {args[0].data(), args[1].data()};
  CommandLine line;
  EXPECT_TRUE(line.Read(kSpecs, 2, argv));
  EXPECT_TRUE(line.Help());
}

} // namespace
} // namespace netrova
