#include "tools/netrova/output_check.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace netrova {

bool StandardOutputReaderGone() {
#ifdef _WIN32
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_PIPE) return false;
  // The writing end of a pipe can be peeked at: it fails once the reading
  // end is closed.
  DWORD available = 0;
  if (PeekNamedPipe(out, nullptr, 0, nullptr, &available, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
#else
  // The writing end of a pipe whose readers have all gone polls as an error.
  pollfd check{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&check, 1, 0) != 1) return false;
  return (check.revents & (POLLERR | POLLHUP)) != 0;
#endif
}

} // namespace netrova
