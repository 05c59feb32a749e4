// The order in which the moves of a site plan go: a tracker moves onto an
// address only once the tracker that holds it has moved off, and a ring of
// trackers that want each other's addresses (two that swap, three in a
// circle) is broken through a free scratch address. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace netrova::config {

// One tracker to move: from the address it answers at to the planned one
// (0: no fixed address, as for DHCP, which claims no planned address).
struct Move {
  uint32_t from = 0;
  uint32_t to = 0;
};

// One command of the plan's run. `after` is the step that must have been
// confirmed first (kNone: none); a tracker broken out of a ring has two
// steps, the first to a scratch address.
struct Step {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  size_t move = 0; // index into the moves
  uint32_t from = 0;
  uint32_t to = 0; // 0 for a DHCP move
  bool toScratch = false;
  size_t after = kNone;
};

struct MoveOrder {
  std::vector<Step> steps;     // a step's `after` always names an earlier step
  size_t rings = 0;            // how many rings were broken
  bool scratchMissing = false; // a ring needed a scratch address and there was none
};

// `scratch`: free addresses for the rings, used in turn (rings beyond their
// number wait for the scratch address to be free again). Every planned
// address must be free or held by another move's `from`; that is the
// caller's check.
MoveOrder OrderMoves(const std::vector<Move>& moves, const std::vector<uint32_t>& scratch);

} // namespace netrova::config
