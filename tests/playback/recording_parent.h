#pragma once

#include "playback/calendar_parent.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdint>
#include <ostream>
#include <vector>

namespace dvr::test {

// One call a calendar made into its playback dialog.
struct ParentCall {
  enum Kind { LogDate, ResetSearchControls, SetGoBackEnabled, GoTo };
  Kind kind;
  int64_t value = 0; // the month, or the flag as 0 / 1
  bool operator==(const ParentCall &) const = default;
};

inline ParentCall logDate(int64_t month) { return {ParentCall::LogDate, month}; }
inline ParentCall reset(bool dayPicked) { return {ParentCall::ResetSearchControls, dayPicked}; }
inline ParentCall goBack(bool enabled) { return {ParentCall::SetGoBackEnabled, enabled}; }
inline ParentCall goTo() { return {ParentCall::GoTo, 0}; }

inline std::ostream &operator<<(std::ostream &os, const ParentCall &c) {
  static const char *const names[] = {"logDate", "resetSearchControls", "setGoBackEnabled",
                                      "goToSelectedDay"};
  return os << names[c.kind] << "(" << c.value << ")";
}

// Stands in for the playback dialog in the calendars' own tests and records what the calendar
// asks, and on which thread.
class RecordingParent : public CalendarParent {
public:
  void logDate(int32_t month) override { record(test::logDate(month)); }
  void resetSearchControls(bool dayPicked) override { record(reset(dayPicked)); }
  void setGoBackEnabled(bool enabled) override { record(goBack(enabled)); }
  void goToSelectedDay() override { record(goTo()); }

  // The calls so far, forgetting them.
  std::vector<ParentCall> take() {
    std::vector<ParentCall> out;
    out.swap(m_calls);
    return out;
  }
  const std::vector<ParentCall> &calls() const { return m_calls; }
  bool calledOffTheUiThread() const { return m_offUiThread; }

private:
  void record(ParentCall call) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
      m_offUiThread = true;
    m_calls.push_back(call);
  }
  std::vector<ParentCall> m_calls;
  bool m_offUiThread = false;
};

} // namespace dvr::test
