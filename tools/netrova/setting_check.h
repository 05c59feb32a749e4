// The command line's judgement of a static setting, in words: the rules
// come from link/address_rules, the texts are the command line's own.
#pragma once

#include <string>

#include "link/address_rules.h"

namespace netrova {

// Why the command line refuses `setting`, or empty when it may be sent.
std::string RefuseStaticSetting(const StaticSetting& setting);

} // namespace netrova
