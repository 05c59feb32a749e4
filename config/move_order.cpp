#include "config/move_order.h"

#include <map>

namespace netrova::config {

MoveOrder OrderMoves(const std::vector<Move>& moves, const std::vector<uint32_t>& scratch) {
  MoveOrder order;
  const size_t n = moves.size();
  // Who holds each planned address now: the move it must wait for.
  std::map<uint32_t, size_t> holder;
  for (size_t i = 0; i < n; ++i)
    if (moves[i].from != 0) holder[moves[i].from] = i;
  std::vector<size_t> waitsFor(n, Step::kNone);
  for (size_t i = 0; i < n; ++i) {
    if (moves[i].to == 0) continue;
    const auto it = holder.find(moves[i].to);
    if (it != holder.end() && it->second != i) waitsFor[i] = it->second;
  }

  // Every move waits for at most one other, so the waits form chains that
  // end in a free address, or rings. A ring is broken at its first member
  // met: it goes to a scratch address first, which frees its address for
  // the one that waits for it.
  std::vector<int> state(n, 0);                  // 0 not seen, 1 on the path being followed, 2 placed
  std::vector<size_t> finalStep(n, Step::kNone); // the step that puts each move where it is planned
  std::vector<size_t> scratchLastUser(scratch.size(), Step::kNone);
  size_t nextScratch = 0;

  auto place = [&](size_t i, size_t after) {
    order.steps.push_back({i, moves[i].from, moves[i].to, false, after});
    finalStep[i] = order.steps.size() - 1;
    state[i] = 2;
  };

  for (size_t start = 0; start < n; ++start) {
    if (state[start] == 2) continue;
    // Follow the waits from `start` until a placed move, a free address or
    // a move already on this path (a ring).
    std::vector<size_t> path;
    size_t at = start;
    while (at != Step::kNone && state[at] == 0) {
      state[at] = 1;
      path.push_back(at);
      at = waitsFor[at];
    }
    size_t ringStart = path.size(); // index into path where the ring begins, if any
    if (at != Step::kNone && state[at] == 1)
      for (size_t k = 0; k < path.size(); ++k)
        if (path[k] == at) ringStart = k;

    if (ringStart < path.size()) {
      // path[ringStart] waits for path[ringStart + 1] ... the last waits for
      // path[ringStart]. The breaker goes to scratch first.
      const size_t breaker = path[ringStart];
      ++order.rings;
      size_t scratchStep = Step::kNone;
      if (scratch.empty()) {
        order.scratchMissing = true;
      } else {
        const size_t s = nextScratch++ % scratch.size();
        order.steps.push_back({breaker, moves[breaker].from, scratch[s], true, scratchLastUser[s]});
        scratchStep = order.steps.size() - 1;
      }
      // Then, from the end of the ring backwards: the last member waits for
      // the breaker's old address, freed by the scratch step.
      size_t freed = scratchStep;
      for (size_t k = path.size() - 1; k > ringStart; --k) {
        place(path[k], freed);
        freed = finalStep[path[k]];
      }
      // The breaker leaves scratch once its planned address is free.
      order.steps.push_back(
          {breaker, scratch.empty() ? moves[breaker].from : scratch[(nextScratch - 1) % scratch.size()],
           moves[breaker].to, false, freed});
      finalStep[breaker] = order.steps.size() - 1;
      state[breaker] = 2;
      if (!scratch.empty()) scratchLastUser[(nextScratch - 1) % scratch.size()] = finalStep[breaker];
      path.resize(ringStart);
    }
    // The chain before the ring (or the whole path): from its far end back.
    for (size_t k = path.size(); k-- > 0;) {
      const size_t i = path[k];
      place(i, waitsFor[i] == Step::kNone ? Step::kNone : finalStep[waitsFor[i]]);
    }
  }
  return order;
}

} // namespace netrova::config
