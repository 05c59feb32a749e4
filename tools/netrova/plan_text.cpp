/*
 * Turns the raw bytes of a plan into UTF-8 text and guesses which separator its header uses.
 * DecodePlanBytes looks at the byte-order mark first, then at whether the bytes hold together as
 * UTF-8, and falls back to Windows-1252 only for unmarked bytes that do not. A failure gives no
 * text, but words and a line number counted over what was read up to there. SniffSeparator works
 * on its own, on a header line already decoded.
 */
#include "tools/netrova/plan_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/netrova/utf8.h"

namespace netrova {

namespace {

// Packs six bits into each following byte and the rest into the first: 0x20AC becomes E2 82 AC. It
// does not check for surrogates, so callers must have refused or joined them before.
void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += char(code);
  } else if (code < 0x800) {
    *out += char(0xC0 | (code >> 6));
    *out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += char(0xE0 | (code >> 12));
    *out += char(0x80 | ((code >> 6) & 0x3F));
    *out += char(0x80 | (code & 0x3F));
  } else {
    *out += char(0xF0 | (code >> 18));
    *out += char(0x80 | ((code >> 12) & 0x3F));
    *out += char(0x80 | ((code >> 6) & 0x3F));
    *out += char(0x80 | (code & 0x3F));
  }
}

// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no letter.
const uint16_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string ByteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The line (from 1) of offset `at` of `text`.
size_t LineAt(const std::string& text, size_t at) {
  size_t line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// Tab, CR and LF are let through because CSV needs them. Bytes from 0x80 up are left to the
// decoding. In a file without a mark this also stops UTF-16, where an ASCII letter brings a zero
// byte with it.
bool IsControl(uint32_t c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F; }

// Appends to `out` as it goes, so the line of an error is the number of line ends decoded so far
// plus one. After a failure `out` holds only the part before the error.
bool DecodeUtf16(const std::string& bytes, bool bigEndian, std::string* out, std::string* error,
                 size_t* line) {
  // Must come before the loop: `unit` reads two bytes at a time and relies on the second being
  // there.
  if (bytes.size() % 2 != 0) {
    *error = "a UTF-16 plan with an odd number of bytes (cut short?)";
    *line = LineAt(*out, out->size());
    return false;
  }
  auto unit = [&](size_t i) -> uint32_t {
    const uint32_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // Starts behind the two bytes of the mark, which are no part of the text.
  for (size_t i = 2; i < bytes.size(); i += 2) {
    uint32_t code = unit(i);
    // A high surrogate counts only with a whole low one behind it. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. Whatever surrogate is left over falls to the next branch as an
    // error.
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      *error = "a UTF-16 plan with a lone surrogate";
      *line = LineAt(*out, out->size());
      return false;
    }
    // The cast to one byte in the message loses nothing, since the control characters refused here
    // all lie below 0x80.
    if (IsControl(code)) {
      *error = "not a text file: character " + ByteText(uint8_t(code)) +
               " is a control character (a plan is CSV text)";
      *line = LineAt(*out, out->size());
      return false;
    }
    AppendUtf8(code, out);
  }
  return true;
}

} // namespace

std::optional<PlanText> DecodePlanBytes(const std::string& bytes, std::string* error, size_t* line) {
  PlanText plan;
  // compare clamps to the length of `bytes`, so an empty or one-byte file simply does not match
  // and needs no check of its own.
  const bool littleUtf16 = bytes.compare(0, 2, "\xFF\xFE") == 0,
             bigUtf16 = bytes.compare(0, 2, "\xFE\xFF") == 0;
  if (littleUtf16 || bigUtf16) {
    plan.encoding = PlanEncoding::Utf16;
    plan.byteOrderMark = true;
    if (!DecodeUtf16(bytes, bigUtf16, &plan.text, error, line)) return std::nullopt;
  } else {
    plan.byteOrderMark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string text = plan.byteOrderMark ? bytes.substr(3) : bytes;
    bool utf8 = true;
    // The whole text is looked through before anything is converted, as one bad sequence anywhere
    // makes all of it Windows-1252. The bytes C3 A9 are then two letters, even though alone they
    // would be valid UTF-8.
    for (size_t i = 0; i < text.size();) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (IsControl(c)) {
        *error = "not a text file: byte " + ByteText(c) + " is no UTF-8 text (a plan is CSV text)";
        *line = LineAt(text, i);
        return std::nullopt;
      }
      const size_t length = Utf8SequenceAt(text, i);
      if (length == 0) utf8 = false;
      // Steps over a bad byte instead of stopping, so that control characters further on are still
      // found.
      i += length == 0 ? 1 : length;
    }
    // Not UTF-8, and a mark that says it is cannot be Windows-1252 either.
    if (!utf8 && !plan.byteOrderMark) {
      plan.encoding = PlanEncoding::Windows1252;
      for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        // Only 0x80 to 0x9F differ from Unicode: 0x80 becomes 0x20AC, while 0xE9 stays as it is.
        if (c >= 0x80 && c <= 0x9F) code = kWindows1252High[c - 0x80];
        // A zero can only come from a gap in the table, because the scan above has already refused
        // zero bytes.
        if (code == 0) {
          *error = "not a text file: byte " + ByteText(c) + " is neither UTF-8 nor Windows-1252 text";
          *line = LineAt(plan.text, plan.text.size());
          return std::nullopt;
        }
        AppendUtf8(code, &plan.text);
      }
    } else if (!utf8) {
      // Walks the text again to find the first bad byte for the message. The step is one less than
      // the sequence's length because the loop adds one itself.
      for (size_t i = 0; i < text.size(); ++i)
        if (Utf8SequenceAt(text, i) == 0) {
          *error = "not a text file: byte " + ByteText(uint8_t(text[i])) +
                   " is no UTF-8 text (a plan is CSV text)";
          *line = LineAt(text, i);
          return std::nullopt;
        } else {
          i += Utf8SequenceAt(text, i) - 1;
        }
    } else {
      plan.text = text;
    }
  }
  // The first line end decides for the whole file; text without one keeps the default "\n".
  const size_t end = plan.text.find('\n');
  if (end != std::string::npos && end > 0 && plan.text[end - 1] == '\r') plan.lineEnd = "\r\n";
  return plan;
}

char SniffSeparator(const std::string& line, const char* const* names, size_t count) {
  char best = ',';
  size_t bestFound = 0;
  for (char separator : {',', ';', '\t'}) {
    // The header's names, lower-case and without blanks or quotes.
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == separator)
        fields.emplace_back();
      else if (c != '"' && c != ' ' && c != '\r' && !(c == '\t' && separator != '\t'))
        fields.back() += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    size_t found = 0;
    for (size_t n = 0; n < count; ++n)
      for (const std::string& field : fields) found += field == names[n];
    // Only a strictly better count replaces the choice, so a tie keeps the earlier separator,
    // comma first. With "serial;address;mask" a comma finds no name and a semicolon finds three.
    if (found > bestFound) best = separator, bestFound = found;
  }
  return best;
}

} // namespace netrova
