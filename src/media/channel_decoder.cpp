/*
 * Drives one libavcodec decoder: open() builds the context, sendFrame() puts a compressed frame
 * in, and receiveFrame() takes a picture out and checks its size. m_context is set as the last
 * step of open(), so a non-null one means that the frame and packet exist too; the send and
 * receive calls do nothing without it. The mutex given to open() is kept by pointer for close(),
 * so it must outlive the open decoder.
 */
#include "media/channel_decoder.h"

#include "media/media_limits.h"
#include "protocol/dvr_log.h"

#include <cstring>

namespace dvr {

namespace {

AVCodecID codecId(VideoCodec codec) {
  switch (codec) {
  case VideoCodec::H264:
    return AV_CODEC_ID_H264;
  case VideoCodec::H265:
    return AV_CODEC_ID_HEVC;
  case VideoCodec::Mjpeg:
    return AV_CODEC_ID_MJPEG;
  }
  // No decoder is found for this id, so open() fails on a value outside the enum.
  return AV_CODEC_ID_NONE;
}

// Hands the decoder its own padded copy of the set-up bytes, which the context frees.
bool setExtradata(AVCodecContext &context, const std::vector<uint8_t> &bytes) {
  if (bytes.empty()) {
    return true;
  }
  const size_t size = bytes.size();
  // From FFmpeg's own allocator, because the context releases it with the matching call. The
  // padding is zeroed since libavcodec's bit readers may read past the end.
  auto *copy = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (copy == nullptr) {
    return false;
  }
  std::memcpy(copy, bytes.data(), size);
  context.extradata = copy;
  context.extradata_size = static_cast<int>(size);
  return true;
}

} // namespace

ChannelDecoder::~ChannelDecoder() { close(); }

bool ChannelDecoder::open(std::mutex &codecLock) {
  // Runs before m_codecLock is replaced, as an earlier context is closed under the lock it was
  // opened with. The caller must not hold that lock, nor codecLock.
  close();
  m_codecLock = &codecLock;
  const AVCodec *codec = avcodec_find_decoder(codecId(m_codec.codec));
  if (codec == nullptr) {
    dvr_log("thx_index:%d, avcodec2 == NULL, error!!!", m_channel);
    return false;
  }
  ff::CodecContext context(avcodec_alloc_context3(codec));
  if (!context) {
    dvr_log("thx_index:%d, avctx2 == NULL, error!!!", m_channel);
    return false;
  }
  // Starting size only; the stream's own replaces it. Low delay: a picture leaves the decoder as
  // soon as its frame is in. One decoding thread per channel: frame threading would add frames of
  // delay, and there is already one decoder thread per channel.
  context->width = 352;
  context->height = 240;
  context->skip_frame = AVDISCARD_DEFAULT;
  context->flags = AV_CODEC_FLAG_LOW_DELAY;
  context->workaround_bugs = FF_BUG_AUTODETECT;
  context->thread_count = 1;
  if (!setExtradata(*context, m_codec.extradata)) {
    dvr_log("thx_index:%d, no memory for the decoder's set-up bytes", m_channel);
    return false;
  }
  {
    std::lock_guard guard(codecLock);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
      dvr_log("thx_index:%d, avcodec_open(), error!!!", m_channel);
      return false;
    }
  }
  m_frame.reset(av_frame_alloc());
  m_packet.reset(av_packet_alloc());
  if (!m_frame || !m_packet) {
    dvr_log("thx_index:%d, no memory for the decoded frame", m_channel);
    std::lock_guard guard(codecLock);
    // The codec is already open, so freeing it needs the lock. Left to its destructor, context
    // would be freed after guard, declared later, had released the lock.
    context.reset();
    return false;
  }
  m_context = std::move(context);
  return true;
}

void ChannelDecoder::close() {
  m_packet.reset();
  m_frame.reset();
  // Without a context m_codecLock may still be null, so it is only dereferenced in here.
  if (m_context) {
    std::lock_guard guard(*m_codecLock);
    m_context.reset();
  }
}

bool ChannelDecoder::sendFrame(const uint8_t *data, int length, int64_t arrivalNs) {
  if (!m_context || data == nullptr || length <= 0) {
    return false;
  }
  // The buffer is not reference counted, so libavcodec copies it (with its padding) before use.
  m_packet->data = const_cast<uint8_t *>(data);
  m_packet->size = length;
  m_packet->pts = arrivalNs;
  const int rc = avcodec_send_packet(m_context.get(), m_packet.get());
  // The bytes belong to the caller, so the packet must not keep pointing at them.
  m_packet->data = nullptr;
  m_packet->size = 0;
  // AVERROR(EAGAIN) gives false as well: the decoder then took nothing and wants its pictures
  // collected first.
  return rc >= 0;
}

ChannelDecoder::Result ChannelDecoder::receiveFrame() {
  if (!m_context) {
    return Result::NoPicture;
  }
  av_frame_unref(m_frame.get());
  const int rc = avcodec_receive_frame(m_context.get(), m_frame.get());
  // More input is needed, or the stream has been drained; neither is an error.
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
    return Result::NoPicture;
  }
  if (rc < 0) {
    return Result::Failed;
  }
  // Set ahead of the size check, so it describes a refused picture too. The other results leave
  // the earlier value standing.
  m_lastDamaged = m_frame->decode_error_flags != 0 || (m_frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
  if (!pictureFits(*m_frame)) {
    av_frame_unref(m_frame.get());
    return Result::Refused;
  }
  return Result::Picture;
}

int64_t ChannelDecoder::frameArrivalNs() const {
  // Needs a picture in m_frame, which is null until open() has made it.
  return m_frame->pts == AV_NOPTS_VALUE ? m_frame->best_effort_timestamp : m_frame->pts;
}

bool ChannelDecoder::pictureFits(const AVFrame &frame) {
  const int width = frame.width;
  const int height = frame.height;
  if (width <= 0 || height <= 0 || width > media::kMaxPictureWidth ||
      height > media::kMaxPictureHeight) {
    if (width != m_refusedWidth || height != m_refusedHeight) {
      dvr_log("thx_index:%d, picture %dx%d larger than %dx%d refused", m_channel, width, height,
              media::kMaxPictureWidth, media::kMaxPictureHeight);
      m_refusedWidth = width;
      m_refusedHeight = height;
    }
    return false;
  }
  // A picture that fits clears the memory, so the same bad size is logged again if it returns
  // later.
  m_refusedWidth = 0;
  m_refusedHeight = 0;
  return true;
}

} // namespace dvr
