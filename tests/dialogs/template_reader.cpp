/*
 * Finds a dialog resource and walks its bytes once from front to back, turning them into a
 * DialogTemplate. A bounds-checked cursor does the reading, and every field is taken in stored
 * order because each read moves the position for the next one. A read past the end gives zero and
 * clears a flag that stays cleared, so the walk needs no check after each field; the flag ends the
 * item loop and decides `valid` at the end.
 */
#include "tests/dialogs/template_reader.h"

#include <cstring>

namespace netrova::test {
namespace {

class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }

  template <typename T>
  T Get() {
    T value{};
    // On a short read the position stays put and the zero value is returned, which also ends the
    // loop in Text.
    if (at_ + sizeof(T) > size_) {
      ok_ = false;
      return value;
    }
    std::memcpy(&value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }

  std::string Text() {
    std::string text;
    for (WCHAR c = Get<WCHAR>(); ok_ && c != 0; c = Get<WCHAR>()) text += c < 0x80 ? char(c) : '?';
    return text;
  }

  // A name or number field: 0 (none), 0xFFFF and a number, or text.
  std::string NameOrNumber(bool isClass) {
    const WORD first = Get<WORD>();
    if (first == 0) return {};
    if (first == 0xFFFF) {
      const WORD number = Get<WORD>();
      if (isClass) {
        static const char* const kClasses[] = {"Button",  "Edit",      "Static",
                                               "ListBox", "ScrollBar", "ComboBox"};
        if (number >= 0x80 && number <= 0x85) return kClasses[number - 0x80];
      }
      return "#" + std::to_string(number);
    }
    at_ -= sizeof(WORD);
    return Text();
  }

  // Rounds the offset up to a multiple of 4: 30 becomes 32, and 32 stays.
  void AlignTo4() { at_ = (at_ + 3) & ~size_t(3); }
  void Skip(size_t n) { at_ += n; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

} // namespace

DialogTemplate ReadDialogTemplate(HMODULE module, int id) {
  DialogTemplate t;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
  if (found == nullptr) return t;
  HGLOBAL loaded = LoadResource(module, found);
  const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
  if (data == nullptr) return t;
  Reader r(data, SizeofResource(module, found));
  if (r.Get<WORD>() != 1 || r.Get<WORD>() != 0xFFFF) return t; // not an extended template
  r.Get<DWORD>();                                              // help id
  t.exStyle = r.Get<DWORD>();
  t.style = r.Get<DWORD>();
  const WORD count = r.Get<WORD>();
  t.x = r.Get<short>();
  t.y = r.Get<short>();
  t.cx = r.Get<short>();
  t.cy = r.Get<short>();
  r.NameOrNumber(false); // menu
  r.NameOrNumber(false); // window class
  t.caption = r.Text();
  if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
    t.pointSize = r.Get<WORD>();
    r.Get<WORD>(); // weight
    r.Get<BYTE>(); // italic
    r.Get<BYTE>(); // character set
    t.typeface = r.Text();
  }
  for (WORD i = 0; i < count && r.ok(); ++i) {
    r.AlignTo4();
    TemplateItem item;
    r.Get<DWORD>(); // help id
    item.exStyle = r.Get<DWORD>();
    item.style = r.Get<DWORD>();
    item.x = r.Get<short>();
    item.y = r.Get<short>();
    item.cx = r.Get<short>();
    item.cy = r.Get<short>();
    item.id = static_cast<int>(r.Get<DWORD>());
    item.className = r.NameOrNumber(true);
    item.text = r.NameOrNumber(false);
    r.Skip(r.Get<WORD>()); // creation data
    // An item cut short is still added, with zeros for what could not be read; `valid` is then
    // false.
    t.items.push_back(item);
  }
  t.valid = r.ok();
  return t;
}

} // namespace netrova::test
