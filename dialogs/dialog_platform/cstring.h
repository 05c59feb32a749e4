// CString: 8-bit text with value semantics, passed and returned by copy.
// Only the operations the dialogs use.
#pragma once

#include <string>

class CString {
 public:
  CString() = default;
  CString(const char* text) : text_(text != nullptr ? text : "") {} // NOLINT: converts like a text literal

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }

  // Index of the first `c` at or after `start`, or -1.
  int Find(char c, int start = 0) const {
    if (start < 0 || start > GetLength()) return -1;
    const size_t at = text_.find(c, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
  }

  // The first `count` characters (all when fewer), the characters from
  // `first` to the end (none when `first` is past it).
  CString Left(int count) const {
    return FromStd(text_.substr(0, count < 0 ? 0 : static_cast<size_t>(count)));
  }
  CString Mid(int first) const {
    if (first < 0) first = 0;
    if (first >= GetLength()) return CString();
    return FromStd(text_.substr(static_cast<size_t>(first)));
  }

  operator const char*() const { return text_.c_str(); } // NOLINT: reads as the text it holds

  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator!=(const CString& a, const CString& b) { return a.text_ != b.text_; }

 private:
  static CString FromStd(std::string text) {
    CString s;
    s.text_ = std::move(text);
    return s;
  }

  std::string text_;
};
