#pragma once

#include "media/ffmpeg_handles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dvr {

// Writes H.264 access units (Annex B, as the picture path assembles them) into an MP4 file by
// stream copy: no decoding, no re-encoding. The first access unit must hold an SPS and a PPS;
// they become the track's decoder configuration and give the picture size. Times are 90 kHz ticks
// of the recorder's clock (any origin); each sample lasts until the next one begins, so the
// file's duration is the recorded time between its first and its last frame plus one frame.
//
// The file is written under a temporary name in the target's folder and only takes the target's
// name in finish(): a failed or abandoned clip never leaves a half-written file under that name,
// and an existing file there stays as it was until the clip is complete. The temporary file goes
// with the writer unless finish() succeeded.
class Mp4ClipWriter {
public:
  explicit Mp4ClipWriter(std::string path);
  ~Mp4ClipWriter();
  Mp4ClipWriter(const Mp4ClipWriter &) = delete;
  Mp4ClipWriter &operator=(const Mp4ClipWriter &) = delete;

  // Adds one access unit with its time. Units before the first key frame (which must carry the
  // parameter sets) are skipped. A time that does not move forward, or jumps further than any
  // frame lasts, counts as one frame after the previous unit. False, with the reason in error(),
  // when the unit or the file refuses; later calls then fail as well.
  bool writeAccessUnit(const uint8_t *bytes, int length, int64_t ticks, bool keyFrame);
  // Writes the last sample and the index, and moves the file to its name. With `overwrite`
  // false an existing file of that name is left alone and the clip fails.
  bool finish(bool overwrite);

  int64_t frames() const { return m_frames; }
  // Recorded seconds in the file: from the first frame to the end of the last one.
  double seconds() const {
    return m_frames == 0 ? 0.0 : static_cast<double>(m_elapsedTicks + m_lastDuration) / 90000.0;
  }
  // 90 kHz ticks from the first frame to the start of the latest one.
  int64_t elapsedTicks() const { return m_elapsedTicks; }
  // Where a unit of this time would start, in ticks from the first frame (0 before the first),
  // by the same rule writeAccessUnit follows.
  int64_t ticksAt(int64_t ticks) const;
  const std::string &error() const { return m_error; }
  // Whether a file was ever made for the clip (none is before the first key frame, or when the
  // folder refuses it): only then is there a partial file to remove.
  bool madeFile() const { return m_madeFile; }
  // Recorded creation time written into the file (Unix seconds, UTC; 0 = none), set before the
  // first unit.
  void setCreationTime(int64_t unixSeconds) { m_creationTime = unixSeconds; }

private:
  struct Pending;

  bool begin(const uint8_t *bytes, int length);
  // The ticks from the last unit to one of this time: a step that goes back or is longer than
  // any frame is a jump in the recording and counts as one frame.
  int64_t stepTo(int64_t ticks) const;
  bool writePending(int64_t durationTicks);
  bool fail(std::string reason);
  void removeTemporary();

  std::string m_path;
  std::string m_temporary; // empty once moved to m_path or removed
  ff::OutputFormat m_format;
  std::unique_ptr<Pending> m_pending; // the last unit, written once the next one says its length
  bool m_failed = false;
  bool m_madeFile = false;
  std::string m_error;
  int64_t m_creationTime = 0;
  int64_t m_frames = 0;
  int64_t m_elapsedTicks = 0;
  int64_t m_lastTicks = 0;
  int64_t m_lastDuration = 3000; // 30 fps until two frames say otherwise
};

} // namespace dvr
