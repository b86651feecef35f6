#pragma once

#include "camera/camera_sound.h"
#include "camera/camera_source.h"
#include "media/live_media_pipeline.h"

#include <atomic>
#include <cstdint>

namespace dvr {
class SessionView;
}

namespace dvr::camera {

// One camera on the picture path a recorder channel uses: its source reads the stream and hands
// each frame to channel 0 of its own LiveMediaPipeline, whose decoder thread decodes it and whose
// presenter converts and labels it for the tile that view.getView(0) gives. The tile cannot tell
// it from a recorder's channel: same images, same figures, same snapshot and zoom calls.
//
// Each stream (each start() that gets as far as streaming) starts the decoder and render threads
// with the stream's codec; when it ends they stop and the tile shows the logo, as at the end of a
// recorder's session.
class CameraSession final : private CameraFrameSink {
public:
  // `withSound`: the camera is asked for its sound too, which sound() hands to a speaker.
  CameraSession(CameraConfig config, SessionView &view, CameraSource::StatusFn onStatus = {},
                bool withSound = false);
  ~CameraSession() override;
  CameraSession(const CameraSession &) = delete;
  CameraSession &operator=(const CameraSession &) = delete;

  void start() { m_source.start(); }
  void stop() { m_source.stop(); }
  CameraSource &source() { return m_source; }
  const CameraSource &source() const { return m_source; }
  // Figures (channel 0), label switch.
  LiveMediaPipeline &pipeline() { return m_pipeline; }
  // The camera's sound (nothing comes unless the session was made with sound).
  CameraSound &sound() { return m_sound; }

private:
  // CameraFrameSink, on the source's thread.
  void streamStarting(const StreamCodec &codec) override;
  void frame(const uint8_t *bytes, int32_t length, int64_t arrivalNs) override;
  void streamStopped() override;

  // The decoders wind down when it turns negative; a camera session never fails it, its source
  // ends instead. Declared before the pipeline, which keeps a reference to it.
  std::atomic<int32_t> m_lastErrno{0};
  LiveMediaPipeline m_pipeline;
  CameraSound m_sound;
  CameraSource m_source; // stopped first: it is the last member
};

} // namespace dvr::camera
