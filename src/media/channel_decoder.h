#pragma once

#include "media/ffmpeg_handles.h"
#include "media/video_codec.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace dvr {

// One channel's decoder: H.264 for a recorder channel, H.265 or MJPEG for some cameras. No thread
// of its own: the decoder thread feeds it frames and collects the decoded pictures, which the
// channel's presenter converts for its tile.
class ChannelDecoder {
public:
  // Picture: in frame(). NoPicture: none (yet). Refused: a picture that cannot be shown (too
  // large). Failed: the decoder reported an error.
  enum class Result { Picture, NoPicture, Refused, Failed };

  explicit ChannelDecoder(int channel, StreamCodec codec = {})
      : m_channel(channel), m_codec(std::move(codec)) {}
  ~ChannelDecoder();
  ChannelDecoder(const ChannelDecoder &) = delete;
  ChannelDecoder &operator=(const ChannelDecoder &) = delete;

  // Finds and opens the decoder of the channel's codec, with its set-up bytes; open and close run
  // under codecLock because libavcodec's are not safe to run concurrently. Logs and returns false
  // on failure.
  bool open(std::mutex &codecLock);
  void close();
  bool isOpen() const { return static_cast<bool>(m_context); }

  // Sends one frame (Annex B for H.264 and H.265, a whole JPEG picture for MJPEG); false when the
  // decoder refuses it. arrivalNs rides through the decoder with the picture.
  bool sendFrame(const uint8_t *data, int length, int64_t arrivalNs);
  // Takes the next decoded picture, if any, into frame(), where it stays until the next call.
  // Pictures larger than 1920 x 1080 are refused.
  Result receiveFrame();
  const AVFrame &frame() const { return *m_frame; }
  // Steady-clock arrival of frame()'s frame (it rides through the decoder as the time stamp).
  int64_t frameArrivalNs() const;
  // Whether the picture last taken was decoded with errors (concealed, slices missing).
  bool lastPictureDamaged() const { return m_lastDamaged; }

private:
  // Whether the picture fits the 1920 x 1080 pictures; logs a refused size once.
  bool pictureFits(const AVFrame &frame);

  int m_channel;
  StreamCodec m_codec;
  std::mutex *m_codecLock = nullptr;
  ff::CodecContext m_context;
  ff::Frame m_frame;
  ff::Packet m_packet;
  bool m_lastDamaged = false;
  int m_refusedWidth = 0; // last refused size, so a refused stream logs once
  int m_refusedHeight = 0;
};

} // namespace dvr
