#include "tools/netrova/watch_table.h"

namespace netrova {

const char* ChangeWord(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Appeared: return "appeared";
    case ChangeKind::Moved: return "moved";
    case ChangeKind::Status: return "status";
    case ChangeKind::Gone: return "gone";
  }
  return "appeared";
}

std::string WatchTable::KnownMac(uint32_t serial, const std::string& address) const {
  for (const WatchRow& row : rows_)
    if (row.serial == serial && row.address == address) return row.mac;
  return {};
}

std::vector<Change> WatchTable::Round(const std::vector<Sighting>& heard, int64_t now) {
  std::vector<Change> changes;
  std::vector<bool> answered(rows_.size(), false);
  std::vector<const Sighting*> fresh; // answers at no row's address for their serial

  for (const Sighting& seen : heard) {
    size_t i = 0;
    while (i < rows_.size() && !(rows_[i].serial == seen.serial && rows_[i].address == seen.address)) ++i;
    if (i == rows_.size()) {
      fresh.push_back(&seen);
      continue;
    }
    WatchRow& row = rows_[i];
    answered[i] = true;
    row.lastSeen = now;
    row.missed = 0;
    if (row.mac.empty()) row.mac = seen.mac;
    if (row.status != seen.status) {
      row.status = seen.status;
      changes.push_back({ChangeKind::Status, row});
    }
  }

  for (const Sighting* seen : fresh) {
    size_t i = 0;
    while (i < rows_.size() && !(rows_[i].serial == seen->serial && !answered[i])) ++i;
    if (i < rows_.size()) {
      WatchRow& row = rows_[i];
      answered[i] = true;
      row.previous = row.address;
      row.address = seen->address;
      row.status = seen->status;
      if (!seen->mac.empty()) row.mac = seen->mac;
      row.lastSeen = now;
      row.missed = 0;
      changes.push_back({ChangeKind::Moved, row});
      continue;
    }
    WatchRow row;
    row.serial = seen->serial;
    row.address = seen->address;
    row.status = seen->status;
    row.mac = seen->mac;
    row.firstSeen = row.lastSeen = now;
    rows_.push_back(row);
    answered.push_back(true);
    changes.push_back({ChangeKind::Appeared, row});
  }

  std::vector<WatchRow> kept;
  for (size_t i = 0; i < rows_.size(); ++i) {
    WatchRow& row = rows_[i];
    if (!answered[i] && ++row.missed >= roundsToGone_) {
      changes.push_back({ChangeKind::Gone, row});
      continue;
    }
    kept.push_back(row);
  }
  rows_ = std::move(kept);
  return changes;
}

} // namespace netrova
