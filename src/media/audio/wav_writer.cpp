/*
 * Writes the 44-byte header twice around the samples: create() puts one with a zero data size at
 * the start of the temporary file, append() adds samples behind it and counts them in m_dataBytes,
 * and commit() goes back to write the final sizes. The first failed write sets m_failed, after
 * which append() and commit() refuse. The destructor cleans up by state: an open m_fd is closed
 * and a non-empty m_temporary is unlinked.
 */
#include "media/audio/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvr::audio {

namespace {

// Stores the low byte first whatever the machine's own order: 0x1234 becomes 34 12.
void putLe16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::unique_ptr<WavWriter> WavWriter::create(const std::string &path, int rate,
                                             std::string &error) {
  if (rate <= 0 || rate > 384000) {
    error = "sample rate " + std::to_string(rate) + " out of range";
    return nullptr;
  }
  std::unique_ptr<WavWriter> w(new WavWriter);
  w->m_path = path;
  w->m_rate = rate;
  // In the target's directory, so that the rename stays within one file system. mkstemp() replaces
  // the X's in place.
  w->m_temporary = path + ".partial-XXXXXX";
  w->m_fd = ::mkstemp(w->m_temporary.data());
  if (w->m_fd < 0) {
    error = "cannot create a file next to " + path + ": " + std::strerror(errno);
    // No file was made, so the destructor must find no name to unlink.
    w->m_temporary.clear();
    return nullptr;
  }
  ::fchmod(w->m_fd, 0644);
  if (!w->writeHeader()) {
    error = std::string("cannot write ") + w->m_temporary + ": " + std::strerror(errno);
    return nullptr;
  }
  return w;
}

WavWriter::~WavWriter() {
  if (m_fd >= 0)
    ::close(m_fd);
  if (!m_temporary.empty())
    ::unlink(m_temporary.c_str());
}

bool WavWriter::writeAll(const void *bytes, size_t size) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    // A short write goes round the loop again with the rest; zero counts as failure, or the loop
    // might never end.
    if (n <= 0) {
      m_failed = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WavWriter::writeHeader() {
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  // Counts all that follows the first 8 bytes: 1000 samples make 2000 data bytes and a size of
  // 2036.
  putLe32(h + 4, static_cast<uint32_t>(36 + m_dataBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);                                // fmt chunk size
  putLe16(h + 20, 1);                                 // PCM
  putLe16(h + 22, 1);                                 // mono
  putLe32(h + 24, static_cast<uint32_t>(m_rate));     // samples per second
  putLe32(h + 28, static_cast<uint32_t>(m_rate) * 2); // bytes per second
  putLe16(h + 32, 2);                                 // bytes per sample frame
  putLe16(h + 34, 16);                                // bits per sample
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, static_cast<uint32_t>(m_dataBytes));
  if (::lseek(m_fd, 0, SEEK_SET) != 0) {
    m_failed = true;
    return false;
  }
  return writeAll(h, sizeof h);
}

bool WavWriter::append(const int16_t *samples, size_t count) {
  // Dividing the room left, rather than doubling count, keeps a huge count from overflowing.
  if (m_fd < 0 || m_failed || count > (kMaxDataBytes - m_dataBytes) / 2)
    return false;
  uint8_t chunk[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof chunk / 2);
    for (size_t i = 0; i < n; ++i)
      putLe16(chunk + 2 * i, static_cast<uint16_t>(samples[done + i]));
    if (!writeAll(chunk, 2 * n))
      return false;
    done += n;
  }
  m_dataBytes += 2 * count;
  return true;
}

bool WavWriter::commit(std::string &error) {
  if (m_fd < 0) {
    error = "already committed";
    return false;
  }
  // The data must be on disk before the rename gives it the target's name. errno is saved next
  // because close() may change it.
  const bool written = !m_failed && writeHeader() && ::fsync(m_fd) == 0;
  const int savedErrno = errno;
  ::close(m_fd);
  m_fd = -1;
  if (!written) {
    error = std::string("cannot write ") + m_temporary + ": " + std::strerror(savedErrno);
    return false;
  }
  if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
    error = "cannot rename to " + m_path + ": " + std::strerror(errno);
    return false;
  }
  // The temporary name no longer exists, so the destructor has nothing to remove.
  m_temporary.clear();
  return true;
}

} // namespace dvr::audio
