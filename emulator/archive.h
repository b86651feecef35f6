#pragma once

#include <cstdint>
#include <vector>

#include "command_codes.h"
#include "emulator_options.h"

// The simulated archive: which days hold recordings, and the clock of one playback session.
namespace emu {

class Archive {
public:
  // Empty `days`: every day of the 60 days up to and including the day of `nowUnix`.
  Archive(const std::vector<MonthDays> &days, int64_t nowUnix);

  // Day mask of the month that starts at `monthStart` (00:00:00 UTC of its first day).
  uint32_t dayMask(int64_t monthStart) const;
  bool dayRecorded(int64_t anyTimeOfDay) const;
  // One byte per two minutes of the day (720 used of 750): 1 where the day holds recordings.
  void timeLine(int64_t day, uint8_t (&out)[kTimeLineSize]) const;

private:
  std::vector<MonthDays> months_;
};

// Unix time of 00:00:00 UTC on the first day of (year, month).
int64_t monthStartUtc(int year, int month);

// Transport state of one playback session, driven by search-transfer commands. Times are wall
// seconds on a steady clock, positions archive Unix seconds (with fractions).
class PlaybackClock {
public:
  enum class State { Stopped, Playing, Paused };
  struct Effect {
    bool known = true;  // the command code is one the recorder understands
    int stepFrames = 0; // +1 / -1: send exactly one frame now
    bool restartStream = false; // a new position: the next frame sent must be a key frame
  };

  // Applies the `cmd` byte of a search transfer with its begin time (0 = keep the position).
  Effect apply(int cmd, int64_t beginTime, double now, int fps);
  double position(double now) const;
  State state() const { return state_; }
  int speed() const { return speed_; } // signed: negative plays backwards

private:
  void rebase(double now);

  State state_ = State::Stopped;
  int speed_ = 0;
  double basePosition_ = 0;
  double baseWall_ = 0;
};

} // namespace emu
