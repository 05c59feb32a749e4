// The command line says an engine failure in the dialogs' words and adds the
// step and the code, so that "Unknown error." is never all an engineer gets.
#include <gtest/gtest.h>

#include "config/words.h"

namespace netrova {
namespace {

TEST(LinkErrorLine, TheSystemsWordsThenTheStepAndTheCode) {
  struct Case {
    LinkError error;
    const char* line;
  } const cases[] = {
#ifdef _WIN32
      {{LinkStep::Send, 10051},
       "Qev: Unknown error. (sending: Winsock error 10051, the network is unreachable)"},
      {{LinkStep::Bind, 10048},
       "Qev: Unknown error. (taking port 40975: Winsock error 10048, the address is in use)"},
      {{LinkStep::Send, 10024},
       "Qev: No more socket descriptors are available. (sending: Winsock error 10024, no more sockets)"},
      {{LinkStep::SetBroadcast, 10013},
       "Qev: Unknown error. (allowing broadcasts: Winsock error 10013, access denied)"},
      {{LinkStep::Send, 12345}, "Qev: Unknown error. (sending: Winsock error 12345)"},
#else
      // The system's own words: the errno each code was made from.
      {{LinkStep::Send, 10051}, "Qev: Unknown error. (sending: ENETUNREACH: Network is unreachable)"},
      {{LinkStep::Bind, 10048},
       "Qev: Unknown error. (taking port 40975: EADDRINUSE: Address already in use)"},
      {{LinkStep::Send, 10024},
       "Qev: No more socket descriptors are available. (sending: EMFILE: Too many open files)"},
      {{LinkStep::SetBroadcast, 10013},
       "Qev: Unknown error. (allowing broadcasts: EACCES: Permission denied)"},
      {{LinkStep::Send, 12345}, "Qev: Unknown error. (sending: system error 12345)"},
#endif
      {{LinkStep::StartSockets, 0}, "Socket client: Failed to start socket! (starting sockets)"},
      {{LinkStep::StartReceiver, 0}, ""}, // silent, as in the dialogs
  };
  for (const Case& c : cases) EXPECT_EQ(LinkErrorLine(c.error), c.line) << c.line;
}

} // namespace
} // namespace netrova
