#include "detect/message_box.h"

#include <cstdio>

namespace netrova {

// No desktop here: the caption and the text go to standard error.
int ShowMessageBox(const char* text, const char* caption, unsigned, void*) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return 1; // IDOK
}

} // namespace netrova
