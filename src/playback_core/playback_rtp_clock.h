#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace dvr {

// Places the frames of one playback channel on the recorder's clock (90 kHz ticks since 1970,
// read as UTC) at any speed and in either direction. A sender report pairs an RTP timestamp with
// the recorder time of the same instant; a frame lies from the report as far as its RTP
// timestamp says, times the rate at which the recorder's time runs against its RTP clock. At
// fast forward a recorder may keep its RTP clock at the frame pace while its time runs 16 times
// as fast, so the rate is measured from two reports of the same transport state; until there
// are two, it is the speed the transport was asked for. Each report starts a stretch, and a
// frame is placed from the last report at or before its RTP timestamp, so frames still on their
// way from before a change keep the stretch they were sent in. Pure: no threads.
class PlaybackRtpClock {
public:
  static constexpr int64_t kTicksPerSecond = 90000;

  // A new transport state of `rate` recorder seconds per second (negative backwards, 0 while
  // paused): the next report begins its first stretch.
  void transportChanged(int rate);
  // A sender report: the recorder time (ticks since 1970) at RTP time `rtp`.
  void senderReport(int64_t recorderTicks, uint32_t rtp);
  // The recorder time of the frame with this RTP timestamp; nullopt before the first report.
  std::optional<int64_t> frameTime(uint32_t rtp) const;
  // Back to no reports, at X1.
  void reset();

  // A measured rate is taken only over at least this much RTP time (between two reports a second
  // apart there is far more), and only within this bound and in the direction asked for.
  static constexpr int32_t kMinMeasuredSpan = kTicksPerSecond / 2;
  static constexpr double kMaxRate = 64.0;

private:
  struct Stretch {
    int64_t ticks = 0;
    uint32_t rtp = 0;
    double rate = 1.0;
  };
  static constexpr int kStretches = 8;

  std::array<Stretch, kStretches> m_stretches{};
  int m_count = 0; // stretches held, the newest at m_newest
  int m_newest = 0;
  int m_askedRate = 1;
  bool m_newState = true; // the next report is the first of a transport state
};

} // namespace dvr
