/*
 * Answers which days of the simulated archive hold recordings and tracks where a playback session
 * stands in it. Recorded days are kept as one bit mask per month, bit 0 being the 1st, and every
 * lookup breaks a Unix time down in UTC. The playback clock stores no running position: it keeps a
 * position, the wall time it was valid at and a signed speed, and works out the rest on request.
 */
#include "archive.h"

#include <ctime>

namespace emu {

int64_t monthStartUtc(int year, int month) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = 1;
  return static_cast<int64_t>(timegm(&tm));
}

Archive::Archive(const std::vector<MonthDays> &days, int64_t nowUnix) : months_(days) {
  if (!months_.empty()) {
    return;
  }
  // Rounds down to 00:00 UTC, so stepping back by 86400 seconds lands on each earlier day once.
  const int64_t today = nowUnix - (nowUnix % 86400);
  for (int back = 59; back >= 0; --back) {
    const time_t t = static_cast<time_t>(today - back * 86400LL);
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    const int month = tm.tm_mon + 1;
    // Days come oldest first, so a new month can be told by looking at the last entry alone.
    if (months_.empty() || months_.back().year != year || months_.back().month != month) {
      months_.push_back(MonthDays{year, month, 0});
    }
    months_.back().mask |= 1u << (tm.tm_mday - 1);
  }
}

uint32_t Archive::dayMask(int64_t monthStart) const {
  const time_t t = static_cast<time_t>(monthStart);
  std::tm tm{};
  gmtime_r(&t, &tm);
  uint32_t mask = 0;
  for (const MonthDays &m : months_) {
    if (m.year == tm.tm_year + 1900 && m.month == tm.tm_mon + 1) {
      // Combined with OR, so a month listed more than once yields all of its days.
      mask |= m.mask;
    }
  }
  return mask;
}

bool Archive::dayRecorded(int64_t anyTimeOfDay) const {
  const time_t t = static_cast<time_t>(anyTimeOfDay);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const uint32_t mask = dayMask(monthStartUtc(tm.tm_year + 1900, tm.tm_mon + 1));
  return (mask >> (tm.tm_mday - 1)) & 1u;
}

void Archive::timeLine(int64_t day, uint8_t (&out)[kTimeLineSize]) const {
  const uint8_t v = dayRecorded(day) ? 1 : 0;
  for (int i = 0; i < kTimeLineSize; ++i) {
    out[i] = i < 720 ? v : 0;
  }
}

void PlaybackClock::rebase(double now) {
  // The position must be taken before baseWall_ moves, as position() measures from the old one.
  basePosition_ = position(now);
  baseWall_ = now;
}

double PlaybackClock::position(double now) const {
  if (state_ != State::Playing) {
    return basePosition_;
  }
  return basePosition_ + (now - baseWall_) * speed_;
}

PlaybackClock::Effect PlaybackClock::apply(int cmd, int64_t beginTime, double now, int fps) {
  Effect e;
  // Settles the time played so far at the old speed before the speed changes: from position 1000
  // at speed 4, three seconds later the new base is 1012.
  rebase(now);
  if (beginTime != 0) {
    basePosition_ = static_cast<double>(beginTime);
    e.restartStream = true;
  }
  int speed = 0;
  switch (cmd) {
  case 0:
    // Stop, unless a begin time comes with it: the client's go-to during normal playback.
    if (beginTime == 0) {
      state_ = State::Stopped;
      speed_ = 0;
      return e;
    }
    speed = 1;
    break;
  case 1: case 3: speed = 1; break;
  case 2: speed = -1; break;
  case 8: speed = -2; break;
  case 9: speed = -4; break;
  case 10: speed = -8; break;
  case 11: speed = 2; break;
  case 12: speed = 4; break;
  case 13: speed = 8; break;
  case 14: speed = -16; break;
  case 15: speed = 16; break;
  case 17: speed = -32; break;
  case 4:
  case 5: {
    const int dir = cmd == 4 ? 1 : -1;
    state_ = State::Paused;
    speed_ = 0;
    // A step moves the base by one frame's duration, 0.04 s at 25 fps, and leaves the session
    // paused.
    basePosition_ += dir * (1.0 / (fps > 0 ? fps : 30));
    e.stepFrames = dir;
    return e;
  }
  case 16:
    state_ = State::Paused;
    speed_ = 0;
    return e;
  default:
    e.known = false;
    return e;
  }
  // Resuming from a pause continues the stream; starting from a stop needs a key frame first.
  if (state_ == State::Stopped) {
    e.restartStream = true;
  }
  state_ = State::Playing;
  speed_ = speed;
  return e;
}

} // namespace emu
