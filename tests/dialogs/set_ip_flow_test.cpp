// "Set IP" runs without a window: where dialogs aim the command as commands go
// out and runs complete, the ticks at which a run is done, and whose thread
// the counter belongs to.
#include "dialogs/set_ip_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using netrova::SetIpAim;
using netrova::SetIpFlow;

constexpr const char* kEveryone = SetIpAim::kEveryone;

// One step of a script: what happens to dialog `dialog`, and its aim after.
struct Step {
  enum Kind { Open, Sent, Completed } kind;
  int dialog;
  uint32_t serial;
  const char* address; // Open, Completed
  const char* target;
};

struct AimCase {
  const char* name;
  std::vector<Step> steps;
};

// The whereabouts are the process's, so each case has serial numbers of its own.
const AimCase kAimCases[] = {
    {"opened: at the listed address", {{Step::Open, 0, 101, "192.168.0.168", "192.168.0.168"}}},
    {"sent: at everyone until the run completes, then at its address",
     {{Step::Open, 0, 102, "192.168.0.168", "192.168.0.168"},
      {Step::Sent, 0, 102, nullptr, kEveryone},
      {Step::Sent, 0, 102, nullptr, kEveryone},
      {Step::Completed, 0, 102, "192.168.0.77", "192.168.0.77"}}},
    {"left unfinished: a dialog opened later for it aims at everyone, until one of its runs completes",
     {{Step::Open, 0, 103, "192.168.0.168", "192.168.0.168"},
      {Step::Sent, 0, 103, nullptr, kEveryone},
      {Step::Open, 1, 103, "192.168.0.168", kEveryone},
      {Step::Sent, 1, 103, nullptr, kEveryone},
      {Step::Completed, 1, 103, "192.168.0.78", "192.168.0.78"},
      {Step::Open, 2, 103, "192.168.0.78", "192.168.0.78"}}},
    {"another tracker's unfinished run leaves this one known",
     {{Step::Open, 0, 104, "192.168.0.168", "192.168.0.168"},
      {Step::Sent, 0, 104, nullptr, kEveryone},
      {Step::Open, 1, 105, "192.168.0.169", "192.168.0.169"}}},
    {"an edited serial: the tracker of the dialog stays where it is, the edited one is unsettled",
     {{Step::Open, 0, 106, "192.168.0.168", "192.168.0.168"},
      {Step::Sent, 0, 9106, nullptr, "192.168.0.168"},
      {Step::Open, 1, 9106, "192.168.0.90", kEveryone},
      {Step::Completed, 0, 9106, "192.168.0.80", "192.168.0.168"},
      {Step::Open, 2, 9106, "192.168.0.80", "192.168.0.80"}}},
};

TEST(SetIpAim, CommandsAreAimedWhereTheTrackerIsKnownToBeElseAtEveryone) {
  for (const AimCase& c : kAimCases) {
    SCOPED_TRACE(c.name);
    SetIpAim dialogs[3];
    EXPECT_STREQ(dialogs[0].Target(), kEveryone) << "nothing known before Open";
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SetIpAim& aim = dialogs[s.dialog];
      if (s.kind == Step::Open) aim.Open(s.serial, s.address);
      if (s.kind == Step::Sent) aim.Sent(s.serial);
      if (s.kind == Step::Completed) aim.Completed(s.serial, s.address);
      EXPECT_STREQ(aim.Target(), s.target) << "step " << i;
    }
  }
}

// A command sent on one thread makes the tracker unsettled for a dialog of
// any thread.
TEST(SetIpAim, ATrackerLeftUnfinishedOnOneThreadIsUnsettledOnEveryThread) {
  std::thread other([] {
    SetIpAim aim;
    aim.Open(201, "192.168.0.168");
    aim.Sent(201);
  });
  other.join();
  SetIpAim here;
  here.Open(201, "192.168.0.168");
  EXPECT_STREQ(here.Target(), kEveryone);
}

// Ticks a run takes until it is done, after `refused` ticks of refused runs
// (a press, then a tick that sends nothing); at most `bound`.
int TicksUntilDone(SetIpFlow& flow, int refused, int bound = 300) {
  for (int i = 0; i < refused; ++i) {
    flow.Press();
    flow.Tick();
  }
  flow.Press();
  int ticks = 0;
  while (ticks < bound) {
    ++ticks;
    flow.Tick();
    if (!flow.Sent()) {
      flow.MarkSent(); // the first tick of the run sends
      continue;
    }
    if (flow.Done()) break;
  }
  flow.Complete();
  return ticks;
}

TEST(SetIpFlow, ARunIsDoneOnceItsCommandWentOutAndTheCountReachedTheEnd) {
  const struct {
    int refused;
    int ticks;
  } cases[] = {
      {0, 100}, // from 0
      {40, 60}, // carried from refusals
      {99, 2},  // sends at 100, done on the next tick
      {150, 2}, // past the end: the same
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    SetIpFlow flow;
    EXPECT_EQ(TicksUntilDone(flow, c.refused), c.ticks);
    EXPECT_EQ(flow.Ticks(), 0);
    EXPECT_EQ(TicksUntilDone(flow, 0), 100) << "the next run starts from 0";
  }
}

// One counter for every thread: ticks of two threads at the same time are
// each counted once, and the process's pair is the same on every thread.
TEST(SetIpFlow, TicksOfSeveralThreadsAreEachCountedOnce) {
  constexpr int kTicks = 100000;
  SetIpFlow flow;
  auto ticks = [&flow] {
    for (int i = 0; i < kTicks; ++i) flow.Tick();
  };
  std::thread a(ticks), b(ticks);
  a.join();
  b.join();
  EXPECT_EQ(flow.Ticks(), 2 * kTicks);
  SetIpFlow* elsewhere = nullptr;
  std::thread([&] { elsewhere = &SetIpFlow::Shared(); }).join();
  EXPECT_EQ(elsewhere, &SetIpFlow::Shared());
}

// The serial number field: a number in either form, or nothing at all.
TEST(SetIpSerial, OneNumberInItsSignedOrUnsignedFormElseNothing) {
  const struct {
    const char* text;
    bool read;
    uint32_t serial;
  } cases[] = {
      {"70001", true, 70001},
      {"  70001 ", true, 70001},
      {"-1294967296", true, 3000000000u},
      {"3000000000", true, 3000000000u},
      {"4294967295", true, 4294967295u},
      {"-2147483648", true, 0x80000000u},
      {"0", true, 0},
      {"4294967296", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"7000l", false, 0},
      {"70 01", false, 0},
      {"0x10", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t serial = 12345;
    EXPECT_EQ(netrova::ParseSerialText(c.text, &serial), c.read);
    EXPECT_EQ(serial, c.read ? c.serial : 12345u);
  }
}

} // namespace

namespace {

// The command goes out only for an address the checks found free: a check
// that could not run (no ICMP socket, ARP not possible) is no evidence that
// it is, and holds the command back as an address in use does.
TEST(SetIpCheck, OnlyAnAddressFoundFreeIsSent) {
  using netrova::NewAddressVerdict;
  using netrova::config::NewAddressFinding;
  const struct {
    NewAddressFinding finding;
    NewAddressVerdict verdict;
  } cases[] = {
      {NewAddressFinding::Free, NewAddressVerdict::Send},
      {NewAddressFinding::OwnAddress, NewAddressVerdict::Used},
      {NewAddressFinding::ProbeAnswered, NewAddressVerdict::Used},
      {NewAddressFinding::ArpAnswered, NewAddressVerdict::Used},
      {NewAddressFinding::NeighbourHeld, NewAddressVerdict::Used},
      {NewAddressFinding::CannotCheck, NewAddressVerdict::NotChecked},
      {NewAddressFinding::Cancelled, NewAddressVerdict::NotChecked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.finding));
    EXPECT_EQ(netrova::JudgeNewAddress(c.finding), c.verdict);
  }
}

} // namespace
