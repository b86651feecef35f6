#pragma once

#include "media/video_codec.h"
#include "protocol/audio_track.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dvr::camera {

enum class CameraTransport { Tcp, Udp };

// One standard IP camera: where it is, who we are to it, and how its packets travel.
struct CameraConfig {
  std::string name;
  std::string url; // rtsp://host[:port]/path, without credentials (see setCameraUrl)
  std::string user;
  std::string password;
  CameraTransport transport = CameraTransport::Tcp;
  // Open and stream information together; then the longest silence before the stream counts as
  // lost. Ten seconds each; tests shorten them.
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds packetTimeout{10000};
};

// Sets config.url from a typed address; credentials typed in it ("rtsp://user:password@host/...")
// are moved to config.user and config.password unless those are already set. Returns an error
// text (without the credentials) when the address is not an RTSP URL.
std::optional<std::string> setCameraUrl(CameraConfig &config, const std::string &typed);

enum class CameraPhase { Idle, Connecting, Streaming, Ended };

// "idle", "connecting", "streaming", "ended".
const char *phaseName(CameraPhase phase);

// What a camera source is doing, with what it learned of the stream.
struct CameraStatus {
  CameraPhase phase = CameraPhase::Idle;
  std::string reason; // Ended: why, as a user reads it ("401 Unauthorized", "stream lost")
  std::string codec;  // "h264", "h265", "mjpeg"; empty before the stream is open
  int width = 0;      // of the pictures, as announced by the stream
  int height = 0;
  double frameRate = 0; // frames a second, 0 when unknown
  std::string server;   // the camera's "Server:" header; empty when it sent none
  // The stream's sound as "PCMU/8000" and the like, when the source was given somewhere to put it
  // and the camera sends some; empty otherwise.
  std::string audio;
};

// Where a source's frames go, on the source's thread.
class CameraFrameSink {
public:
  virtual ~CameraFrameSink() = default;
  // Before the first frame of a stream: how its frames are coded.
  virtual void streamStarting(const StreamCodec &codec) = 0;
  // One whole frame (an Annex B access unit with its parameter sets in front of key frames, or a
  // JPEG picture) that arrived at arrivalNs (steady clock). The bytes are valid during the call.
  virtual void frame(const uint8_t *bytes, int32_t length, int64_t arrivalNs) = 0;
  // After the last frame of the stream (it ended, or the source was stopped).
  virtual void streamStopped() = 0;
};

// Where a source's sound goes, on the source's thread. A source without one does not ask the
// camera for its sound at all.
class CameraAudioSink {
public:
  virtual ~CameraAudioSink() = default;
  // Before the first unit: how the sound is coded (a track the sound path can decode, or one
  // marked unsupported with the reason).
  virtual void audioStarting(const AudioTrack &track) = 0;
  // One coded unit (a G.711 or G.726 packet's payload, an AAC access unit); `sample` is the
  // position of its first sample in the track's clock, counted from the stream's start, or -1
  // when the camera sent none. The bytes are valid during the call.
  virtual void audioUnit(const uint8_t *bytes, int32_t length, int64_t sample) = 0;
};

// Reads one camera's RTSP stream with libavformat in a thread of its own. Nothing blocks: the
// connection and the stream information must come within connectTimeout, a packet within every
// packetTimeout, and stop() returns within about a tenth of a second (libavformat's reads and
// connects look at the stop flag that often). The only wait stop() cannot cut short is the name
// lookup of a camera given by host name.
//
// Its state (CameraStatus) goes to the status function on every change, from the source's thread
// or from the thread that calls start() or stop(); the function must not call start() or stop()
// itself. A source that ended stays ended until the next start().
class CameraSource {
public:
  using StatusFn = std::function<void(const CameraStatus &)>;

  CameraSource(CameraConfig config, StatusFn onStatus = {}, CameraFrameSink *sink = nullptr,
               CameraAudioSink *audioSink = nullptr);
  ~CameraSource();
  CameraSource(const CameraSource &) = delete;
  CameraSource &operator=(const CameraSource &) = delete;

  // Connects and streams (stops a running stream first). The phase is Connecting when it returns.
  void start();
  // Ends the stream (the sink hears streamStopped) and returns to Idle.
  void stop();

  CameraStatus status() const;
  // Waits until the phase is one of `phases` or the time-out passes; returns the phase then.
  CameraPhase waitForPhase(std::initializer_list<CameraPhase> phases,
                           std::chrono::milliseconds timeout) const;
  // The camera's URL as it may be shown and logged (no credentials).
  const std::string &shownUrl() const { return m_shownUrl; }
  const CameraConfig &config() const { return m_config; }

private:
  void run();
  // Opens and reads the stream until it ends or the source is stopped; the reason it ended
  // (empty when stopped). `status` gathers what is learned of the stream.
  std::string stream(CameraStatus &status);
  void publish(const CameraStatus &status);
  void setDeadline(std::chrono::milliseconds fromNow);
  bool deadlinePassed() const;
  // libavformat's interrupt callback: whether to give up the call it is in.
  static int onInterrupt(void *self);

  const CameraConfig m_config;
  const std::string m_shownUrl;
  const StatusFn m_onStatus;
  CameraFrameSink *const m_sink;
  CameraAudioSink *const m_audioSink;

  std::mutex m_controlLock; // serialises start and stop
  std::thread m_thread;

  // Read by libavformat's interrupt callback on the source's thread.
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closing{false}; // the stream is being closed: only the deadline counts
  std::atomic<int64_t> m_deadlineNs{0};

  mutable std::mutex m_statusLock; // guards m_status
  mutable std::condition_variable m_statusChanged;
  CameraStatus m_status;
};

} // namespace dvr::camera
