// Reads an extended dialog template (DLGTEMPLATEEX and its items) from a
// module's resources, so tests can compare it with the layout it must have.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace netrova::test {

struct TemplateItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::string className; // predefined classes by name ("Button", "ListBox", ...)
  std::string text;
};

struct DialogTemplate {
  bool valid = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  int pointSize = 0;
  std::string typeface;
  std::vector<TemplateItem> items;
};

DialogTemplate ReadDialogTemplate(HMODULE module, int id);

} // namespace netrova::test
