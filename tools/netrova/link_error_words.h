// What the command line says when the socket engine fails: the system's own
// message (the words the dialogs show), then, for whoever has to find the
// cause, the step that failed and its Winsock code in words.
#pragma once

#include <string>

#include "link/link_result.h"

namespace netrova {

// "Qev: Unknown error. (sending: Winsock error 10051, the network is
// unreachable)"; empty for the steps that are silent.
std::string LinkErrorLine(const LinkError& error);

// "Winsock error 10013, access denied"; the number alone for codes without
// words here.
std::string WinsockErrorText(int code);

} // namespace netrova
