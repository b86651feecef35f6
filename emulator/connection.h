#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_stream.h"
#include "h264_encoder.h"
#include "request_reader.h"
#include "rtp_packetizer.h"
#include "server_context.h"
#include "strict_checks.h"
#include "synthetic_picture.h"
#include "unique_fd.h"

// One client connection, which is one channel: a reader thread that answers requests and a
// stream thread that paces video, sender reports and status events. Sends of both threads are
// serialised so that a reply never lands inside an interleaved packet.
namespace emu {

class Connection {
public:
  Connection(ServerContext &ctx, UniqueFd fd, int id, std::string peer);
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  void start();
  // Asks both threads to end without waiting for them; `abortive` resets the connection when
  // its socket is closed (no orderly end), as when the recorder goes down.
  void requestStop(bool abortive);
  // Ends both threads (after requestStop: waits for them); safe to call more than once. The
  // socket is closed when the connection is destroyed.
  void stop();
  bool finished() const { return finished_.load() || (readerDone_.load() && streamerDone_.load()); }
  int id() const { return id_; }

private:
  using Clock = std::chrono::steady_clock;

  // Reader side (connection.cpp)
  void readLoop();
  void handleRequest(const Request &r);
  void handleGetParameter(const Request &r, const std::string &cseq);
  void handleSearchTransfer(const std::vector<uint8_t> &b, int32_t groupKey, int8_t &result);
  void handlePtz(int8_t cmd, int8_t &result);
  void deviation(const std::string &text);
  std::string tag() const;

  // Sending
  bool sendReply(std::string text, const std::vector<uint8_t> &body = {});
  bool sendRaw(const uint8_t *data, size_t size);
  bool silenced() const;
  void logStallOnce();
  // Whether the fault options hit this connection (all, or only the one of --fault-channel).
  bool faultsApply() const;

  // Stream side (connection_stream.cpp)
  void streamLoop();
  // The picture of media-clock tick `tick` (frame periods since the session's PLAY).
  void streamLive(std::vector<uint8_t> &out, int64_t tick);
  // The sound due by tick `tick`; starts and stops the sound as the client switches it.
  void streamSound(std::vector<uint8_t> &out, int64_t tick);
  // A "QEVV" report of the --motion schedule when the mask changed or a second has passed.
  void appendMotionReport(std::vector<uint8_t> &out, Clock::time_point now);
  void appendEventReport(uint16_t mask, std::vector<uint8_t> &out);
  void logMediaStart() const;
  void streamPlayback(std::vector<uint8_t> &out);
  // One archive picture of the channel at archive time `position`, with its time burnt in.
  void appendArchivePicture(double position, bool forceIdr, std::vector<uint8_t> &out);
  const PacketizedFrame *nextLoopFrame();
  void appendFrame(const PacketizedFrame &f, std::vector<uint8_t> &out);
  void appendOversizedFrame(std::vector<uint8_t> &out);
  void stepPtz(double dt);

  ServerContext &ctx_;
  UniqueFd fd_;
  const int id_;
  const std::string peer_;
  const Clock::time_point accepted_;

  std::thread reader_;
  std::thread streamer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> readerDone_{false};
  std::atomic<bool> streamerDone_{false};
  std::mutex wakeMutex_; // pairs with wake_ for the stream thread's sleeps
  std::condition_variable wake_;

  std::mutex sendMutex_; // one writer at a time on the socket
  std::atomic<bool> dead_{false};
  std::atomic<bool> abortive_{false};
  std::atomic<bool> stallLogged_{false};

  // Protocol state; written by the reader thread, read by the stream thread where atomic.
  ConnectionFacts facts_;
  RequestReader reader_state_;
  int requestCount_ = 0;
  std::atomic<int> channel_{-1};
  std::atomic<bool> live_{true};
  std::atomic<bool> played_{false};
  std::atomic<bool> videoOn_{false};
  std::atomic<bool> audioOn_{false};
  std::atomic<bool> audioSetUp_{false};
  // Held by the stream thread from reading audioOn_ until that turn is sent, and by the reader
  // while switching the sound, so that no sound packet follows the reply that switches it off.
  std::mutex audioMutex_;
  std::atomic<Clock::rep> loginAt_{0}; // steady time of the accepted login; 0 before it
  std::atomic<bool> lastWasGetParameter_{false};
  std::atomic<uint64_t> videoRestart_{0}; // bumped when video is switched on
  std::string sessionValue_;              // "12345678;timeout=60"
  int32_t session_ = 0;

  std::mutex ptzMutex_; // guards the PTZ fields
  PtzView view_;
  double panSpeedX_ = 0, panSpeedY_ = 0, zoomSpeed_ = 0;

  std::mutex groupMutex_; // guards group_
  std::shared_ptr<PlaybackGroup> group_;

  // Stream thread only.
  std::shared_ptr<const Clip> clip_;
  std::string clipError_;
  size_t loopIndex_ = 0;
  uint64_t seenVideoRestart_ = 0;
  std::unique_ptr<RtpStream> video_;
  std::unique_ptr<AudioStream> sound_; // made at the first switch-on, when the channel is known
  uint32_t videoTs_ = 0;
  // The media clock: tick 0 is the first frame period after PLAY, at both tracks' RTP time 0.
  // Live pictures carry their tick's timestamp and sender reports pair each track's RTP time
  // with the wall time of the same tick, so the two tracks line up at a receiver.
  std::optional<Clock::time_point> mediaEpoch_;
  double mediaEpochWall_ = 0;
  // The RTP timestamp of the picture sent in this turn of the stream loop, if one was: a sender
  // report of this turn pairs the clock with it (the picture shows that moment), not with the
  // picture still to come.
  std::optional<uint32_t> turnPictureTs_;
  std::unique_ptr<H264Encoder> liveEncoder_; // pictures encoded as they are sent (PTZ, --av-sync)
  bool ptzLive_ = false;
  uint64_t relayCursor_ = 0;
  bool relayWaitIdr_ = true;
  std::mt19937 dropRandom_;
  uint64_t seenGroupRestart_ = 0;
  uint64_t seenStep_ = 0;
  uint64_t seenCommand_ = 0;
  std::unique_ptr<H264Encoder> archiveEncoder_;
  bool archiveNeedsIdr_ = true;
  uint16_t eventMask_ = 0;
  bool motionReported_ = false;
  uint16_t motionSent_ = 0;
  Clock::time_point nextMotionReport_{};
};

} // namespace emu
