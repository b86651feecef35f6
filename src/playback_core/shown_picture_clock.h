#pragma once

#include "playback_core/playback_rtp_clock.h"
#include "protocol/media_port.h"
#include "protocol/sender_report.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace dvr {

// The recorder time of the picture each playback channel shows. The receive thread notes each
// queued frame's RTP timestamp under its arrival time and hands over the sender reports; the
// render thread names the arrival time of each picture it puts on a tile (it rides through the
// decoder), which places that picture on the recorder's clock with the reports known by then.
// A frame's report may come right behind it (a recorder reports the new position after the
// first frame of a go-to), so pictures are placed when shown, not when received.
class ShownPictureClock {
public:
  static constexpr int kChannels = 16;
  // Frames between queueing and showing that can be placed; older ones are not timed. A render
  // thread that falls behind (a slow machine at X16) leaves as many frames queued as a channel's
  // 2 MiB queue holds: some hundreds of the small frames of a fast-forward stream.
  static constexpr int kPendingFrames = 2048;

  // Any thread: the transport state the session asked for.
  void transportChanged(int32_t code);
  // Receive thread.
  void senderReport(int channel, const SenderReport &report);
  void frameQueued(int channel, int64_t arrivalNs, uint32_t rtpTimestamp);
  // Render thread: the picture of the frame that arrived at `arrivalNs` is on the tile now.
  void pictureShown(int channel, int64_t arrivalNs);
  // Any thread.
  ShownPicture shown(int channel) const;
  // Between sessions: no reports, no frames, no pictures.
  void reset();

private:
  struct Pending {
    int64_t arrivalNs = 0;
    uint32_t rtp = 0;
  };
  struct Channel {
    PlaybackRtpClock clock;
    std::vector<Pending> pending = std::vector<Pending>(kPendingFrames); // on the heap: 32 KiB
    int next = 0; // where the next queued frame goes
    ShownPicture shown;
  };

  mutable std::mutex m_lock; // guards m_channels and m_serial
  std::array<Channel, kChannels> m_channels{};
  uint64_t m_serial = 0;
};

} // namespace dvr
