// Reading what a person types on the command line: serials are decimal,
// addresses strict dotted decimal, normalised before the library sees them.
#pragma once

#include <cstdint>
#include <string>

namespace netrova {

// Decimal digits only (leading zeros are decimal: "070001" is 70001), at
// most 4294967295. No sign, no blanks, no "0x", nothing after the digits.
bool ParseSerial(const char* text, uint32_t* serial);
// Why ParseSerial refused `text`: "the serial "7e3" is not a decimal number",
// or, for one of decimal digits only, that it is larger than the largest.
std::string SerialRefusal(const std::string& text);

// --probe-seconds S of set-ip and apply: decimal seconds from 0.5 to 5.
bool ReadProbeSeconds(const char* text, double* seconds);
std::string ProbeSecondsRefusal(const char* text);

// A count as a person types it: decimal digits only, from `least` to `most`.
bool ParseCount(const char* text, int least, int most, int* count);

// Seconds as a person types them: decimal digits with at most one decimal
// point ("2", "0.2", ".5"). No sign, no exponent, no "0x", no "inf" or
// "nan", no blanks. The range is the caller's.
bool ParseSeconds(const char* text, double* seconds);

// A typed address: strict dotted decimal (exactly four parts of one to
// three decimal digits, 0-255; leading zeros are decimal) into its
// address number and its normal text ("192.168.000.010" gives
// "192.168.0.10"), which is what goes on to the library.
struct TypedAddress {
  uint32_t number = 0;
  std::string text;
};
bool ReadTypedAddress(const char* typed, TypedAddress* out);

// The normal text of an address number: "a.b.c.d", decimal, no leading zeros.
std::string DottedText(uint32_t number);

// The words for text that ReadTypedAddress refused: `the address "x" is
// not a dotted address`, with `what` in place of "address".
std::string NotDottedAddress(const char* what, const char* typed);

} // namespace netrova
