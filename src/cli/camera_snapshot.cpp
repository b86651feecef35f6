// dvr-cli snapshot rtsp://...: saves the camera's first decoded picture as PNG.
#include "camera/camera_session.h"
#include "cli/camera_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace dvr::cli {

namespace {

// Keeps the first picture it is given.
class FirstCameraPicture : public TileSink {
public:
  // Takes the first picture that is not null and ignores later ones. A null image leaves m_image
  // null, so waiters wake, find their condition unmet and go on waiting.
  void setImage(const QImage &image) override {
    {
      std::lock_guard guard(m_lock);
      if (!m_image.isNull())
        return;
      // copy() duplicates the pixels, so the kept picture does not depend on the caller's buffer
      // once this call has returned.
      m_image = image.copy();
    }
    m_arrived.notify_all();
  }
  void showLogo() override {}
  double tileWidth() const override { return 0; }

  bool waitForPicture(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    // The condition is tested before sleeping, so a picture that came earlier gives true at once,
    // and a stray wake-up does not end the wait.
    return m_arrived.wait_for(guard, timeout, [&] { return !m_image.isNull(); });
  }
  QImage image() const {
    std::lock_guard guard(m_lock);
    return m_image;
  }

private:
  mutable std::mutex m_lock; // guards m_image
  mutable std::condition_variable m_arrived;
  QImage m_image;
};

} // namespace

int cameraSnapshotCommand(const std::vector<std::string> &args) {
  CameraOptions options;
  if (auto error =
          parseCameraOptions(args, {"--label"}, {"--channel", "--out", "--timeout"}, options)) {
    std::fprintf(stderr, "dvr-cli snapshot: %s\n", error->c_str());
    return 2;
  }
  const std::string out = options.extra["--out"];
  // atoi gives 0 for text that does not start with a number, and the check below refuses 0.
  const int timeoutSeconds =
      options.extra.count("--timeout") ? std::atoi(options.extra["--timeout"].c_str()) : 30;
  // A camera is one channel; --channel 1 is accepted for scripts written for recorders.
  const bool channelOk = !options.extra.count("--channel") || options.extra["--channel"] == "1";
  if (out.empty() || timeoutSeconds <= 0 || !channelOk) {
    std::fprintf(stderr, "dvr-cli snapshot: needs --out FILE.png (a camera has channel 1 only)\n");
    return 2;
  }

  HeadlessView view;
  // Declared before the session and so destroyed after it, because the session's view is given a
  // pointer to this tile.
  FirstCameraPicture tile;
  view.setTile(0, &tile);
  camera::CameraSession session(options.config, view);
  session.pipeline().setBurnLabels(options.extra.count("--label") != 0);
  session.start();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  bool have = false;
  // Waits in slices of 100 ms, so that a session ending after 2 s of 30 is noticed about one slice
  // later and not at the deadline.
  while (!have && Clock::now() < deadline &&
         session.source().status().phase != camera::CameraPhase::Ended) {
    have = tile.waitForPicture(std::chrono::milliseconds(100));
  }
  // A picture may have arrived after the last slice timed out; a wait of zero just looks.
  have = have || tile.waitForPicture(std::chrono::milliseconds(0));
  // Read before stop(), so the reason reported is the one reached while the session ran.
  const camera::CameraStatus status = session.source().status();
  session.stop();

  if (!have) {
    return reportCameraFailure("snapshot",
                               status.phase == camera::CameraPhase::Ended
                                   ? status.reason
                                   : "no picture within " + std::to_string(timeoutSeconds) + " s",
                               options.json);
  }
  const QImage image = tile.image();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "dvr-cli snapshot: could not write %s\n", out.c_str());
    return 1;
  }
  std::printf("saved: %s\nsize: %dx%d\n", out.c_str(), image.width(), image.height());
  return 0;
}

} // namespace dvr::cli
