/*
 * Decides whether a host holds an address by comparing the neighbour table before and after
 * something made the system resolve it. The constructors take the "before" side; a prompt or the
 * probe's own request then starts the resolution, and Finish comes after the wait. Finish takes
 * the word of the system's own ARP request where that is supported and falls back to the table
 * elsewhere. Checks of a batch keep a plain pointer to their ArpBatch and read its two shared
 * tables, so the batch must outlive them.
 */
#include "config/arp_check.h"

#include <vector>

namespace netrova::config {

namespace {

// The table's resolved entry for `address`; false when the table cannot be read.
bool ReadEntry(uint32_t address, std::optional<platform::HardwareAddress>* entry) {
  std::vector<platform::Neighbour> table;
  if (!platform::ReadNeighbourTable(&table)) return false;
  const platform::Neighbour* found = platform::FindNeighbour(table, address);
  *entry = found ? std::optional<platform::HardwareAddress>(found->hardware) : std::nullopt;
  return true;
}

ArpReport CannotCheck(ArpTrouble trouble) {
  ArpReport report;
  report.finding = ArpFinding::CannotCheck;
  report.trouble = trouble;
  return report;
}

} // namespace

// With hardware addresses X and Y: none then X, or X then Y, is Answered; X then X is Remembered;
// X then none is Silent.
ArpFinding JudgeNeighbourEntries(const std::optional<platform::HardwareAddress>& before,
                                 const std::optional<platform::HardwareAddress>& after) {
  if (!after) return ArpFinding::Silent;
  if (!before || *before != *after) return ArpFinding::Answered;
  return ArpFinding::Remembered;
}

ArpCheck::ArpCheck(uint32_t address, const Interfaces& interfaces)
    : address_(address), onLink_(OnLink(interfaces, address)) {
  if (!onLink_) return;
  // The table and the state are read before the prompt goes out, since the resolution it starts
  // may change both.
  tableRead_ = ReadEntry(address_, &before_);
  platform::HardwareAddress ignored;
  stateBefore_ = platform::ReadNeighbourState(address_, &ignored);
  prompt_ = std::make_unique<platform::ResolutionPrompt>();
  prompted_ = tableRead_ && prompt_->Send(address_);
}

// Leaves the check unprompted: Prompt or PromptedByProbe must follow, or Finish can only report
// PromptNotSent where it needs the table.
ArpCheck::ArpCheck(uint32_t address, const Interfaces& interfaces, ArpBatch* batch)
    : address_(address), onLink_(OnLink(interfaces, address)), batch_(batch) {
  if (!onLink_) return;
  tableRead_ = batch->beforeRead_;
  const platform::Neighbour* found = platform::FindNeighbour(batch->before_, address);
  if (found) before_ = found->hardware;
  // The state matters only for an entry that was there before the check.
  platform::HardwareAddress ignored;
  if (before_) stateBefore_ = platform::ReadNeighbourState(address_, &ignored);
}

void ArpBatch::Prompt(ArpCheck* check) {
  if (!check->onLink_ || !check->tableRead_) return;
  // The count before the increment opens a new socket for the 1st, 65th and 129th prompted
  // address. Checks that returned above do not count.
  if (prompted_++ % kAddressesPerPrompt == 0)
    prompts_.push_back(std::make_unique<platform::ResolutionPrompt>());
  check->prompted_ = prompts_.back()->Send(check->address_);
}

ArpBatch::ArpBatch() { beforeRead_ = platform::ReadNeighbourTable(&before_); }

std::unique_ptr<ArpCheck> ArpBatch::Check(uint32_t address, const Interfaces& interfaces) {
  // The constructor is private and open to ArpBatch as a friend, so std::make_unique could not
  // call it.
  return std::unique_ptr<ArpCheck>(new ArpCheck(address, interfaces, this));
}

void ArpBatch::ReadAfter() { afterRead_ = platform::ReadNeighbourTable(&after_); }

bool ArpCheck::ReadAfter(std::optional<platform::HardwareAddress>* entry) const {
  if (batch_ == nullptr) return ReadEntry(address_, entry);
  // Also false while ArpBatch::ReadAfter has not run, which Finish reports as an unreadable table.
  if (!batch_->afterRead_) return false;
  const platform::Neighbour* found = platform::FindNeighbour(batch_->after_, address_);
  *entry = found ? std::optional<platform::HardwareAddress>(found->hardware) : std::nullopt;
  return true;
}

ArpReport ArpCheck::Finish(const AnswersElsewhere& elsewhere) {
  ArpReport report;
  if (!onLink_) {
    report.finding = ArpFinding::OffLink;
    return report;
  }
  platform::HardwareAddress asked;
  switch (platform::RequestHardwareAddress(address_, &asked)) {
    case platform::ArpRequest::Answered:
      report.finding = ArpFinding::Answered;
      report.hardware = asked;
      return report;
    case platform::ArpRequest::Unanswered: report.finding = ArpFinding::Silent; return report;
    case platform::ArpRequest::NotSupported: break;
  }
  if (!tableRead_) return CannotCheck(ArpTrouble::TableUnreadable);
  if (!prompted_) return CannotCheck(ArpTrouble::PromptNotSent);
  std::optional<platform::HardwareAddress> after;
  if (!ReadAfter(&after)) return CannotCheck(ArpTrouble::TableUnreadable);
  report.finding = JudgeNeighbourEntries(before_, after);
  if (after) report.hardware = *after;
  if (report.finding != ArpFinding::Remembered) return report;
  // An empty `elsewhere` skips this step, and the entry is judged by its state alone.
  if (elsewhere && elsewhere(report.hardware)) {
    report.finding = ArpFinding::Leftover;
    return report;
  }
  // An entry already confirmed before the check stays Remembered without the recheck, which can
  // block for up to 5000 ms.
  if (stateBefore_ == platform::NeighbourState::Confirmed) return report;
  platform::HardwareAddress answered;
  switch (platform::RecheckNeighbour(address_, kRecheckMs, &answered)) {
    case platform::Recheck::Answered:
      report.finding = ArpFinding::Answered;
      report.hardware = answered;
      break;
    case platform::Recheck::Unanswered: report.finding = ArpFinding::Silent; break;
    case platform::Recheck::Unsettled:
    case platform::Recheck::NotSupported: break; // the table's word stands
  }
  return report;
}

} // namespace netrova::config
