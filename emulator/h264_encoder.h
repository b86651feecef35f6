#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "synthetic_picture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// libx264 through libavcodec: yuv420p, preset veryfast, tune zerolatency, `slices` slices per
// picture (one unless asked), IDR every `gop` frames with SPS and PPS repeated before each.
namespace emu {

struct EncoderSettings {
  int width = 352;
  int height = 240;
  int fps = 30;
  int bitrateKbps = 0; // 0: chosen from the picture size
  int gop = 30;
  int slices = 1;
};

int defaultBitrateKbps(int width, int height, int fps);

class H264Encoder {
public:
  // Nothing on failure, with the reason in `error`.
  static std::unique_ptr<H264Encoder> open(const EncoderSettings &s, std::string &error);
  ~H264Encoder();
  H264Encoder(const H264Encoder &) = delete;
  H264Encoder &operator=(const H264Encoder &) = delete;

  // Encodes one picture; each finished access unit (Annex B bytes) is appended to `out`.
  bool encode(const YuvPicture &pic, bool forceIdr, std::vector<std::vector<uint8_t>> &out);

private:
  H264Encoder() = default;
  struct CodecDeleter { void operator()(AVCodecContext *c) const; };
  struct FrameDeleter { void operator()(AVFrame *f) const; };
  struct PacketDeleter { void operator()(AVPacket *p) const; };
  std::unique_ptr<AVCodecContext, CodecDeleter> ctx_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  int64_t pts_ = 0;
};

} // namespace emu
