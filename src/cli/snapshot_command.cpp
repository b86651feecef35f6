// dvr-cli snapshot: saves the first decoded picture of one channel as PNG.
#include "cli/camera_commands.h"
#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "cli/headless_view.h"
#include "connections/connection_hub.h"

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
  // Pictures after the first return early under the lock, so the kept one never changes once a
  // waiter has seen it.
  void setImage(const QImage &image) override {
    {
      std::lock_guard guard(m_lock);
      if (!m_image.isNull())
        return;
      // A deep copy, so the kept picture does not depend on a pixel buffer the caller may draw
      // into again.
      m_image = image.copy();
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // m_lock.
    m_arrived.notify_all();
  }
  void showLogo() override {}
  double tileWidth() const override { return 0; }

  // Waits up to `timeout` for the picture; whether it is there.
  bool waitForPicture(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    // The predicate is tested before sleeping, so a picture that came earlier returns at once, and
    // a spurious wake-up does not count as one.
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

// Returns 0 only when the PNG was written; a bad argument or a failed session returns what
// argumentError or sessionFailed gives.
int snapshotCommand(const std::vector<std::string> &args) {
  if (isCameraArgument(args))
    return cameraSnapshotCommand(args);
  CommonOptions options;
  if (auto exit =
          parseCommon("snapshot", args, {"--label"}, {"--channel", "--out", "--timeout"}, options))
    return *exit;
  long channelNumber = 0;
  long timeoutLong = 30;
  std::string out;
  std::string channelText;
  // Presence is checked before the range: channelNumber starts at 0, which would otherwise become
  // index -1 below.
  if (auto why = requiredOption(options, "--channel", channelText))
    return argumentError(options, *why);
  if (auto why = wholeNumberOption(options, "--channel", 1, 16, channelNumber))
    return argumentError(options, *why);
  if (auto why = requiredOption(options, "--out", out))
    return argumentError(options, *why);
  if (out.empty())
    return argumentError(options, "--out needs a file name");
  if (auto why = wholeNumberOption(options, "--timeout", 1, 3600, timeoutLong))
    return argumentError(options, *why);
  const int channel = static_cast<int>(channelNumber) - 1;
  const int timeoutSeconds = static_cast<int>(timeoutLong);

  HeadlessView view;
  // Declared before the connection, so it is destroyed after it and the view's tile pointer stays
  // valid while the connection exists.
  FirstPictureTile tile;
  view.setTile(channel, &tile);
  LiveConnection owner = ConnectionHub::process().open<LiveSession, LiveMediaPipeline>(view);
  LiveSession &session = owner.session();
  owner.pipeline().setBurnLabels(options.extra.count("--label") != 0);
  session.recorder().setInputs(options.host, options.port, options.id, options.password);
  session.recorder().startTcpCommThread();

  using Clock = std::chrono::steady_clock;
  // Taken before connecting, so both waits share one --timeout: with 30 s and 12 s spent
  // connecting, 18 s are left for the picture.
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  const SessionState reached = session.recorder().waitForState(
      {SessionState::Connected, SessionState::AllChannelsPlaying, SessionState::Idle},
      std::chrono::seconds(timeoutSeconds));
  // Indexes start at 0: channel 9 is index 8, and 8 >= 8 is beyond a recorder with 8 channels. The
  // picture wait is then skipped.
  const bool beyondCount =
      reached != SessionState::Idle && channel >= session.recorder().channelCount();
  // The picture, unless the session ends first: the wait looks at the session between slices.
  while (!beyondCount && Clock::now() < deadline &&
         session.recorder().state() != SessionState::Idle &&
         !tile.waitForPicture(std::chrono::milliseconds(100))) {
  }
  // The format is PNG whatever the file name's extension.
  const bool saved = tile.have() && tile.image().save(QString::fromStdString(out), "PNG");
  // Read before the stop, so it tells how the session stood when the waiting ended.
  const SessionStatus reachedStatus = session.recorder().status();
  session.recorder().stopTcpCommThread();
  const std::string status = reachedStatus.text;

  if (saved) {
    const QImage image = tile.image();
    if (options.json) {
      std::printf("{\"status\": \"Connected\", \"saved\": %s, \"channel\": %d, \"width\": %d, "
                  "\"height\": %d}\n",
                  jsonString(out).c_str(), channel + 1, image.width(), image.height());
    } else {
      std::printf("saved: %s\nchannel: %d\nsize: %dx%d\n", out.c_str(), channel + 1, image.width(),
                  image.height());
    }
    return 0;
  }
  // The order matters: a picture that is present here means the save failed, and a session still
  // connected without one means the time ran out. If the session ended by itself, the reason stays
  // empty and its status text speaks alone.
  std::string why;
  if (beyondCount) {
    why = "the recorder has " + std::to_string(session.recorder().channelCount()) + " channels";
  } else if (tile.have()) {
    why = "could not write " + out;
  } else if (reachedStatus.connected()) {
    why = "no picture on channel " + std::to_string(channel + 1) + " within " +
          std::to_string(timeoutSeconds) + " s";
  }
  return sessionFailed(options, status, why);
}

} // namespace dvr::cli
