#pragma once

#include "media/ffmpeg_handles.h"
#include "media/rgb_picture.h"

#include <cstdint>
#include <mutex>

namespace dvr {

// One channel's H.264 decoder with its conversion to packed RGB24 at unchanged size. No thread of
// its own: the decoder thread feeds it frames and collects the pictures.
class ChannelDecoder {
public:
  // Picture: converted into out. NoPicture: none (yet). Refused: a picture that cannot be shown
  // (too large, no conversion). Failed: the decoder reported an error.
  enum class Result { Picture, NoPicture, Refused, Failed };

  explicit ChannelDecoder(int channel) : m_channel(channel) {}
  ~ChannelDecoder();
  ChannelDecoder(const ChannelDecoder &) = delete;
  ChannelDecoder &operator=(const ChannelDecoder &) = delete;

  // Finds and opens the decoder; open and close run under codecLock because libavcodec's are not
  // safe to run concurrently. Logs and returns false on failure.
  bool open(std::mutex &codecLock);
  void close();
  bool isOpen() const { return static_cast<bool>(m_context); }

  // Sends one Annex B frame; false when the decoder refuses it. arrivalNs rides through the
  // decoder with the picture.
  bool sendFrame(const uint8_t *data, int length, int64_t arrivalNs);
  // Takes the next decoded picture, if any, converted into out.
  Result receivePicture(RgbPicture &out);
  // Whether the picture last taken was decoded with errors (concealed, slices missing).
  bool lastPictureDamaged() const { return m_lastDamaged; }

  // Forget the current picture size, so that the next picture sets up a new conversion.
  void forgetPictureSize();

private:
  bool convert(const AVFrame &frame, RgbPicture &out);

  int m_channel;
  std::mutex *m_codecLock = nullptr;
  ff::CodecContext m_context;
  ff::Frame m_frame;
  ff::Packet m_packet;
  ff::Sws m_sws;
  int cur_width = 0;
  int cur_height = 0;
  int m_curFormat = -1;
  bool m_lastDamaged = false;
  int m_refusedWidth = 0; // last refused size, so a refused stream logs once
  int m_refusedHeight = 0;
};

} // namespace dvr
