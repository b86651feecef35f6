#pragma once

#include "camera/camera_session.h"
#include "media/tile_sink.h"
#include "protocol/session_view.h"

#include <QImage>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace dvr::camera {

// What a short trial of a camera found: its first picture and what the stream is, or the
// server's answer (or that there was none).
struct TrialResult {
  bool streaming = false;
  CameraStatus status; // codec, size, frame rate; or the reason it ended
  QImage picture;      // the first picture (streaming only)

  // "h264 704x480 at 30 fps" when streaming, else the reason ("401 Unauthorized", "no answer
  // within 10 s").
  std::string summary() const;
};

// Streams a camera just long enough to show one picture (the Add Camera dialog's Test button):
// it starts at once, and result() has an answer once a picture has come or the stream ended.
// Destroying it stops the stream. Polled from one thread; the picture arrives on the stream's.
class CameraTrial final : private SessionView, private TileSink {
public:
  explicit CameraTrial(CameraConfig config);
  ~CameraTrial() override;
  CameraTrial(const CameraTrial &) = delete;
  CameraTrial &operator=(const CameraTrial &) = delete;

  // The answer, once there is one (then the stream is stopped).
  std::optional<TrialResult> result();

private:
  // SessionView
  TileSink *getView(int channel) override { return channel == 0 ? this : nullptr; }
  int selectedChannel() const override { return -1; }
  // TileSink, on the picture path's thread
  void setImage(const QImage &image) override;
  void showLogo() override {}
  double tileWidth() const override { return 0; }

  mutable std::mutex m_lock; // guards m_picture
  QImage m_picture;
  std::optional<TrialResult> m_result;      // the polling thread's
  std::unique_ptr<CameraSession> m_session; // last: it feeds the fields above
};

} // namespace dvr::camera
