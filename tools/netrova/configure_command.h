// `netrova set-ip` and `netrova set-dhcp`: send a tracker its network setting
// and report whether it answers at its new address.
#pragma once

namespace netrova {

int RunSetIpCommand(int argc, char** argv);   // arguments after "set-ip"
int RunSetDhcpCommand(int argc, char** argv); // arguments after "set-dhcp"

} // namespace netrova
