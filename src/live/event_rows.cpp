/*
 * Keeps the motion rows of several recorders in one newest-first list and writes such a list as
 * CSV. Each added row goes to the front and is counted under its source, so a busy recorder pushes
 * out only its own oldest rows. The list and the counts have to change together.
 */
#include "live/event_rows.h"

#include <cstdio>
#include <ctime>

namespace dvr {

size_t EventRows::add(const std::vector<EventRow> &oldestFirst) {
  size_t dropped = 0;
  for (const EventRow &row : oldestFirst) {
    m_rows.push_front(row);
    // A source not seen before starts at 0.
    size_t &count = m_perSource[row.source];
    if (++count <= kMaxRowsPerSource)
      continue;
    // The source's oldest row is the last of its rows in the list.
    for (auto it = m_rows.end(); it != m_rows.begin();) {
      --it;
      if (it->source == row.source) {
        m_rows.erase(it);
        --count;
        ++dropped;
        break;
      }
    }
  }
  return dropped;
}

void EventRows::clear() {
  m_rows.clear();
  m_perSource.clear();
}

namespace {

std::string utcText(int64_t timeMs, const char *format, bool milliseconds) {
  // Division cuts toward zero, so times before 1970 are shifted to round down: -1 ms gives second
  // -1 and 999 ms.
  const int64_t seconds = timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
  const auto t = static_cast<time_t>(seconds);
  tm parts{};
  if (gmtime_r(&t, &parts) == nullptr)
    return "?";
  char text[64];
  size_t n = std::strftime(text, sizeof text, format, &parts);
  if (milliseconds && n < sizeof text)
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(timeMs - seconds * 1000));
  return text;
}

std::string csvField(const std::string &text) {
  std::string field = text;
  // A leading =, +, - or @ makes a spreadsheet run the cell as a formula.
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
    field.insert(field.begin(), '\'');
  // Tested after the apostrophe went in, so "=A,B" ends up both led by one and quoted.
  if (field.find_first_of(",\"\r\n") == std::string::npos)
    return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

} // namespace

std::string eventTimeText(int64_t timeMs) { return utcText(timeMs, "%Y-%m-%d %H:%M:%S", false); }

const char *eventChangeText(MotionChange change) {
  return change == MotionChange::Start ? "Motion start" : "Motion end";
}

std::string eventsCsv(const std::deque<EventRow> &newestFirst) {
  std::string out = "time,recorder,channel,event\n";
  for (const EventRow &row : newestFirst) {
    out += utcText(row.timeMs, "%Y-%m-%dT%H:%M:%S", true);
    out += ',';
    out += csvField(row.recorder);
    out += ',';
    out += std::to_string(row.channel + 1);
    out += ',';
    out += motionChangeName(row.change);
    out += '\n';
  }
  return out;
}

} // namespace dvr
