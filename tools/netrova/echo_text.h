// Typed text said back to a person in one line: control characters are
// shown escaped, and long text is cut, so that an echo can neither break a
// message into lines nor bury it.
#pragma once

#include <cstddef>
#include <string>

namespace netrova {

constexpr size_t kEchoMaxCharacters = 40;

// `text` with every byte below 0x20 and 0x7F written as \n, \r, \t or \xNN
// and a backslash as \\; longer than kEchoMaxCharacters characters (an
// escape or a UTF-8 sequence counts as one), it is cut there and ends
// with "…".
std::string EchoText(const std::string& text);
// A file's name with its control characters escaped as EchoText does, but
// never cut and with its backslashes as they are: a message about a file
// names the file itself.
std::string PathText(const std::string& path);

} // namespace netrova
