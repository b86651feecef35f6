/*
 * Builds packetized video loops and hands them out as shared, read-only clips. A loop comes either
 * from drawing and encoding a channel's picture or from splitting an Annex B file into access
 * units; both paths run the units through a normalizer and packetize what it accepts.
 * `ClipLibrary` keeps one entry per key, and the entry's own lock makes concurrent callers wait
 * for a single build.
 */
#include "clip_library.h"

#include <fstream>
#include <iterator>

#include "emu_log.h"
#include "name_overlay.h"

namespace emu {

std::shared_ptr<const Clip> encodeSyntheticClip(int channelIndex, const ClipSettings &s,
                                                const PtzView &view, std::string &error) {
  auto enc = H264Encoder::open(s.encoder, error);
  if (!enc) {
    return nullptr;
  }
  const int gop = std::max(1, s.encoder.gop);
  // Rounds up to whole groups so that the jump from the last frame back to the first lands on a
  // group boundary: 60 frames with a group of 25 become (60 + 24) / 25 * 25 = 75. Both values are
  // raised to at least 1, which also avoids a division by zero.
  const int frames = ((std::max(1, s.loopFrames) + gop - 1) / gop) * gop;
  auto clip = std::make_shared<Clip>();
  AccessUnitNormalizer normalizer;
  YuvPicture pic;
  std::vector<std::vector<uint8_t>> units;
  for (int i = 0; i < frames; ++i) {
    drawChannelPicture(pic, s.encoder.width, s.encoder.height, channelIndex, i, frames, view);
    drawNameOverlay(pic, s.name);
    units.clear();
    if (!enc->encode(pic, i % gop == 0, units)) {
      error = "libx264 failed to encode a picture";
      return nullptr;
    }
    for (const auto &u : units) {
      AccessUnit au;
      au.nals = splitAnnexB(u.data(), u.size());
      if (normalizer.normalize(au)) {
        clip->frames.push_back(packetize(au, s.packetizing));
      }
    }
  }
  // Keeps the rule that `frames[0]` is an IDR picture, without which a decoder could not start on
  // the loop.
  if (clip->frames.empty() || !clip->frames.front().idr) {
    error = "the encoded loop does not start with an IDR picture";
    return nullptr;
  }
  return clip;
}

std::shared_ptr<const Clip> loadAnnexBClip(const std::string &path, const PacketizeOptions &options,
                                           std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return nullptr;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto units = groupAccessUnits(splitAnnexB(bytes.data(), bytes.size()));
  auto clip = std::make_shared<Clip>();
  AccessUnitNormalizer normalizer;
  for (AccessUnit &au : units) {
    // Holds until a first frame is stored, so an IDR picture that the normalizer rejects does not
    // start the loop either.
    if (clip->frames.empty() && !au.idr) {
      normalizer.normalize(au); // remember SPS/PPS, but start the loop at an IDR picture
      continue;
    }
    if (normalizer.normalize(au)) {
      clip->frames.push_back(packetize(au, options));
    }
  }
  if (clip->frames.empty()) {
    error = path + " holds no IDR picture with its SPS and PPS";
    return nullptr;
  }
  return clip;
}

// Holds `mutex_` only for the map lookup, never during a build, so a slow clip does not hold up
// callers asking for another one.
std::shared_ptr<ClipLibrary::Entry> ClipLibrary::entry(const std::string &key) {
  std::lock_guard lock(mutex_);
  auto &e = entries_[key];
  if (!e) {
    e = std::make_shared<Entry>();
  }
  return e;
}

std::shared_ptr<const Clip> ClipLibrary::synthetic(int channelIndex, std::string &error) {
  auto e = entry("synthetic:" + std::to_string(channelIndex));
  std::lock_guard lock(e->build);
  // A failed build leaves its error text in the entry, so later calls return the same failure
  // without trying again.
  if (!e->clip && e->error.empty()) {
    e->clip = encodeSyntheticClip(channelIndex, settings_, PtzView{}, e->error);
    if (e->clip) {
      logLine("channel " + std::to_string(channelIndex) + ": pre-encoded a loop of " +
              std::to_string(e->clip->frames.size()) + " frames");
    }
  }
  error = e->error;
  return e->clip;
}

// The key is the path as written: a file that changes after its first successful load is not read
// again.
std::shared_ptr<const Clip> ClipLibrary::file(const std::string &path, std::string &error) {
  auto e = entry("file:" + path);
  std::lock_guard lock(e->build);
  if (!e->clip && e->error.empty()) {
    e->clip = loadAnnexBClip(path, settings_.packetizing, e->error);
  }
  error = e->error;
  return e->clip;
}

} // namespace emu
