// When a DHCP command goes out again. A tracker that answers at its old
// address and nowhere new may have lost the command, or taken a lease of
// the same address, or found no DHCP server: its answers cannot tell them
// apart. So the command goes out again, a bounded number of times while the
// tracker, given its settling time after it, would still be watched; once
// no more may go, a tracker that still answers there that long after the
// last command kept its address.
#pragma once

namespace netrova::config {

struct DhcpResendRule {
  int mostSends = 3;        // commands in all
  double resendAfter = 2;   // seconds after a command from which the old address says it was lost
  double settleSeconds = 5; // seconds after the last command from which the old address says it was kept
};

// What a round in which the tracker answered at its old address and nowhere
// new says of the command.
enum class DhcpStay {
  Wait,      // too early to tell
  SendAgain, // the same command once more
  KeptIt,    // it answers where it was: the same address
};

// `sends` commands went out so far, the first `sinceFirst` seconds ago; the
// answers came `sinceLast` seconds after the latest; the tracker is watched
// until `watchEnds` seconds after the first. `mayResend` is false when
// nothing more may be sent (a stop was asked for).
DhcpStay JudgeDhcpStay(const DhcpResendRule& rule, int sends, double sinceFirst, double sinceLast,
                       double watchEnds, bool mayResend = true);

} // namespace netrova::config
