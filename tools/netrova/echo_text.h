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
// A file's name escaped the same way but never cut: a message about a file
// names the file itself.
std::string PathText(const std::string& path);
// The escaping of EchoText, cut after `most` characters.
std::string EchoTextCut(const std::string& text, size_t most);

} // namespace netrova
