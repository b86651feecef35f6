#include "camera/camera_session.h"

namespace dvr::camera {

namespace {
constexpr int kChannel = 0;
}

CameraSession::CameraSession(CameraConfig config, SessionView &view,
                             CameraSource::StatusFn onStatus, bool withSound)
    : m_pipeline(view, m_lastErrno),
      m_source(std::move(config), std::move(onStatus), this, withSound ? &m_sound : nullptr) {}

CameraSession::~CameraSession() {
  // The source's thread drives the pipeline: it goes first, then the pipeline's threads.
  m_source.stop();
  m_pipeline.stopRenderThread();
  m_pipeline.stopDecoderThreads();
}

void CameraSession::streamStarting(const StreamCodec &codec) {
  m_pipeline.stopRenderThread();
  m_pipeline.stopDecoderThreads();
  m_pipeline.resetSession();
  m_pipeline.setChannelCodec(kChannel, codec);
  m_pipeline.startDecoderThreads(1);
  m_pipeline.startRenderThread(1);
}

void CameraSession::frame(const uint8_t *bytes, int32_t length, int64_t arrivalNs) {
  m_pipeline.deliverFrame(kChannel, bytes, length, arrivalNs);
}

void CameraSession::streamStopped() {
  // As at the end of a recorder's session: the render thread first (the tile shows the logo),
  // then the decoders; the speaker stops too.
  m_pipeline.stopRenderThread();
  m_pipeline.stopDecoderThreads();
  m_sound.audioStopped();
}

} // namespace dvr::camera
