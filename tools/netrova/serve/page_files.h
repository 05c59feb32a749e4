// The page's files, compiled into the program (page_files.cpp is generated
// from page/ by embed_page.cmake at build time).
#pragma once

#include <cstddef>
#include <string>

namespace netrova::serve {

struct PageFile {
  const char* path; // "/index.html"
  const char* contentType;
  const char* bytes;
  size_t size;
};

// The file served at `path`; null when there is none.
const PageFile* FindPageFile(const std::string& path);

} // namespace netrova::serve
