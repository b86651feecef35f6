#include "playback_core/mp4_clip_writer.h"

#include "media/stream_buffer.h"
#include "protocol/dvr_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dvr {
namespace {

constexpr int kTicksPerSecond = 90000;
// A step between two frames longer than this is a jump in the recording, not a frame's length.
constexpr int64_t kLongestFrameTicks = 5 * kTicksPerSecond;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The SPS and PPS units of an Annex B access unit, each behind a 4-byte start code.
std::vector<uint8_t> parameterSets(const uint8_t *bytes, int length) {
  std::vector<uint8_t> out;
  int i = 0;
  auto nextStart = [&](int from) {
    for (int k = from; k + 3 <= length; ++k) {
      if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1)
        return k;
    }
    return length;
  };
  i = nextStart(0);
  while (i < length) {
    const int unit = i + 3;
    int end = nextStart(unit);
    const int next = end;
    // A 4-byte start code's leading zero belongs to it, not to the unit before.
    while (end > unit && bytes[end - 1] == 0)
      --end;
    if (unit < end) {
      const int type = bytes[unit] & 0x1F;
      if (type == 7 || type == 8) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), bytes + unit, bytes + end);
      }
    }
    i = next;
  }
  return out;
}

bool hasUnitType(const std::vector<uint8_t> &sets, int type) {
  for (size_t k = 0; k + 4 < sets.size(); ++k) {
    if (sets[k] == 0 && sets[k + 1] == 0 && sets[k + 2] == 0 && sets[k + 3] == 1 &&
        (sets[k + 4] & 0x1F) == type)
      return true;
  }
  return false;
}

// The picture size the SPS of the access unit gives, from libavcodec's H.264 parser.
bool pictureSize(const uint8_t *bytes, int length, int &width, int &height) {
  ff::Parser parser(av_parser_init(AV_CODEC_ID_H264));
  ff::CodecContext ctx(avcodec_alloc_context3(nullptr));
  if (!parser || !ctx)
    return false;
  parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  // The parser reads up to AV_INPUT_BUFFER_PADDING_SIZE bytes past the end.
  std::vector<uint8_t> padded(bytes, bytes + length);
  padded.resize(static_cast<size_t>(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  uint8_t *out = nullptr;
  int outSize = 0;
  av_parser_parse2(parser.get(), ctx.get(), &out, &outSize, padded.data(), length,
                   AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
  width = parser->width > 0 ? parser->width : ctx->width;
  height = parser->height > 0 ? parser->height : ctx->height;
  return width > 0 && height > 0;
}

// The permissions a new file gets from this process's umask (a temporary file starts private).
mode_t newFileMode() {
  mode_t mask = 022;
  if (FILE *status = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

std::string isoUtc(int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &parts);
  return text;
}

} // namespace

struct Mp4ClipWriter::Pending {
  std::vector<uint8_t> bytes;
  int64_t ticks = 0;
  bool key = false;
};

Mp4ClipWriter::Mp4ClipWriter(std::string path)
    : m_path(std::move(path)), m_pending(std::make_unique<Pending>()) {}

Mp4ClipWriter::~Mp4ClipWriter() {
  m_format.reset(); // closes the file before it is removed
  removeTemporary();
}

bool Mp4ClipWriter::fail(std::string reason) {
  if (!m_failed) {
    m_failed = true;
    m_error = std::move(reason);
    dvr_log("export: %s", m_error.c_str());
  }
  return false;
}

void Mp4ClipWriter::removeTemporary() {
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}

bool Mp4ClipWriter::begin(const uint8_t *bytes, int length) {
  const std::vector<uint8_t> sets = parameterSets(bytes, length);
  if (!hasUnitType(sets, 7) || !hasUnitType(sets, 8))
    return fail("the first key frame carries no SPS and PPS");
  int width = 0;
  int height = 0;
  if (!pictureSize(bytes, length, width, height))
    return fail("the SPS gives no picture size");

  // A unique temporary name beside the target, made exclusively, so that nothing else is hit.
  std::string pattern = m_path + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    return fail("cannot create a file beside " + m_path + ": " + std::strerror(errno));
  ::fchmod(fd, newFileMode());
  ::close(fd);
  m_temporary = pattern;
  m_madeFile = true;

  AVFormatContext *raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr) < 0 || raw == nullptr)
    return fail("no MP4 muxer in this libavformat");
  m_format.reset(raw);
  AVStream *stream = avformat_new_stream(raw, nullptr);
  if (stream == nullptr)
    return fail("cannot add the video track");
  stream->time_base = AVRational{1, kTicksPerSecond};
  AVCodecParameters *par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_H264;
  par->width = width;
  par->height = height;
  par->extradata =
      static_cast<uint8_t *>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (par->extradata == nullptr)
    return fail("no memory for the parameter sets");
  std::memcpy(par->extradata, sets.data(), sets.size());
  par->extradata_size = static_cast<int>(sets.size());
  if (m_creationTime > 0)
    av_dict_set(&raw->metadata, "creation_time", isoUtc(m_creationTime).c_str(), 0);

  // "file:" so that a name with a colon is a file name, never another protocol.
  const std::string url = "file:" + m_temporary;
  if (const int rc = avio_open(&raw->pb, url.c_str(), AVIO_FLAG_READ_WRITE); rc < 0)
    return fail("cannot write " + m_temporary + ": " + avError(rc));
  // The muxer opens the file again by this name to move the index to the front.
  raw->url = av_strdup(url.c_str());
  if (raw->url == nullptr)
    return fail("no memory for the file name");
  // The index goes to the front once the clip is complete, so players can start at once.
  AVDictionary *options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int rc = avformat_write_header(raw, &options);
  ff::Dictionary leftOver(options);
  if (rc < 0)
    return fail("cannot start the MP4 file: " + avError(rc));
  dvr_log("export: %dx%d H.264 into %s", width, height, m_path.c_str());
  return true;
}

bool Mp4ClipWriter::writeAccessUnit(const uint8_t *bytes, int length, int64_t ticks,
                                    bool keyFrame) {
  if (m_failed)
    return false;
  if (bytes == nullptr || length <= 0 || length > kMaxFrameLength)
    return fail("an access unit of " + std::to_string(length) + " bytes");
  if (!m_format) {
    if (!keyFrame)
      return true; // a clip starts at a key frame: what comes before cannot be decoded
    if (!begin(bytes, length))
      return false;
  } else {
    const int64_t step = stepTo(ticks);
    if (step != ticks - m_lastTicks) {
      dvr_log("export: time step of %lld ticks, taken as one frame",
              static_cast<long long>(ticks - m_lastTicks));
    } else {
      m_lastDuration = step;
    }
    if (!writePending(step))
      return false;
    m_elapsedTicks += step;
  }
  m_pending->bytes.assign(bytes, bytes + length);
  m_pending->ticks = m_elapsedTicks;
  m_pending->key = keyFrame;
  m_lastTicks = ticks;
  ++m_frames;
  return true;
}

int64_t Mp4ClipWriter::stepTo(int64_t ticks) const {
  const int64_t step = ticks - m_lastTicks;
  return step <= 0 || step > kLongestFrameTicks ? m_lastDuration : step;
}

int64_t Mp4ClipWriter::ticksAt(int64_t ticks) const {
  return m_frames == 0 ? 0 : m_elapsedTicks + stepTo(ticks);
}

bool Mp4ClipWriter::writePending(int64_t durationTicks) {
  ff::Packet packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(m_pending->bytes.size())) < 0)
    return fail("no memory for a packet");
  std::memcpy(packet->data, m_pending->bytes.data(), m_pending->bytes.size());
  packet->pts = m_pending->ticks;
  packet->dts = m_pending->ticks;
  packet->duration = durationTicks;
  packet->stream_index = 0;
  if (m_pending->key)
    packet->flags |= AV_PKT_FLAG_KEY;
  // The muxer's own time base may differ from the track's 90 kHz.
  av_packet_rescale_ts(packet.get(), AVRational{1, kTicksPerSecond},
                       m_format->streams[0]->time_base);
  if (const int rc = av_write_frame(m_format.get(), packet.get()); rc < 0)
    return fail("cannot write a frame: " + avError(rc));
  return true;
}

bool Mp4ClipWriter::finish(bool overwrite) {
  if (m_failed)
    return false;
  if (!m_format)
    return fail("no key frame arrived");
  if (!writePending(m_lastDuration))
    return false;
  if (const int rc = av_write_trailer(m_format.get()); rc < 0)
    return fail("cannot complete the MP4 file: " + avError(rc));
  if (const int rc = avio_closep(&m_format->pb); rc < 0)
    return fail("cannot close the MP4 file: " + avError(rc));
  m_format.reset();
  int rc = 0;
  if (overwrite) {
    rc = std::rename(m_temporary.c_str(), m_path.c_str());
  } else {
    rc = ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
      // A file system without the no-replace flag: a hard link cannot replace a file either.
      rc = ::link(m_temporary.c_str(), m_path.c_str());
      if (rc == 0)
        removeTemporary();
    }
  }
  if (rc != 0) {
    const int err = errno;
    return fail(err == EEXIST ? m_path + " exists"
                              : "cannot name the clip " + m_path + ": " + std::strerror(err));
  }
  m_temporary.clear();
  return true;
}

} // namespace dvr
