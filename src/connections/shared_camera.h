#pragma once

#include "camera/camera_session.h"
#include "connections/shared_state.h"
#include "wall/reconnect_schedule.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dvr {

// Whether a camera's end text is a refusal that no retry gets past: the server turned the
// request down ("401 Unauthorized", "403 Forbidden", "404 Not Found").
bool isCameraRefusal(const std::string &reason);

// One camera's session kept up for every wall that shows it: it starts the stream, and after the
// stream is lost or a try fails starts it again on the recorders' reconnect schedule (1, 2, 4, 8,
// 16, then every 30 s, with jitter). A refusal ends the tries and its text stays. The camera's
// pictures go to `view` (channel 0), which must outlive this object.
//
// The source's status reaches the keeper thread through a queue; only the keeper thread starts
// the source and uses the schedule. The destructor stops the tries, then the session, in that
// order (the session's status function lands in this object's queue until the end).
class SharedCamera final {
public:
  // Starts the first try at once; the name and the shown URL go to the log.
  SharedCamera(camera::CameraConfig config, SessionView &view);
  ~SharedCamera();
  SharedCamera(const SharedCamera &) = delete;
  SharedCamera &operator=(const SharedCamera &) = delete;

  // The state now, from any thread. kind Connected is "streaming"; text is "Connecting...",
  // "Streaming", "Disconnected" or "Connection Failed" while a retry waits, or the refusal.
  SharedState state() const;
  // Why the last stream or try ended, as the camera source said it ("stream lost", "no answer
  // within 10 s"); empty before any end. Any thread.
  std::string lastReason() const;
  // What the source knows of the stream now (codec, size, frame rate). Any thread.
  camera::CameraStatus streamStatus() const { return m_session.source().status(); }
  // Figures of the camera's picture path (channel 0).
  LiveMediaPipeline &pipeline() { return m_session.pipeline(); }
  // The camera's sound, for a speaker (decoded only while one listens).
  camera::CameraSound &sound() { return m_session.sound(); }

private:
  using TimePoint = wall::ReconnectSchedule::TimePoint;

  void statusChanged(const camera::CameraStatus &status);
  void run();
  void apply(const camera::CameraStatus &status); // m_lock held

  static constexpr size_t kMaxPendingChanges = 64;

  const std::string m_name;
  wall::ReconnectSchedule m_schedule; // the keeper thread's alone

  mutable std::mutex m_lock; // guards the fields below
  std::condition_variable m_wake;
  std::deque<camera::CameraStatus> m_changes;
  bool m_stopping = false;
  bool m_retrying = false;
  bool m_streamed = false; // the session being ended had streamed
  SharedState m_state;
  std::string m_lastReason;
  std::optional<TimePoint> m_nextTry;

  camera::CameraSession m_session; // its status function uses the fields above
  std::thread m_thread;            // last: it runs on everything above
};

// "idle", "connecting", "streaming", "reconnecting", "refused": a camera's kind of state.
const char *cameraKindName(SharedKind kind);

} // namespace dvr
