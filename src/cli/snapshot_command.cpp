// dvr-cli snapshot: saves the first decoded picture of one channel as PNG.
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "media/live_media_pipeline.h"
#include "protocol/live_session.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace dvr::cli {
namespace {

// Keeps the first picture it is given.
class FirstPictureTile : public TileSink {
public:
  void setImage(const QImage &image) override {
    std::lock_guard guard(m_lock);
    if (m_image.isNull()) {
      m_image = image.copy();
      m_have.store(true);
    }
  }
  void showLogo() override {}
  double tileWidth() const override { return 0; }

  bool have() const { return m_have.load(); }
  QImage image() const {
    std::lock_guard guard(m_lock);
    return m_image;
  }

private:
  mutable std::mutex m_lock; // guards m_image
  QImage m_image;
  std::atomic<bool> m_have{false};
};

} // namespace

int snapshotCommand(const std::vector<std::string> &args) {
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
  LiveSession session(view);
  LiveMediaPipeline media(view, session.m_last_errno);
  media.setBurnLabels(options.extra.count("--label") != 0);
  session.setMediaPort(&media);
  session.setInputs(options.host, options.port, options.id, options.password);
  session.startTcpCommThread();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool beyondCount = false;
  while (std::chrono::steady_clock::now() < deadline && session.isCommThreadRunning() &&
         !tile.have() && !beyondCount) {
    beyondCount = session.isConnected() && channel >= session.channelCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool saved = tile.have() && tile.image().save(QString::fromStdString(out), "PNG");
  const std::string status = view.lastStatus();
  session.stopTcpCommThread();

  if (saved) {
    const QImage image = tile.image();
    std::printf("saved: %s\nchannel: %d\nsize: %dx%d\n", out.c_str(), channel + 1,
                image.width(), image.height());
    return 0;
  }
  if (beyondCount) {
    std::fprintf(stderr, "dvr-cli snapshot: the recorder has %d channels\n", session.channelCount());
  } else if (tile.have()) {
    std::fprintf(stderr, "dvr-cli snapshot: could not write %s\n", out.c_str());
  } else if (session.isConnected() || status == "Receiving DVR Time...") {
    std::fprintf(stderr, "dvr-cli snapshot: no picture on channel %d within %d s\n", channel + 1,
                 timeoutSeconds);
  }
  std::printf("status: %s\n", status.c_str());
  return 1;
}

} // namespace dvr::cli
