#include "config/dhcp_resend.h"

namespace netrova::config {

DhcpStay JudgeDhcpStay(const DhcpResendRule& rule, int sends, double sinceFirst, double sinceLast,
                       double watchEnds, bool mayResend) {
  // Another command only while the tracker would still have its settling
  // time after it within the watch.
  const bool another = mayResend && sends < rule.mostSends && sinceFirst + rule.settleSeconds < watchEnds;
  if (another) return sinceLast >= rule.resendAfter ? DhcpStay::SendAgain : DhcpStay::Wait;
  return sinceLast >= rule.settleSeconds ? DhcpStay::KeptIt : DhcpStay::Wait;
}

} // namespace netrova::config
