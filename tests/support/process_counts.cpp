/*
 * Counts the threads and handles this process holds by asking the system afresh on each call;
 * nothing is kept between calls. On Windows the thread functions filter a system-wide snapshot by
 * process id, and handles are counted either by the process's own counter or from the system's
 * handle table. Elsewhere each count is the number of entries in a folder of /proc/self.
 */
#include "tests/support/process_counts.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>
#else
#include <dirent.h>
#endif

namespace netrova::test {

#ifdef _WIN32
int ProcessThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  int count = 0;
  // A thread snapshot covers the whole system whatever process id it was given, so the owner has
  // to be compared.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

std::vector<unsigned long> ProcessThreadIds() {
  std::vector<unsigned long> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
  CloseHandle(snapshot);
  std::sort(ids.begin(), ids.end());
  return ids;
}

namespace {

// What NtQuerySystemInformation(SystemHandleInformation) lists: one entry per
// open handle of every process.
struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ULONG access;
};
struct HandleList {
  ULONG count;
  // The first of `count` entries, which run on past the declared array within the caller's buffer.
  HandleEntry entries[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = LONG(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// This process's entries in the system's list of handles.
int HandlesInSystemList() {
  auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      // The table can grow between two calls, hence the slack on top of the size asked for. With
      // 65536 bytes tried and 200000 needed, the next try has 204096, the larger of 131072 and
      // 204096.
      buffer.resize(std::max<size_t>(buffer.size() * 2, size_t(needed) + 4096));
      continue;
    }
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    int count = 0;
    for (ULONG i = 0; i < list->count; ++i)
      if (list->entries[i].ownerPid == GetCurrentProcessId()) ++count;
    return count;
  }
}

} // namespace

int ProcessHandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count == 0 ? -1 : int(count);
}

int ListedHandleCount() { return HandlesInSystemList(); }
#else
namespace {
int CountEntries(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}
} // namespace

int ProcessThreadCount() { return CountEntries("/proc/self/task"); }
// The descriptor that opendir holds while reading is listed too, so compare two counts rather than
// relying on one.
int ProcessHandleCount() { return CountEntries("/proc/self/fd"); }
int ListedHandleCount() { return ProcessHandleCount(); }
#endif

} // namespace netrova::test
