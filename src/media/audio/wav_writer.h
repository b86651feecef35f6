#pragma once

// A 16-bit mono PCM WAV file written whole or not at all: the samples go to a temporary file next
// to the target, and only commit() gives it the target's name (after the header is complete and
// the data is on disk). A writer destroyed without commit() removes its temporary file, so a
// failed or cancelled recording never leaves half a file behind, nor spoils an older one.

#include <cstdint>
#include <memory>
#include <string>

namespace dvr::audio {

class WavWriter {
public:
  // The largest data chunk a WAV header can state (its 32-bit sizes).
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  // Nothing, with the reason, when the temporary file cannot be made.
  static std::unique_ptr<WavWriter> create(const std::string &path, int rate, std::string &error);
  ~WavWriter();
  WavWriter(const WavWriter &) = delete;
  WavWriter &operator=(const WavWriter &) = delete;

  // False (and nothing written) when the file would grow past kMaxDataBytes or a write fails.
  bool append(const int16_t *samples, size_t count);
  // Completes the header, flushes to disk and renames; false with the reason (the temporary file
  // is removed then).
  bool commit(std::string &error);
  uint64_t samples() const { return m_dataBytes / 2; }
  int rate() const { return m_rate; }

private:
  WavWriter() = default;
  bool writeAll(const void *bytes, size_t size);
  bool writeHeader();

  std::string m_path;
  std::string m_temporary;
  int m_fd = -1;
  int m_rate = 0;
  uint64_t m_dataBytes = 0;
  bool m_failed = false;
};

} // namespace dvr::audio
