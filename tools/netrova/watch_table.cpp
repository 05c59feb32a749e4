#include "tools/netrova/watch_table.h"

#include <algorithm>
#include <cstdio>

#include "tools/netrova/wall_clock.h"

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

std::pair<WatchTable::SerialRows::const_iterator, WatchTable::SerialRows::const_iterator> WatchTable::RowsOf(
    uint32_t serial) const {
  return std::equal_range(bySerial_.begin(), bySerial_.end(), std::make_pair(serial, size_t(0)),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
}

size_t WatchTable::Find(uint32_t serial, const std::string& address) const {
  const auto rows = RowsOf(serial);
  for (auto each = rows.first; each != rows.second; ++each)
    if (rows_[each->second].address == address) return each->second;
  return rows_.size();
}

void WatchTable::IndexRows() {
  bySerial_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) bySerial_.emplace_back(rows_[i].serial, i);
  std::sort(bySerial_.begin(), bySerial_.end());
}

std::string WatchTable::KnownMac(uint32_t serial, const std::string& address) const {
  const size_t i = Find(serial, address);
  return i < rows_.size() ? rows_[i].mac : std::string();
}

std::vector<Change> WatchTable::Round(const std::vector<Sighting>& heard, int64_t now) {
  std::vector<Change> changes;
  std::vector<bool> answered(rows_.size(), false);
  std::vector<const Sighting*> fresh; // answers at no row's address for their serial

  // The index holds the rows as the round found them: the rows it adds are
  // answered, so never looked for, and a row that moves is taken by serial.
  for (const Sighting& seen : heard) {
    const size_t i = Find(seen.serial, seen.address);
    if (i == rows_.size()) {
      fresh.push_back(&seen);
      continue;
    }
    WatchRow& row = rows_[i];
    answered[i] = true;
    row.lastSeen = now;
    row.missed = 0;
    if (row.mac.empty()) row.mac = seen.mac;
    if (row.gone) {
      // Back where it went from: live again, as a tracker that has appeared.
      row.gone = false;
      row.goneAt = 0;
      row.previous.clear();
      row.status = seen.status;
      changes.push_back({ChangeKind::Appeared, row});
      continue;
    }
    if (row.status != seen.status) {
      row.status = seen.status;
      changes.push_back({ChangeKind::Status, row});
    }
  }

  for (const Sighting* seen : fresh) {
    size_t i = rows_.size();
    const auto same = RowsOf(seen->serial);
    for (auto each = same.first; each != same.second && i == rows_.size(); ++each)
      if (!answered[each->second] && !rows_[each->second].gone) i = each->second;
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

  std::vector<bool> moved = MovesFromSilentAddresses(answered, now, &changes);

  for (size_t i = 0; i < rows_.size(); ++i) {
    WatchRow& row = rows_[i];
    if (moved[i] || answered[i] || row.gone || ++row.missed < roundsToGone_) continue;
    changes.push_back({ChangeKind::Gone, row});
    row.gone = true;
    row.goneAt = now;
  }
  Forget(moved, now);
  IndexRows();
  return changes;
}

std::vector<bool> WatchTable::MovesFromSilentAddresses(const std::vector<bool>& answered, int64_t now,
                                                       std::vector<Change>* changes) {
  std::vector<bool> moved(rows_.size(), false);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const WatchRow& old = rows_[i];
    if (answered[i] || old.gone) continue;
    const auto same = RowsOf(old.serial);
    for (auto each = same.first; each != same.second; ++each) {
      const size_t j = each->second;
      WatchRow& row = rows_[j];
      // The serial's other address came up while it still answered here
      // (in the same round, or later), and now answers alone: the tracker
      // moved there. Two addresses known together all along are two
      // devices, whatever a lost answer says.
      if (j == i || moved[j] || !answered[j] || row.gone || row.serial != old.serial) continue;
      if (!(row.firstSeen > old.firstSeen && row.firstSeen >= old.lastSeen && row.firstSeen < now)) continue;
      row.previous = old.address;
      if (row.mac.empty()) row.mac = old.mac;
      changes->push_back({ChangeKind::Moved, row});
      moved[i] = true;
      break;
    }
  }
  return moved;
}

void WatchTable::Forget(const std::vector<bool>& moved, int64_t now) {
  size_t kept = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const WatchRow& row = rows_[i];
    if (moved[i] || (row.gone && now - row.goneAt >= forgetAfterMs_)) continue;
    if (kept != i) rows_[kept] = std::move(rows_[i]);
    ++kept;
  }
  rows_.resize(kept);
}

void WarningLog::Round(const std::vector<std::string>& warnings, int64_t now) {
  if (warnings.empty()) return;
  bool again = lastRound_ == warnings.size();
  // The last round's lines are the newest ones, at the end; lastRound_ never exceeds the number of
  // lines, so this cannot wrap.
  const size_t from = lines_.size() - lastRound_;
  for (size_t i = 0; again && i < warnings.size(); ++i) again = lines_[from + i].text == warnings[i];
  if (again) {
    for (size_t i = from; i < lines_.size(); ++i) {
      lines_[i].last = now;
      ++lines_[i].count;
    }
    return;
  }
  for (const std::string& text : warnings) lines_.push_back({text, now, now, 1});
  lastRound_ = warnings.size();
  // Drops the oldest lines: four kept and three new make seven, and the first two go.
  if (lines_.size() > kLinesKept) lines_.erase(lines_.begin(), lines_.end() - kLinesKept);
  // One round may bring more warnings than are kept; without this cap the subtraction above would
  // wrap.
  if (lastRound_ > lines_.size()) lastRound_ = lines_.size();
}

std::vector<const WatchRow*> RowsByAddress(const WatchTable& table) {
  // The address as a number, so that .9 comes before .10 and .100.
  const auto number = [](const std::string& address) {
    uint32_t value = 0, part = 0;
    for (char c : address) {
      if (c == '.') {
        value = value << 8 | part;
        part = 0;
      } else if (c >= '0' && c <= '9') {
        part = part * 10 + uint32_t(c - '0');
      }
    }
    return value << 8 | part;
  };
  // Each address read once, not at every comparison: a big site has
  // thousands of rows.
  std::vector<std::pair<uint32_t, const WatchRow*>> keyed;
  keyed.reserve(table.Rows().size());
  for (const WatchRow& row : table.Rows()) keyed.emplace_back(number(row.address), &row);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->serial < b.second->serial;
  });
  std::vector<const WatchRow*> rows;
  rows.reserve(keyed.size());
  for (const auto& each : keyed) rows.push_back(each.second);
  return rows;
}

std::vector<std::string> ScreenLines(const WatchTable& table, const WarningLog& warnings,
                                     const std::string& footer, int offsetMinutes) {
  const auto time = [offsetMinutes](int64_t millis) { return TimeOfDayText(millis, offsetMinutes); };
  std::vector<std::string> lines = {
      "serial     address         status     mac                first seen  last seen"};
  char text[160];
  for (const WatchRow* each : RowsByAddress(table)) {
    const WatchRow& row = *each;
    std::snprintf(text, sizeof text, "%-10lu %-15s %-10lu %-17s  %-10s  %s", (unsigned long)row.serial,
                  row.address.c_str(), (unsigned long)row.status, row.mac.empty() ? "-" : row.mac.c_str(),
                  time(row.firstSeen).c_str(), time(row.lastSeen).c_str());
    lines.push_back(text);
    if (!row.previous.empty()) lines.push_back("           moved from " + row.previous);
    if (row.gone) lines.push_back("           gone at " + time(row.goneAt));
  }
  if (table.Rows().empty()) lines.push_back("(no tracker)");
  lines.push_back("");
  lines.push_back(footer);
  // The count and the times first: a line too long for the terminal is cut
  // at its end.
  for (const WarningLine& line : warnings.Lines()) {
    if (line.count == 1)
      lines.push_back(time(line.first) + "  " + line.text);
    else
      lines.push_back(time(line.last) + "  " + std::to_string(line.count) + " times since " +
                      time(line.first) + ": " + line.text);
  }
  return lines;
}

} // namespace netrova
