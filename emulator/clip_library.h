#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "h264_encoder.h"
#include "rtp_packetizer.h"

// Pre-encoded loops, shared by every connection that streams the same picture: the synthetic
// picture of a channel (encoded once, on first use) or an Annex B file. Streaming a loop costs
// only copies, so many channels can run at full frame rate on little CPU.
namespace emu {

struct Clip {
  std::vector<PacketizedFrame> frames; // frames[0] is an IDR picture
};

struct ClipSettings {
  EncoderSettings encoder;
  int loopFrames = 60; // rounded up to whole groups of pictures
  PacketizeOptions packetizing;
  std::string name; // --name, burnt into every picture of the loop
};

// Encodes the loop of one channel's synthetic picture. Empty clip and `error` on failure.
std::shared_ptr<const Clip> encodeSyntheticClip(int channelIndex, const ClipSettings &s,
                                                const PtzView &view, std::string &error);
// Reads an Annex B file into a loop that starts at its first IDR picture.
std::shared_ptr<const Clip> loadAnnexBClip(const std::string &path, const PacketizeOptions &options,
                                           std::string &error);

class ClipLibrary {
public:
  explicit ClipLibrary(ClipSettings s) : settings_(std::move(s)) {}
  std::shared_ptr<const Clip> synthetic(int channelIndex, std::string &error);
  std::shared_ptr<const Clip> file(const std::string &path, std::string &error);
  const ClipSettings &settings() const { return settings_; }

private:
  struct Entry {
    std::mutex build; // held while the clip is made, so it is made once
    std::shared_ptr<const Clip> clip;
    std::string error;
  };
  std::shared_ptr<Entry> entry(const std::string &key);

  ClipSettings settings_;
  std::mutex mutex_; // guards entries_
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

} // namespace emu
