/*
 * Builds the state that all connections share and guards the parts that change while they run.
 * openRelays() and prepareAudio() fill members that are read without a lock, so both must finish
 * before connections use the context. Sessions, playback groups and the test records change later,
 * and their methods take mutex_.
 */
#include "server_context.h"

#include "audio_encoder.h"
#include "emu_log.h"

namespace emu {

PacketizeOptions packetizeOptionsOf(const EmulatorOptions &o) {
  return PacketizeOptions{o.mtu, o.stapA, o.aud};
}

namespace {
ClipSettings clipSettingsOf(const EmulatorOptions &o) {
  ClipSettings s;
  s.encoder.width = o.width;
  s.encoder.height = o.height;
  s.encoder.fps = o.fps;
  s.encoder.bitrateKbps = o.bitrateKbps;
  s.encoder.gop = o.gop;
  s.encoder.slices = o.slices;
  // The loop length is counted in frames: 10 seconds at 25 fps give 250.
  s.loopFrames = o.loopSeconds * o.fps;
  s.packetizing = packetizeOptionsOf(o);
  s.name = o.name;
  return s;
}
} // namespace

// Members are initialised in declaration order, so options_ is ready when archive_ and clips_ read
// it; the parameter has been moved from by then.
ServerContext::ServerContext(EmulatorOptions options, int64_t nowUnix)
    : options_(std::move(options)), archive_(options_.recordedDays, nowUnix),
      clips_(clipSettingsOf(options_)), random_(std::random_device{}()) {}

bool ServerContext::openRelays(std::string &error) {
  for (const auto &[channel, port] : options_.relays) {
    auto r = UdpRelay::open(options_.listenAddress, port, packetizeOptionsOf(options_),
                            options_.relayAsSent, error);
    // Relays opened before the failing one stay in relays_.
    if (!r) {
      return false;
    }
    logLine("channel " + std::to_string(channel) + ": relaying RTP H.264 from UDP " +
            options_.listenAddress + ":" + std::to_string(r->port()));
    relays_[channel] = std::move(r);
  }
  return true;
}

bool ServerContext::prepareAudio(std::string &error) {
  if (!options_.audioTrack) {
    return true;
  }
  std::string config;
  if (options_.audioCodec == AudioCodec::Aac && !aacConfigHex(config, error)) {
    return false;
  }
  // A codec that cannot be opened fails the start, not the first switch-on of a client.
  if (!AudioEncoder::open(options_.audioCodec, error)) {
    return false;
  }
  audioSection_ = audioSdp(options_.audioCodec, config);
  return true;
}

const UdpRelay *ServerContext::relay(int channel) const {
  const auto it = relays_.find(channel);
  return it == relays_.end() ? nullptr : it->second.get();
}

// Draws eight-digit numbers until one is free. Numbers are never removed, so none is issued twice
// by one context. The lock covers random_ as well as the map.
int32_t ServerContext::issueSession(int channel) {
  std::lock_guard lock(mutex_);
  std::uniform_int_distribution<int32_t> digits(10000000, 99999999);
  int32_t s = digits(random_);
  while (sessions_.count(s)) {
    s = digits(random_);
  }
  sessions_[s] = channel;
  return s;
}

bool ServerContext::isChannel0Session(int32_t session) const {
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(session);
  return it != sessions_.end() && it->second == 0;
}

// Creates the group on first use, so the result is never null and equal keys share one group.
// mutex_ protects only the map; the group's contents need its own mutex.
std::shared_ptr<PlaybackGroup> ServerContext::playbackGroup(int32_t key) {
  std::lock_guard lock(mutex_);
  auto &g = groups_[key];
  if (!g) {
    g = std::make_shared<PlaybackGroup>();
  }
  return g;
}

// The text is stored whether or not strict is set, and logging happens after the lock is released.
void ServerContext::recordDeviation(const std::string &text) {
  {
    std::lock_guard lock(mutex_);
    deviations_.push_back(text);
  }
  if (options_.strict) {
    logLine("strict: " + text);
  }
}

void ServerContext::recordCommand(ReceivedCommand c) {
  std::lock_guard lock(mutex_);
  commands_.push_back(std::move(c));
}

std::vector<std::string> ServerContext::deviations() const {
  std::lock_guard lock(mutex_);
  return deviations_;
}

std::vector<ReceivedCommand> ServerContext::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

} // namespace emu
