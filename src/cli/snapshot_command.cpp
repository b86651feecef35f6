// dvr-cli snapshot: saves the first decoded picture of one channel as PNG.
#include "cli/camera_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "media/live_session_owner.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace dvr::cli {
namespace {

// Keeps the first picture it is given.
class FirstPictureTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    {
      std::lock_guard guard(m_lock);
      if (!m_image.isNull())
        return;
      m_image = image.copy();
    }
    m_arrived.notify_all();
  }
  void showLogo() override {}
  double tileWidth() const override { return 0; }

  // Waits up to `timeout` for the picture; whether it is there.
  bool waitForPicture(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    return m_arrived.wait_for(guard, timeout, [&] { return !m_image.isNull(); });
  }
  bool have() const { return waitForPicture(std::chrono::milliseconds(0)); }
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

int snapshotCommand(const std::vector<std::string> &args) {
  if (isCameraArgument(args)) return cameraSnapshotCommand(args);
  CommonOptions options;
  if (auto error = parseCommon(args, {"--label"}, {"--channel", "--out", "--timeout"}, options)) {
    std::fprintf(stderr, "dvr-cli snapshot: %s\n", error->c_str());
    return 2;
  }
  const int channel = std::atoi(options.extra["--channel"].c_str()) - 1;
  const std::string out = options.extra["--out"];
  const int timeoutSeconds =
      options.extra.count("--timeout") ? std::atoi(options.extra["--timeout"].c_str()) : 30;
  if (channel < 0 || channel > 15 || out.empty() || timeoutSeconds <= 0) {
    std::fprintf(stderr, "dvr-cli snapshot: needs --channel 1..16 and --out FILE.png\n");
    return 2;
  }

  HeadlessView view;
  FirstPictureTile tile;
  view.setTile(channel, &tile);
  LiveSessionOwner owner(view);
  LiveSession &session = owner.session();
  owner.pipeline().setBurnLabels(options.extra.count("--label") != 0);
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.recorder().startTcpCommThread();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  const SessionState reached = session.recorder().waitForState(
      {SessionState::Connected, SessionState::AllChannelsPlaying, SessionState::Idle},
      std::chrono::seconds(timeoutSeconds));
  const bool beyondCount =
      reached != SessionState::Idle && channel >= session.recorder().channelCount();
  // The picture, unless the session ends first: the wait looks at the session between slices.
  while (!beyondCount && Clock::now() < deadline &&
         session.recorder().state() != SessionState::Idle &&
         !tile.waitForPicture(std::chrono::milliseconds(100))) {
  }
  const bool saved = tile.have() && tile.image().save(QString::fromStdString(out), "PNG");
  const SessionStatus reachedStatus = session.recorder().status();
  session.recorder().stopTcpCommThread();
  const std::string status = reachedStatus.text;

  if (saved) {
    const QImage image = tile.image();
    std::printf("saved: %s\nchannel: %d\nsize: %dx%d\n", out.c_str(), channel + 1, image.width(),
                image.height());
    return 0;
  }
  if (beyondCount) {
    std::fprintf(stderr, "dvr-cli snapshot: the recorder has %d channels\n",
                 session.recorder().channelCount());
  } else if (tile.have()) {
    std::fprintf(stderr, "dvr-cli snapshot: could not write %s\n", out.c_str());
  } else if (reachedStatus.connected()) {
    std::fprintf(stderr, "dvr-cli snapshot: no picture on channel %d within %d s\n", channel + 1,
                 timeoutSeconds);
  }
  std::printf("status: %s\n", status.c_str());
  return 1;
}

} // namespace dvr::cli
