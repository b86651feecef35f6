#include "camera/camera_source.h"

#include "camera/camera_audio_track.h"
#include "camera/camera_url.h"
#include "camera/ffmpeg_log_tap.h"
#include "camera/rtsp_reply_lines.h"
#include "media/ffmpeg_handles.h"
#include "media/media_limits.h"
#include "media/steady_now.h"
#include "media/stream_buffer.h"
#include "protocol/dvr_log.h"
#include "protocol/worker_thread.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace dvr::camera {

namespace {

// libavformat keeps the "user:password" of a URL in 128 bytes and the URL's path in 1024.
constexpr size_t kMaxEncodedCredentials = 127;
constexpr size_t kMaxReaderUrl = 1000;
// A camera's parameter sets take a few hundred bytes; anything near this is not one.
constexpr int kMaxExtradata = 65536;
// Time a stopped or ended stream gets to say TEARDOWN.
constexpr std::chrono::milliseconds kCloseBudget{50};

std::string secondsText(std::chrono::milliseconds span) {
  char text[32];
  if (span.count() % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(span.count() / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(span.count()) / 1000);
  }
  return text;
}

bool hostResolves(const std::string &host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (found != nullptr) {
    freeaddrinfo(found);
  }
  return rc == 0;
}

std::optional<VideoCodec> videoCodecOf(AVCodecID id) {
  switch (id) {
  case AV_CODEC_ID_H264:
    return VideoCodec::H264;
  case AV_CODEC_ID_HEVC:
    return VideoCodec::H265;
  case AV_CODEC_ID_MJPEG:
    return VideoCodec::Mjpeg;
  default:
    return std::nullopt;
  }
}

bool isAnnexB(const uint8_t *bytes, int size) {
  return bytes != nullptr && size >= 4 && bytes[0] == 0 && bytes[1] == 0 &&
         (bytes[2] == 1 || (bytes[2] == 0 && bytes[3] == 1));
}

// Where a sound packet's first sample lies in the track's clock, from the stream's start; -1
// when the packet carries no time.
int64_t samplePosition(const AVStream &stream, const AVPacket &packet, int rate) {
  if (packet.pts == AV_NOPTS_VALUE || rate <= 0) {
    return -1;
  }
  const int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
  return av_rescale_q(packet.pts - start, stream.time_base, AVRational{1, rate});
}

double frameRateOf(const AVStream &stream) {
  for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0) {
      const double fps = av_q2d(rate);
      if (fps > 0 && fps <= 1000) {
        return std::round(fps * 100) / 100;
      }
    }
  }
  return 0;
}

} // namespace

std::optional<std::string> setCameraUrl(CameraConfig &config, const std::string &typed) {
  CameraUrl url;
  if (auto error = parseCameraUrl(typed, url)) {
    return error;
  }
  config.url = displayUrl(url);
  if (config.user.empty() && !url.user.empty()) {
    config.user = url.user;
  }
  if (config.password.empty() && !url.password.empty()) {
    config.password = url.password;
  }
  return std::nullopt;
}

const char *phaseName(CameraPhase phase) {
  switch (phase) {
  case CameraPhase::Idle:
    return "idle";
  case CameraPhase::Connecting:
    return "connecting";
  case CameraPhase::Streaming:
    return "streaming";
  case CameraPhase::Ended:
    return "ended";
  }
  return "unknown";
}

CameraSource::CameraSource(CameraConfig config, StatusFn onStatus, CameraFrameSink *sink,
                           CameraAudioSink *audioSink)
    : m_config(std::move(config)), m_shownUrl(withoutCredentials(m_config.url)),
      m_onStatus(std::move(onStatus)), m_sink(sink), m_audioSink(audioSink) {
  installFfmpegLogRouting();
}

CameraSource::~CameraSource() { stop(); }

void CameraSource::start() {
  std::lock_guard guard(m_controlLock);
  if (m_thread.joinable()) {
    m_stop.store(true);
    m_thread.join();
  }
  m_stop.store(false);
  m_closing.store(false);
  // Connecting from the moment start() returns: a caller that waits for the end of this attempt
  // cannot see the end of the one before.
  CameraStatus connecting;
  connecting.phase = CameraPhase::Connecting;
  publish(connecting);
  m_thread = std::thread([this] {
    nameThisThread("dvr-camera");
    run();
  });
}

void CameraSource::stop() {
  std::lock_guard guard(m_controlLock);
  if (!m_thread.joinable()) {
    return;
  }
  m_stop.store(true);
  m_thread.join();
  dvr_log("camera %s: stopped", m_shownUrl.c_str());
  publish(CameraStatus{});
}

CameraStatus CameraSource::status() const {
  std::lock_guard guard(m_statusLock);
  return m_status;
}

CameraPhase CameraSource::waitForPhase(std::initializer_list<CameraPhase> phases,
                                       std::chrono::milliseconds timeout) const {
  std::unique_lock guard(m_statusLock);
  m_statusChanged.wait_for(guard, timeout, [&] {
    for (const CameraPhase p : phases) {
      if (m_status.phase == p) {
        return true;
      }
    }
    return false;
  });
  return m_status.phase;
}

void CameraSource::publish(const CameraStatus &status) {
  {
    std::lock_guard guard(m_statusLock);
    m_status = status;
  }
  m_statusChanged.notify_all();
  if (m_onStatus) {
    m_onStatus(status);
  }
}

void CameraSource::setDeadline(std::chrono::milliseconds fromNow) {
  m_deadlineNs.store(steadyNowNs() + std::chrono::nanoseconds(fromNow).count());
}

bool CameraSource::deadlinePassed() const { return steadyNowNs() > m_deadlineNs.load(); }

int CameraSource::onInterrupt(void *self) {
  const auto *source = static_cast<const CameraSource *>(self);
  if (source->m_closing.load()) {
    return source->deadlinePassed() ? 1 : 0;
  }
  return source->m_stop.load() || source->deadlinePassed() ? 1 : 0;
}

void CameraSource::run() {
  dvr_log("camera %s: connecting over %s", m_shownUrl.c_str(),
          m_config.transport == CameraTransport::Udp ? "UDP" : "TCP");
  CameraStatus status;
  status.phase = CameraPhase::Connecting;
  const std::string reason = stream(status);
  if (m_stop.load()) {
    return; // stop() reports Idle
  }
  dvr_log("camera %s: %s", m_shownUrl.c_str(), reason.c_str());
  status.phase = CameraPhase::Ended;
  status.reason = reason;
  publish(status);
}

std::string CameraSource::stream(CameraStatus &status) {
  CameraUrl url;
  if (auto error = parseCameraUrl(m_config.url, url)) {
    return *error;
  }
  // Credentials left in the URL count when none were given apart.
  const std::string &user = m_config.user.empty() ? url.user : m_config.user;
  const std::string &password = m_config.user.empty() ? url.password : m_config.password;
  if (percentEncode(user).size() + 1 + percentEncode(password).size() > kMaxEncodedCredentials) {
    return "the user name and password are too long";
  }
  const std::string target = readerUrl(url, user, password);
  if (target.size() > kMaxReaderUrl) {
    return "the camera's address is too long";
  }
  if (!hostResolves(url.host)) {
    return "host not found: " + url.host;
  }

  // What the camera's replies said, as the reader logs them (see ReplyLineWatch).
  std::string refusal;
  std::string server;
  ff::InputFormat context(avformat_alloc_context());
  if (!context) {
    return "out of memory";
  }
  context->interrupt_callback = AVIOInterruptCB{&CameraSource::onInterrupt, this};
  const ReplyLineWatch watch(context.get(), [&](const std::string &line) {
    if (line.rfind("RTSP/", 0) == 0) {
      refusal = refusalOfStatusLine(line); // a later success clears an earlier refusal
    } else if (server.empty()) {
      server = serverOfHeaderLine(line);
    }
  });
  const auto failed = [&](int rc) -> std::string {
    if (m_stop.load()) {
      return {};
    }
    if (deadlinePassed()) {
      return "no answer within " + secondsText(m_config.connectTimeout);
    }
    return refusal.empty() ? readerErrorText(rc) : refusal;
  };

  AVDictionary *rawOptions = nullptr;
  av_dict_set(&rawOptions, "rtsp_transport",
              m_config.transport == CameraTransport::Udp ? "udp" : "tcp", 0);
  // The camera is asked for its sound only when somebody listens.
  av_dict_set(&rawOptions, "allowed_media_types", m_audioSink != nullptr ? "video+audio" : "video",
              0);
  av_dict_set(&rawOptions, "buffer_size", "2097152", 0);
  ff::Dictionary options(rawOptions);

  setDeadline(m_config.connectTimeout);
  AVFormatContext *opened = context.release();
  rawOptions = options.release();
  int rc = avformat_open_input(&opened, target.c_str(), nullptr, &rawOptions);
  options.reset(rawOptions);
  if (rc < 0) {
    return failed(rc); // libavformat freed the context
  }
  context.reset(opened);
  rc = avformat_find_stream_info(context.get(), nullptr);
  if (rc < 0) {
    return failed(rc);
  }
  const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    return m_stop.load() ? std::string() : std::string("the camera sends no video");
  }
  const AVStream &video = *context->streams[index];
  const AVCodecParameters &parameters = *video.codecpar;
  const std::optional<VideoCodec> codec = videoCodecOf(parameters.codec_id);
  if (!codec) {
    return std::string("unsupported codec ") + avcodec_get_name(parameters.codec_id);
  }
  if (parameters.width > media::kMaxPictureWidth || parameters.height > media::kMaxPictureHeight) {
    char text[96];
    std::snprintf(text, sizeof text, "picture %dx%d larger than %dx%d", parameters.width,
                  parameters.height, media::kMaxPictureWidth, media::kMaxPictureHeight);
    return text;
  }
  int audioIndex = -1;
  AudioTrack audioTrack;
  if (m_audioSink != nullptr) {
    audioIndex = std::max(-1, av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1,
                                                  nullptr, 0));
    if (audioIndex >= 0) {
      audioTrack = audioTrackOfStream(*context->streams[audioIndex]->codecpar);
      status.audio = audioTrackText(audioTrack);
      if (!audioTrack.playable()) {
        dvr_log("camera %s: its sound is not played: %s", m_shownUrl.c_str(), audioTrack.problem);
      }
    }
  }
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (static_cast<int>(i) != index && static_cast<int>(i) != audioIndex) {
      context->streams[i]->discard = AVDISCARD_ALL;
    }
  }

  StreamCodec streamCodec;
  streamCodec.codec = *codec;
  // Parameter sets announced in the session description, in Annex B form; the decoder starts with
  // them. Anything else (an avcC record) would make the decoder expect another framing.
  if (*codec != VideoCodec::Mjpeg && parameters.extradata_size <= kMaxExtradata &&
      isAnnexB(parameters.extradata, parameters.extradata_size)) {
    streamCodec.extradata.assign(parameters.extradata,
                                 parameters.extradata + parameters.extradata_size);
  }
  status.codec = codecName(*codec);
  status.width = parameters.width;
  status.height = parameters.height;
  status.frameRate = frameRateOf(video);
  status.server = server;
  status.phase = CameraPhase::Streaming;
  dvr_log("camera %s: streaming %s %dx%d at %.2f fps%s%s", m_shownUrl.c_str(),
          status.codec.c_str(), status.width, status.height, status.frameRate,
          status.audio.empty() ? "" : ", sound ", status.audio.c_str());
  // The sound's sink knows its track before anybody learns that the camera streams.
  if (audioIndex >= 0) {
    m_audioSink->audioStarting(audioTrack);
  }
  publish(status);
  if (m_sink != nullptr) {
    m_sink->streamStarting(streamCodec);
  }
  const AVStream *audio = audioIndex >= 0 ? context->streams[audioIndex] : nullptr;

  ff::Packet packet(av_packet_alloc());
  std::vector<uint8_t> joined; // a key frame with the parameter sets in front
  std::string reason;
  while (packet) {
    setDeadline(m_config.packetTimeout);
    rc = av_read_frame(context.get(), packet.get());
    if (rc < 0) {
      if (!m_stop.load()) {
        reason =
            rc == AVERROR_EOF && !deadlinePassed() ? "stream ended by the camera" : "stream lost";
      }
      break;
    }
    if (audio != nullptr && packet->stream_index == audioIndex) {
      if (audioTrack.playable() && packet->size > 0) {
        m_audioSink->audioUnit(packet->data, packet->size, samplePosition(*audio, *packet,
                                                                          audioTrack.clockRate));
      }
      av_packet_unref(packet.get());
      continue;
    }
    const int64_t arrivalNs = steadyNowNs();
    const uint8_t *bytes = packet->data;
    int32_t length = packet->size;
    // Cameras that announce their parameter sets only in the session description send key
    // frames without them; in front of such a frame they let the channel's key-frame gate open.
    const auto extra = static_cast<int32_t>(streamCodec.extradata.size());
    if ((packet->flags & AV_PKT_FLAG_KEY) != 0 && extra > 0 && length <= kMaxFrameLength - extra &&
        !isKeyFrame(*codec, bytes, length)) {
      joined.assign(streamCodec.extradata.begin(), streamCodec.extradata.end());
      joined.insert(joined.end(), bytes, bytes + length);
      bytes = joined.data();
      length += extra;
    }
    if (packet->stream_index == index && length > 0 && m_sink != nullptr) {
      m_sink->frame(bytes, length, arrivalNs);
    }
    av_packet_unref(packet.get());
  }
  if (!packet && reason.empty() && !m_stop.load()) {
    reason = "out of memory";
  }
  if (m_sink != nullptr) {
    m_sink->streamStopped();
  }
  // TEARDOWN gets a moment, even when stopping; a camera that does not take it is not waited for.
  m_closing.store(true);
  setDeadline(kCloseBudget);
  context.reset();
  return reason;
}

} // namespace dvr::camera
