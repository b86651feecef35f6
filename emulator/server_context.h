#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "archive.h"
#include "clip_library.h"
#include "emulator_options.h"
#include "udp_relay.h"

// What the connections of one emulator share: options, archive, pre-encoded loops, relays,
// issued sessions, playback groups, and the record of deviations and commands for tests.
namespace emu {

struct ReceivedCommand {
  int connection = 0;
  int channel = -1;
  std::string method;
  int code = -1; // body command code for GET_PARAMETER, else -1
  std::vector<uint8_t> body;
};

// The playback of one client session: its channels follow one transport state.
struct PlaybackGroup {
  std::mutex mutex; // guards everything below
  PlaybackClock clock;
  uint32_t channelMask = 0xffff;
  uint64_t restartSerial = 0; // bumped when playback starts at a new position
  uint64_t stepSerial = 0;    // bumped by each frame step
  uint64_t commandSerial = 0; // bumped by every command the recorder understood
};

// The payload form the options ask for (--mtu, --stap-a, --aud).
PacketizeOptions packetizeOptionsOf(const EmulatorOptions &o);

class ServerContext {
public:
  ServerContext(EmulatorOptions options, int64_t nowUnix);

  const EmulatorOptions &options() const { return options_; }
  const Archive &archive() const { return archive_; }
  ClipLibrary &clips() { return clips_; }
  const UdpRelay *relay(int channel) const;
  // Opens the UDP relays named in the options; false with a reason on failure.
  bool openRelays(std::string &error);
  // Settles the audio track's description (AAC asks its encoder for its configuration); false
  // with a reason when the codec cannot be opened.
  bool prepareAudio(std::string &error);
  // The "m=audio" section of the description; empty without --audio.
  const std::string &audioSection() const { return audioSection_; }

  int32_t issueSession(int channel);
  bool isChannel0Session(int32_t session) const;
  std::shared_ptr<PlaybackGroup> playbackGroup(int32_t key);

  void recordDeviation(const std::string &text);
  void recordCommand(ReceivedCommand c);
  std::vector<std::string> deviations() const;
  std::vector<ReceivedCommand> commands() const;

private:
  EmulatorOptions options_;
  Archive archive_;
  ClipLibrary clips_;
  std::map<int, std::unique_ptr<UdpRelay>> relays_;
  std::string audioSection_; // set before the first connection, then only read

  mutable std::mutex mutex_; // guards the members below
  std::mt19937 random_;
  std::map<int32_t, int> sessions_; // number -> channel of the connection it was issued to
  std::map<int32_t, std::shared_ptr<PlaybackGroup>> groups_;
  std::vector<std::string> deviations_;
  std::vector<ReceivedCommand> commands_;
};

} // namespace emu
