/*
 * Decides, before a plan is applied, whether its report may be written to the path given.
 * CheckReportTarget goes from the refusals that nothing overrides (a directory, the plan's own
 * file, a file that cannot be read) to the one that `force` lifts, a file with other contents.
 * Last it tries whether a file can be made beside the target, which also covers a report that does
 * not exist yet. The platform branches give the same two helpers, one for identity and one for
 * existence.
 */
#include "tools/netrova/report_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/netrova/apply_report.h"
#include "tools/netrova/echo_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace netrova {

namespace {

// The first bytes of the file at `path`; false when it cannot be opened.
bool ReadStart(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // The start is enough: IsApplyReport compares only a short prefix, with at most a byte-order
  // mark before it.
  char buffer[512];
  const size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  bytes->assign(buffer, got);
  return true;
}

enum class Same { Yes, No, Unknown };

#ifdef _WIN32
Same SameFile(const std::string& a, const std::string& b) {
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 asks for the file's attributes only, not its contents, and the backup flag lets a
    // directory be opened too.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool got = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return got;
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!identity(a, &first) || !identity(b, &second)) return Same::Unknown;
  // Volume and file index together name a file, so two spellings of a path, or two hard links,
  // compare as the same.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                 first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow
             ? Same::Yes
             : Same::No;
}
bool Exists(const std::string& path, bool* directory) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  *directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}
#else
Same SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  // stat follows symbolic links, so a link to the plan counts as the plan. When either path cannot
  // be looked up the answer is Unknown, not No.
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return Same::Unknown;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino ? Same::Yes : Same::No;
}
bool Exists(const std::string& path, bool* directory) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  *directory = S_ISDIR(info.st_mode);
  return true;
}
#endif

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

bool IsApplyReport(const std::string& bytes) {
  std::string text = bytes;
  // The mark is dropped before the test for emptiness, so a file holding nothing but a mark counts
  // as empty.
  if (StartsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  return text.empty() || StartsWith(text, "line,serial,from,to,result,sends,reason") ||
         StartsWith(text, "{\"schema\": 1, ");
}

bool CheckReportTarget(const std::string& report, const std::string& plan, bool force, std::string* error) {
  const std::string shown = PathText(report);
  bool directory = false;
  if (Exists(report, &directory)) {
    if (directory) {
      *error = "the report " + shown + " is a directory; nothing was sent";
      return false;
    }
    // Stands before the test of `force`, which therefore cannot allow overwriting the plan. A plan
    // from standard input has no file to compare.
    if (plan != "-" && SameFile(report, plan) == Same::Yes) {
      *error =
          "the report " + shown + " is the plan itself; nothing was sent (write the report to another file)";
      return false;
    }
    std::string start;
    // ReadStart fails only when the file cannot be opened, so errno still tells why. `force` does
    // not skip this step.
    if (!ReadStart(report, &start)) {
      *error = "cannot read the report " + shown + " to see what it holds: " + std::strerror(errno) +
               "; nothing was sent";
      return false;
    }
    if (!force && !IsApplyReport(start)) {
      *error = "the report " + shown +
               " exists and is no report of netrova apply; nothing was sent (--force replaces it)";
      return false;
    }
  }
  // The report is put in place from a file made beside it: see now that one
  // can be made there.
  std::string why;
  if (!CanMakeFileBeside(report, &why)) {
    *error = "cannot write the report " + shown + ": " + why + "; nothing was sent";
    return false;
  }
  return true;
}

} // namespace netrova
