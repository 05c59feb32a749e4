#include "config/paced_command.h"

#include "ipv4/ipv4.h"

namespace netrova::config {

PacedCommand::PacedCommand(uint32_t serial, uint32_t pickedAt, bool dhcp, uint32_t address, uint32_t mask,
                           uint32_t gateway)
    : serial_(serial), pickedAt_(pickedAt), dhcp_(dhcp), address_(address), mask_(mask), gateway_(gateway) {}

PacedCommand PacedCommand::Static(uint32_t serial, uint32_t pickedAt, uint32_t address, uint32_t mask,
                                  uint32_t gateway) {
  return PacedCommand(serial, pickedAt, false, address, mask, gateway);
}

PacedCommand PacedCommand::Dhcp(uint32_t serial, uint32_t pickedAt) {
  return PacedCommand(serial, pickedAt, true, 0, 0, 0);
}

LinkResult PacedCommand::Send(CSockServer& engine) {
  // Aimed again every time: a discovery since the last send left the engine
  // aimed at everyone.
  LinkResult result = engine.SelectTarget(Ipv4Address(pickedAt_));
  ++sends_;
  result.Add(dhcp_ ? engine.SendDhcp(serial_) : engine.SendStaticIp(serial_, address_, mask_, gateway_));
  return result;
}

} // namespace netrova::config
