// The words of the configuration core's outcomes: the reasons of the set
// calls and the probe, and the system's own words for a failed step of the
// engine followed by the step and its code. The only place in config/ that
// makes text for people; the C API hands it on.
#pragma once

#include <string>

#include "config/apply.h"
#include "config/probe.h"
#include "config/set_address.h"
#include "link/link_result.h"

namespace netrova {

// "Qev: Unknown error. (sending: Winsock error 10051, the network is
// unreachable)" on Windows, "(sending: ENETUNREACH: Network is unreachable)"
// on Linux; empty for the steps that are silent.
std::string LinkErrorLine(const LinkError& error);

// A system error code in the system's own words: "Winsock error 10013,
// access denied" on Windows (the number alone for codes without words
// here); on Linux the errno it came from, "EACCES: Permission denied".
std::string SystemErrorText(int code);

#ifdef _WIN32
// Words of this library for the Winsock codes a LAN's troubles give, for a
// system that has none of its own for them (Wine); null for the others.
const char* WinsockCodeWords(int code);
#else
// The errno that the POSIX platform layer made the Winsock code `code` of.
int ErrnoOfEngineCode(int code);
#endif

namespace config {

// Why the rules refuse a static setting, or empty when they do not.
std::string SettingWords(const StaticSetting& setting, SettingFault fault);
// Why a setting whose address and gateway are both on no network of this
// host is refused: the tracker would be out of reach.
std::string OffLinkWords(const StaticSetting& setting);

// Why a probe of `address` (dotted text) could not be sent; empty when it
// was answered or silent.
std::string CannotProbeWords(const ProbeResult& probe, const std::string& address);

// The reason of a set call's outcome; empty for Confirmed, SameAddress and DryRun.
std::string ReasonWords(const SetRequest& request, const SetOutcome& outcome);

// The reason of a row of a plan's run; empty for Confirmed and SameAddress.
std::string RowReasonWords(const PlanEntry& entry, const RowOutcome& row, double timeout);

// Why the scratch address refuses the plan; empty when it does not.
std::string ScratchWords(const ApplyOutcome& outcome);

} // namespace config

} // namespace netrova
