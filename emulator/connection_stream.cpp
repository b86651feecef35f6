#include "connection.h"

#include <algorithm>
#include <cmath>

#include "archive_stamp.h"
#include "emu_log.h"
#include "name_overlay.h"
#include "reply_bodies.h"
#include "text_replies.h"

// The stream thread of a connection: one tick per frame period sends the channel's next picture
// (live, or playback at the commanded state), a sender report once a second and, when asked for,
// status events.
namespace emu {
namespace {
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

const PacketizedFrame *Connection::nextLoopFrame() {
  if (!clip_ || clip_->frames.empty()) {
    return nullptr;
  }
  if (loopIndex_ >= clip_->frames.size()) {
    loopIndex_ = 0;
  }
  return &clip_->frames[loopIndex_++];
}

void Connection::appendFrame(const PacketizedFrame &f, std::vector<uint8_t> &out) {
  const double rate = ctx_.options().dropRate;
  if (rate > 0 && faultsApply()) {
    std::uniform_real_distribution<double> u(0, 1);
    video_->appendFrame(f, videoTs_, out, [&] { return u(dropRandom_) < rate; });
  } else {
    video_->appendFrame(f, videoTs_, out);
  }
  turnPictureTs_ = videoTs_;
  videoTs_ += 90000u / static_cast<uint32_t>(std::max(1, ctx_.options().fps));
}

void Connection::appendOversizedFrame(std::vector<uint8_t> &out) {
  // A picture far beyond what a client buffers: one filler-data NAL unit of the chosen size.
  AccessUnit au;
  Nal filler(static_cast<size_t>(std::max(2, ctx_.options().oversizedBytes)), 0xff);
  filler[0] = 12;
  au.nals.push_back(std::move(filler));
  appendFrame(packetize(au, ctx_.options().mtu), out);
  logLine(tag() + " fault: sent an oversized frame of " +
          std::to_string(ctx_.options().oversizedBytes) + " bytes");
}

void Connection::stepPtz(double dt) {
  std::lock_guard lock(ptzMutex_);
  view_.panX = std::clamp(view_.panX + panSpeedX_ * dt / view_.zoom, -0.5, 0.5);
  view_.panY = std::clamp(view_.panY + panSpeedY_ * dt / view_.zoom, -0.5, 0.5);
  view_.zoom = std::clamp(view_.zoom * std::pow(1.5, zoomSpeed_ * dt), 1.0, 4.0);
}

void Connection::streamLive(std::vector<uint8_t> &out, int64_t tick) {
  const EmulatorOptions &o = ctx_.options();
  const int ch = channel_.load();
  const uint64_t restart = videoRestart_.load();
  const bool restarted = restart != seenVideoRestart_;
  seenVideoRestart_ = restart;

  if (const UdpRelay *relay = ctx_.relay(ch)) {
    if (restarted) {
      relayCursor_ = relay->bus().newest();
      relayWaitIdr_ = true;
    }
    bool lost = false;
    for (const auto &f : relay->bus().since(relayCursor_, lost)) {
      relayWaitIdr_ = relayWaitIdr_ || lost;
      if (relayWaitIdr_ && !f->idr) {
        continue;
      }
      relayWaitIdr_ = false;
      appendFrame(*f, out);
    }
    return;
  }
  if (!clip_ && clipError_.empty()) {
    const auto file = o.files.count(ch) ? o.files.find(ch) : o.files.find(-1);
    clip_ = file != o.files.end() ? ctx_.clips().file(file->second, clipError_)
                                  : ctx_.clips().synthetic(ch, clipError_);
    if (!clip_) {
      logLine(tag() + " no video: " + clipError_);
    }
  }
  if (!clip_) {
    return;
  }
  if (restarted) {
    loopIndex_ = 0; // every switch-on starts at the loop's IDR picture
  }
  PtzView view;
  {
    std::lock_guard lock(ptzMutex_);
    view = view_;
  }
  const bool synthetic = o.files.empty() || (!o.files.count(ch) && !o.files.count(-1));
  const bool moved = !(view == PtzView{});
  // A moved view is encoded live; back on the loop only at one of its IDR pictures. With
  // --av-sync every picture is, since whether it is white depends on the clock, not the loop.
  const int gop = std::max(1, o.gop);
  if (synthetic &&
      (o.avSync || moved || (ptzLive_ && loopIndex_ % static_cast<size_t>(gop) != 0))) {
    if (!liveEncoder_) {
      std::string error;
      EncoderSettings es = ctx_.clips().settings().encoder;
      liveEncoder_ = H264Encoder::open(es, error);
      if (!liveEncoder_) {
        logLine(tag() + " live encoder: " + error);
        return;
      }
    }
    const size_t loopFrames = clip_->frames.size();
    const size_t index = loopIndex_ % std::max<size_t>(1, loopFrames);
    YuvPicture pic;
    if (o.avSync && pictureInBeep(tick, std::max(1, o.fps))) {
      // The flash of the beep: the whole picture white, nothing drawn over it.
      pic.width = o.width;
      pic.height = o.height;
      pic.y.assign(static_cast<size_t>(o.width) * o.height, 235);
      pic.u.assign(static_cast<size_t>(o.width / 2) * (o.height / 2), 128);
      pic.v.assign(pic.u.size(), 128);
    } else {
      drawChannelPicture(pic, o.width, o.height, ch, static_cast<int>(index),
                         static_cast<int>(loopFrames), view);
      drawNameOverlay(pic, o.name);
    }
    std::vector<std::vector<uint8_t>> units;
    const bool forceIdr = !ptzLive_ || restarted;
    ptzLive_ = true;
    loopIndex_ = index + 1;
    if (liveEncoder_->encode(pic, forceIdr, units)) {
      static thread_local AccessUnitNormalizer normalizer;
      for (const auto &u : units) {
        AccessUnit au;
        au.nals = splitAnnexB(u.data(), u.size());
        if (normalizer.normalize(au)) {
          appendFrame(packetize(au, ctx_.clips().settings().packetizing), out);
        }
      }
    }
    return;
  }
  ptzLive_ = false;
  if (const PacketizedFrame *f = nextLoopFrame()) {
    appendFrame(*f, out);
  }
}

void Connection::appendArchivePicture(double position, bool forceIdr, std::vector<uint8_t> &out) {
  const EmulatorOptions &o = ctx_.options();
  if (!archiveEncoder_) {
    std::string error;
    archiveEncoder_ = H264Encoder::open(ctx_.clips().settings().encoder, error);
    if (!archiveEncoder_) {
      if (clipError_.empty()) {
        clipError_ = error;
        logLine(tag() + " archive encoder: " + error);
      }
      return;
    }
  }
  // The scene moves with the archive time, so reverse play runs it backwards and a frame step
  // moves it by one frame; the stamp names the second of the archive the picture belongs to.
  const int fps = std::max(1, o.fps);
  const int loopFrames = std::max(1, ctx_.clips().settings().loopFrames);
  const auto frame = static_cast<int64_t>(std::floor(position * fps));
  const int index = static_cast<int>(((frame % loopFrames) + loopFrames) % loopFrames);
  YuvPicture pic;
  drawChannelPicture(pic, o.width, o.height, channel_.load(), index, loopFrames, PtzView{});
  drawArchiveStamp(pic, static_cast<int64_t>(std::floor(position)));
  drawNameOverlay(pic, o.name);
  std::vector<std::vector<uint8_t>> units;
  if (!archiveEncoder_->encode(pic, forceIdr, units)) {
    return;
  }
  static thread_local AccessUnitNormalizer normalizer;
  for (const auto &u : units) {
    AccessUnit au;
    au.nals = splitAnnexB(u.data(), u.size());
    if (normalizer.normalize(au)) {
      appendFrame(packetize(au, ctx_.clips().settings().packetizing), out);
      archiveNeedsIdr_ = false;
    }
  }
}

void Connection::streamPlayback(std::vector<uint8_t> &out) {
  std::shared_ptr<PlaybackGroup> group;
  {
    std::lock_guard lock(groupMutex_);
    group = group_;
  }
  if (!group) {
    return;
  }
  const EmulatorOptions &o = ctx_.options();
  const int ch = channel_.load();
  const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  bool playing = false;
  bool step = false;
  bool restart = false;
  bool commanded = false;
  bool selected = false;
  double position = 0;
  {
    std::lock_guard lock(group->mutex);
    selected = ch >= 0 && ch < 32 && ((group->channelMask >> ch) & 1u);
    playing = group->clock.state() == PlaybackClock::State::Playing;
    position = group->clock.position(now);
    restart = group->restartSerial != seenGroupRestart_;
    seenGroupRestart_ = group->restartSerial;
    step = group->stepSerial != seenStep_;
    seenStep_ = group->stepSerial;
    commanded = group->commandSerial != seenCommand_;
    seenCommand_ = group->commandSerial;
  }
  // A channel with a file plays the file's frames (a benchmark's stream); the others show the
  // synthetic picture with the archive time burnt in.
  const auto file = o.files.count(ch) ? o.files.find(ch) : o.files.find(-1);
  const bool fromFile = file != o.files.end();
  if (fromFile && !clip_ && clipError_.empty()) {
    clip_ = ctx_.clips().file(file->second, clipError_);
    if (!clip_) {
      logLine(tag() + " no video: " + clipError_);
    }
  }
  if (restart) {
    loopIndex_ = 0; // the loop's first frame is its IDR picture
    archiveNeedsIdr_ = true;
  }
  if (selected && (playing || step)) {
    if (!fromFile) {
      appendArchivePicture(position, archiveNeedsIdr_, out);
    } else if (const PacketizedFrame *f = nextLoopFrame()) {
      appendFrame(*f, out);
    }
  }
  if (commanded) {
    // The client learns the new position from the report that follows the command (and, for a
    // frame step, the frame) rather than up to a second later.
    video_->appendSenderReport(position, turnPictureTs_.value_or(videoTs_), out);
  }
}

void Connection::logMediaStart() const {
  const EmulatorOptions &o = ctx_.options();
  std::string text = tag() + " media clock starts: video H.264 RTP time 0 at 90000 Hz";
  if (audioSetUp_.load()) {
    text += ", audio " + std::string(audioCodecName(o.audioCodec)) + " RTP time 0 at " +
            std::to_string(audioClockRate(o.audioCodec)) + " Hz (sent while switched on)";
  }
  if (o.avSync) {
    text += "; av-sync: a 100 ms beep of " +
            std::to_string(toneFrequency(std::max(0, channel_.load()))) +
            " Hz every 2 s from time 0 (audio RTP 0, " +
            std::to_string(2 * audioClockRate(o.audioCodec)) + ", ...; video RTP 0, 180000, ...)" +
            " and white pictures in the first 100 ms of each";
  }
  logLine(text);
}

void Connection::streamSound(std::vector<uint8_t> &out, int64_t tick) {
  const EmulatorOptions &o = ctx_.options();
  const bool on = live_.load() && audioOn_.load() && audioSetUp_.load();
  if (!on) {
    if (sound_ && sound_->running()) {
      sound_->stop();
    }
    return;
  }
  if (!sound_) {
    const uint32_t ssrc = 0x52000000u | static_cast<uint32_t>(id_ & 0xffff);
    sound_ =
        std::make_unique<AudioStream>(o.audioCodec, std::max(0, channel_.load()), o.avSync, ssrc);
  }
  const int64_t position = tick * sound_->rate() / std::max(1, o.fps);
  if (!sound_->running()) {
    std::string error;
    if (!sound_->start(position, error)) {
      logLine(tag() + " audio encoder: " + error);
      return;
    }
    // A report at once, so the receiver can place the sound before the next second's report.
    sound_->appendSenderReport(mediaEpochWall_ + static_cast<double>(position) / sound_->rate(),
                               position, out);
  }
  sound_->appendDue(position, out);
}

void Connection::appendEventReport(uint16_t mask, std::vector<uint8_t> &out) {
  BodyHeaderFields h;
  h.version = static_cast<uint8_t>(ctx_.options().protocolVersion);
  h.session = session_;
  const auto body = eventReport(mask, h);
  const std::string head = getParameterReplyHeader("", "", body.size());
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), body.begin(), body.end());
}

void Connection::appendMotionReport(std::vector<uint8_t> &out, Clock::time_point now) {
  const EmulatorOptions &o = ctx_.options();
  const Clock::rep login = loginAt_.load();
  if (o.motion.empty() || channel_.load() != 0 || login == 0) {
    return;
  }
  const double since =
      std::chrono::duration<double>(now - Clock::time_point(Clock::duration(login))).count();
  if (since < 0) {
    return; // `now` was read before the login was taken: the next round reports
  }
  const uint16_t mask = motionMaskAt(o.motion, since);
  const bool changed = !motionReported_ || mask != motionSent_;
  // The client reads an unasked report as the answer to its last request, so it comes only
  // after a GET_PARAMETER was answered; a change waits for the next one.
  if ((!changed && now < nextMotionReport_) || !lastWasGetParameter_.load()) {
    return;
  }
  appendEventReport(mask, out);
  motionReported_ = true;
  motionSent_ = mask;
  nextMotionReport_ = now + std::chrono::seconds(1);
  if (changed) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%04x (%.3f s after login)", mask, since);
    logLine(tag() + " event report, motion " + text);
  }
}

void Connection::streamLoop() {
  const EmulatorOptions &o = ctx_.options();
  const int fps = std::max(1, o.fps);
  const auto period = std::chrono::nanoseconds(1000000000LL / fps);
  const uint32_t ssrc = 0x51000000u | static_cast<uint32_t>(id_ & 0xffff);
  video_ = std::make_unique<RtpStream>(ssrc, kVideoPayloadType, 0);
  video_->setHeaderExtras(o.rtpExtension);
  auto next = Clock::now();
  auto nextReport = next;
  auto nextEvent = next + std::chrono::seconds(std::max(1, o.eventIntervalSeconds));
  auto nextOversized = next + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(o.oversizedEverySeconds));
  auto lastTick = next;
  std::vector<uint8_t> out;
  out.reserve(1 << 16);
  while (!stop_.load() && !dead_.load()) {
    {
      std::unique_lock lock(wakeMutex_);
      wake_.wait_until(lock, next, [&] { return stop_.load() || dead_.load(); });
    }
    if (stop_.load() || dead_.load()) {
      break;
    }
    const auto now = Clock::now();
    if (now < next) {
      continue; // woken early by a command; keep the frame pace
    }
    const auto scheduled = next;
    next += period;
    if (next < now - std::chrono::seconds(1)) {
      next = now + period; // fell far behind (suspended): pick the pace up again from now
    }
    const double dt = std::chrono::duration<double>(now - lastTick).count();
    lastTick = now;
    stepPtz(dt);
    if (!played_.load() || silenced()) {
      continue;
    }
    if (!mediaEpoch_) {
      mediaEpoch_ = scheduled;
      mediaEpochWall_ = wallSeconds() - std::chrono::duration<double>(now - scheduled).count();
      logMediaStart();
    }
    const int64_t tick =
        static_cast<int64_t>(std::llround(std::chrono::duration<double>(scheduled - *mediaEpoch_) /
                                          std::chrono::duration<double>(period)));
    const auto tickTs = static_cast<uint32_t>(tick * 90000 / fps);
    const double tickWall = mediaEpochWall_ + static_cast<double>(tick) / fps;
    out.clear();
    turnPictureTs_.reset();
    const bool live = live_.load();
    // Held through this turn's send; see audioMutex_.
    std::unique_lock soundLock(audioMutex_);
    if (live) {
      // Pictures carry the media clock; a burst of relayed pictures runs ahead of it by a few
      // frame periods and the clock catches up, so timestamps never go back.
      if (static_cast<int32_t>(tickTs - videoTs_) > 0) {
        videoTs_ = tickTs;
      }
    }
    if (live && videoOn_.load()) {
      streamLive(out, tick);
      if (o.oversizedEverySeconds > 0 && now >= nextOversized && faultsApply()) {
        appendOversizedFrame(out);
        nextOversized = now + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(o.oversizedEverySeconds));
      }
    } else if (!live) {
      streamPlayback(out);
    }
    streamSound(out, tick);
    if (now >= nextReport) {
      nextReport += std::chrono::seconds(1);
      if (nextReport < now) {
        nextReport = now + std::chrono::seconds(1);
      }
      if (live) {
        video_->appendSenderReport(tickWall, tickTs, out);
        if (sound_ && sound_->running()) {
          const int64_t position = tick * sound_->rate() / fps;
          sound_->appendSenderReport(
              mediaEpochWall_ + static_cast<double>(position) / sound_->rate(), position, out);
        }
      } else {
        double clock = wallSeconds();
        std::shared_ptr<PlaybackGroup> group;
        {
          std::lock_guard lock(groupMutex_);
          group = group_;
        }
        if (group) {
          std::lock_guard lock(group->mutex);
          clock = group->clock.position(
              std::chrono::duration<double>(now.time_since_epoch()).count());
        }
        video_->appendSenderReport(clock, turnPictureTs_.value_or(videoTs_), out);
      }
    }
    if (o.eventIntervalSeconds > 0 && now >= nextEvent && lastWasGetParameter_.load()) {
      nextEvent = now + std::chrono::seconds(o.eventIntervalSeconds);
      eventMask_ = eventMask_ == o.motionMask ? 0 : o.motionMask;
      appendEventReport(eventMask_, out);
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%04x", eventMask_);
      logLine(tag() + " event report, motion " + hex);
    }
    appendMotionReport(out, now);
    if (!out.empty()) {
      sendRaw(out.data(), out.size());
    }
  }
  streamerDone_.store(true);
}

} // namespace emu
