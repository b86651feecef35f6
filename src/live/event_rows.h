#pragma once

// The rows of an events panel: motion starts and ends of one or more recorders, newest first,
// with the same bound per recorder as a session keeps, and their CSV form.

#include "protocol/motion_events.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace dvr {

struct EventRow {
  int64_t timeMs = 0;   // Unix milliseconds on the recorder's clock, read as UTC
  std::string source;   // which recorder, as the panel's owner names it to itself
  std::string recorder; // the recorder as the user knows it (site name or address)
  int channel = 0;      // 0-based
  MotionChange change = MotionChange::Start;
};

class EventRows {
public:
  static constexpr size_t kMaxRowsPerSource = MotionEvents::kMaxRows;

  // Rows that happened, oldest first (as MotionEvents::rowsAfter gives them). A source over its
  // bound loses its oldest rows. Returns how many rows went (0 when none had to).
  size_t add(const std::vector<EventRow> &oldestFirst);
  void clear();

  size_t size() const { return m_rows.size(); }
  // Row 0 is the newest.
  const EventRow &at(size_t row) const { return m_rows.at(row); }
  const std::deque<EventRow> &rows() const { return m_rows; }

private:
  std::deque<EventRow> m_rows; // newest at the front
  std::map<std::string, size_t> m_perSource;
};

// "2014-03-05 13:45:30" (UTC, as the recorder's clock is shown everywhere in the client).
std::string eventTimeText(int64_t timeMs);
// "Motion start" / "Motion end", as the panel shows them.
const char *eventChangeText(MotionChange change);
// A header line and one line per row, newest first: time (ISO 8601, milliseconds, UTC), recorder,
// channel (as labelled, from 1) and event ("motion-start" / "motion-end", as dvr-cli prints them).
// Fields are quoted where a comma, quote or line break needs it, and a field that a spreadsheet
// would take for a formula is led by an apostrophe.
std::string eventsCsv(const std::deque<EventRow> &newestFirst);

} // namespace dvr
