// What "Set IP" and "Tracker IP" use of the "Tracker Connection" dialog that
// opened them: its engine's aim and static command, the rounds of discovery
// that watch a command, its address text and its buttons. A small interface, so that neither dialog needs the
// connection dialog's class, and a test can stand in for it.
#pragma once

#include <cstdint>

#include <windows.h>

#include "link/link_result.h"

namespace netrova {

class ConnectionLink {
 public:
  // The static network-setting command, aimed at `pickedAt` (the address
  // text the tracker is known at; when that shares a /24 network of the
  // host, else at everyone), where its resends go too.
  virtual LinkResult SendStatic(uint32_t serial, const char* pickedAt, uint32_t address, uint32_t mask,
                                uint32_t gateway) = 0;
  // The connection dialog's address text becomes `text`.
  virtual void SetAddressText(const char* text) = 0;
  // Rounds of discovery after the static command (serial, address, mask,
  // gateway, as SendStatic took them) to a tracker that had `oldAddress`,
  // until it is seen at its new address or the round running when Conclude
  // is called has ended; a command plainly unheeded goes out again, aimed as
  // SendStatic aimed it. The answers go to nobody's list. The outcome comes as
  // `message` posted to `window`: WPARAM 1 when seen at the new address,
  // else 0; LPARAM the address where it answers, 0 for nowhere.
  virtual void Confirm(uint32_t serial, uint32_t address, uint32_t mask, uint32_t gateway,
                       uint32_t oldAddress, HWND window, UINT message) = 0;
  // The run is at its end: the round running is the last.
  virtual void Conclude() = 0;
  // Rounds of Confirm still running end now, and post nothing.
  virtual void StopConfirming() = 0;
  // "Tracker IP" is ending: the buttons it disabled come back as they were
  // now, not once its window has gone.
  virtual void GiveButtonsBack() = 0;

 protected:
  ~ConnectionLink() = default;
};

} // namespace netrova
