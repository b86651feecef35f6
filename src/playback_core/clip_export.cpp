#include "playback_core/clip_export.h"

#include "connections/connection_hub.h"
#include "playback_core/clip_capture.h"
#include "playback_core/playback_session.h"
#include "playback_core/playback_time.h"
#include "protocol/dvr_log.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace dvr {
namespace {

using Steady = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kConnectTimeout = std::chrono::seconds(30);
// A recorder that sends no frame for this long has no more recording to play.
constexpr auto kNoFrameTimeout = std::chrono::seconds(10);

std::string utcText(int64_t t) {
  const auto tt = static_cast<std::time_t>(t);
  std::tm parts{};
  gmtime_r(&tt, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The session's window for an export: there is nothing to show.
class ExportView final : public PlaybackView {
public:
  TileSink *getView(int) override { return nullptr; }
  int selectedChannel() const override { return 0; }
  void setSpeedLabel(const std::string &) override {}
  void setTransportButtons(bool, bool) override {}
  void onLogDate(int32_t) override {}
};

// A playback session whose picture path is the capture: it takes the exported channel's frames
// and sender reports.
using ExportConnection = ConnectionHandle<PlaybackSession, ClipCapture>;

ClipOutcome failed(std::string message) {
  ClipOutcome out;
  out.message = std::move(message);
  dvr_log("export failed: %s", out.message.c_str());
  return out;
}

} // namespace

std::optional<std::string> checkClipRequest(const ClipRequest &r) {
  if (r.channel < 0 || r.channel >= kMaxChannels)
    return "channel " + std::to_string(r.channel + 1) + " is not one of 1 to 16";
  if (r.from < 0 || r.to > std::numeric_limits<int32_t>::max())
    return std::string("the times are outside the recorder's range (1970 to 2038)");
  if (r.to <= r.from)
    return "the end (" + utcText(r.to) + ") is not after the start (" + utcText(r.from) + ")";
  if (r.to - r.from > kMaxClipSeconds)
    return "a clip is at most " + std::to_string(kMaxClipSeconds / 3600) + " hours long";
  if (r.path.empty())
    return std::string("no output file");
  if (!namesAnMp4(r.path))
    return r.path + " is not an MP4 file name: export writes MP4 files only; name it FILE.mp4";
  return std::nullopt;
}

bool namesAnMp4(const std::string &path) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() <= 4)
    return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char &c : suffix)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".mp4";
}

std::optional<std::string> checkClipFolder(const std::string &path) {
  const auto slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  // The same kind of name the writer makes beside the target, made exclusively and removed.
  std::string probe = path + ".XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0)
    return "cannot write into " + folder + ": " + std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

ClipOutcome exportClip(const ClipRequest &request, const std::function<void(double)> &progress,
                       const std::atomic<bool> &cancel) {
  if (auto why = checkClipRequest(request))
    return failed(*why);
  if (auto why = checkClipFolder(request.path))
    return failed(*why + "; no file written");
  const int64_t span = request.to - request.from;
  ExportView view;
  ExportConnection owner = ConnectionHub::process().open<PlaybackSession, ClipCapture>(view);
  PlaybackSession &session = owner.session();
  ClipCapture &capture = owner.pipeline();
  capture.prepare(request.channel, request.path, request.from, request.to);
  session.recorder().setInputs(request.address, request.port, request.id, request.password);
  session.startSearchCommThread();
  const auto report = [&](double fraction) {
    if (progress)
      progress(fraction);
  };
  report(0);

  // Every channel answers PLAY first: the recorder is paused then, and a go-to before that
  // pause would be undone by it.
  const auto connectUntil = Steady::now() + kConnectTimeout;
  SessionState state = SessionState::Connecting;
  while (!cancel.load() && Steady::now() < connectUntil) {
    state = session.recorder().waitForState({SessionState::AllChannelsPlaying, SessionState::Idle},
                                            kPoll);
    if (state == SessionState::AllChannelsPlaying || state == SessionState::Idle)
      break;
  }
  if (cancel.load()) {
    ClipOutcome out = failed("cancelled; no file written");
    out.cancelled = true;
    return out;
  }
  if (state != SessionState::AllChannelsPlaying) {
    // Read before the stop: a session still being set up had no answer in time; one that ended
    // says why.
    const SessionStatus reached = session.recorder().status();
    session.stopSearchCommThread();
    return failed("cannot play the recorder's archive: " +
                  (reached.active() ? std::string("no answer in time") : reached.text));
  }
  if (request.channel >= session.recorder().channelCount()) {
    const int count = session.recorder().channelCount();
    session.stopSearchCommThread();
    return failed("channel " + std::to_string(request.channel + 1) +
                  " is unknown: the recorder has " + std::to_string(count) + " channel(s)");
  }

  // Only the exported channel is streamed: the single-channel layout of its group.
  session.changeLayout(1, request.channel);
  capture.startTaking();
  if (!session.goTo(request.from, 0, 0, 0)) {
    session.stopSearchCommThread();
    return failed("the recorder could not be asked to play from the start (" +
                  session.recorder().status().text + ")");
  }
  dvr_log("export: CH-%d from %s for %lld s", request.channel + 1, utcText(request.from).c_str(),
          static_cast<long long>(span));

  const auto wentTo = Steady::now();
  bool cancelled = false;
  std::string lost;  // the session ended under the export: what was written is not the clip
  std::string ended; // the recording ended early: the clip is what there is
  while (!capture.complete() && !capture.failed()) {
    if (cancel.load()) {
      cancelled = true;
      break;
    }
    const SessionState now = session.recorder().waitForState({SessionState::Idle}, kPoll);
    if (now == SessionState::Idle || now == SessionState::TearingDown) {
      lost = "the session to the recorder ended";
      break;
    }
    const int64_t last = capture.lastFrameNs();
    const auto quietSince = last == 0 ? wentTo : Steady::time_point(std::chrono::nanoseconds(last));
    if (Steady::now() - quietSince > kNoFrameTimeout) {
      ended = "no more recording";
      break;
    }
    report(std::min(1.0, static_cast<double>(capture.elapsedTicks()) / (span * 90000.0)));
  }
  session.stopSearchCommThread(); // the receive thread ends: the writer is this thread's now

  Mp4ClipWriter &writer = capture.writer();
  // Say what became of the file as it is: before the first key frame none was made.
  const std::string fileFate =
      writer.madeFile() ? "; the partial file was removed" : "; no file written";
  if (cancelled) {
    ClipOutcome out = failed("cancelled" + fileFate);
    out.cancelled = true;
    return out;
  }
  if (capture.failed())
    return failed(writer.error() + fileFate);
  if (!lost.empty()) {
    const std::string status = session.recorder().status().text;
    return failed(lost + (status.empty() ? "" : " (" + status + ")") + fileFate);
  }
  if (writer.frames() == 0)
    return failed("no recording of CH-" + std::to_string(request.channel + 1) + " at " +
                  utcText(request.from) + (ended.empty() ? "" : " (" + ended + ")"));
  if (!writer.finish(request.overwrite))
    return failed(writer.error() + "; the partial file was removed");
  report(1.0);
  ClipOutcome out;
  out.ok = true;
  out.frames = writer.frames();
  out.seconds = writer.seconds();
  char text[256];
  std::snprintf(text, sizeof text, "exported %.1f s (%lld frames) of CH-%d from %s", out.seconds,
                static_cast<long long>(out.frames), request.channel + 1,
                utcText(request.from).c_str());
  out.message = text;
  if (!capture.complete())
    out.message += "; the clip is shorter than asked: " + ended;
  dvr_log("export: %s", out.message.c_str());
  return out;
}

} // namespace dvr
