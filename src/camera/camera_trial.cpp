#include "camera/camera_trial.h"

#include <cmath>
#include <cstdio>

namespace dvr::camera {

std::string TrialResult::summary() const {
  if (!streaming)
    return status.reason;
  char text[160];
  if (status.frameRate > 0) {
    std::snprintf(text, sizeof text, "%s %dx%d at %g fps", status.codec.c_str(), status.width,
                  status.height, std::round(status.frameRate * 100) / 100);
  } else {
    std::snprintf(text, sizeof text, "%s %dx%d", status.codec.c_str(), status.width, status.height);
  }
  return text;
}

CameraTrial::CameraTrial(CameraConfig config)
    : m_session(
          std::make_unique<CameraSession>(std::move(config), static_cast<SessionView &>(*this))) {
  m_session->pipeline().setBurnLabels(false); // the camera's own picture, as it sends it
  m_session->start();
}

CameraTrial::~CameraTrial() { m_session.reset(); }

void CameraTrial::setImage(const QImage &image) {
  std::lock_guard guard(m_lock);
  if (m_picture.isNull())
    m_picture = image.copy(); // the picture path may reuse its buffers
}

std::optional<TrialResult> CameraTrial::result() {
  if (m_result)
    return m_result;
  const CameraStatus status = m_session->source().status();
  QImage picture;
  {
    std::lock_guard guard(m_lock);
    picture = m_picture;
  }
  if (status.phase == CameraPhase::Streaming && !picture.isNull()) {
    m_result = TrialResult{true, status, picture};
  } else if (status.phase == CameraPhase::Ended) {
    m_result = TrialResult{false, status, {}};
  } else {
    return std::nullopt;
  }
  m_session->stop();
  return m_result;
}

} // namespace dvr::camera
