/*
 * Wraps libavcodec's libx264 encoder so that a caller turns pictures into encoded access units one
 * at a time. open() allocates and configures the codec context, one frame and one packet, and
 * hands the encoder back only if all of it succeeded. encode() copies each picture into that same
 * frame, sends it and drains the packets that are ready. Timestamps come from a counter, so
 * pictures count as evenly spaced at the configured rate.
 */
#include "h264_encoder.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace emu {

int defaultBitrateKbps(int width, int height, int fps) {
  // About 0.15 bit per pixel: 704x480 at 30 fps gives about 1.5 Mbit/s.
  const double kbps = width * static_cast<double>(height) * fps * 0.15 / 1000.0;
  // Small or slow pictures hit the floor: 176x120 at 15 fps works out at 47 and becomes 100.
  return std::max(100, static_cast<int>(kbps));
}

// FFmpeg's free functions take the address of the pointer and null it; here that is only the
// deleter's local copy.
void H264Encoder::CodecDeleter::operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
void H264Encoder::FrameDeleter::operator()(AVFrame *f) const { av_frame_free(&f); }
void H264Encoder::PacketDeleter::operator()(AVPacket *p) const { av_packet_free(&p); }

H264Encoder::~H264Encoder() = default;

std::unique_ptr<H264Encoder> H264Encoder::open(const EncoderSettings &s, std::string &error) {
  av_log_set_level(AV_LOG_ERROR); // x264's statistics would flood the session log
  const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    error = "libavcodec has no libx264 encoder";
    return nullptr;
  }
  // The constructor is private, so make_unique cannot be used. From here on each early return
  // frees whatever was allocated.
  std::unique_ptr<H264Encoder> enc(new H264Encoder());
  enc->ctx_.reset(avcodec_alloc_context3(codec));
  enc->frame_.reset(av_frame_alloc());
  enc->packet_.reset(av_packet_alloc());
  if (!enc->ctx_ || !enc->frame_ || !enc->packet_) {
    error = "out of memory for the encoder";
    return nullptr;
  }
  AVCodecContext *c = enc->ctx_.get();
  c->width = s.width;
  c->height = s.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, which is why encode() can simply count pts up by 1: at 25 fps, pts 50
  // is 2 s.
  c->time_base = AVRational{1, s.fps};
  c->framerate = AVRational{s.fps, 1};
  const int kbps = s.bitrateKbps > 0 ? s.bitrateKbps : defaultBitrateKbps(s.width, s.height, s.fps);
  c->bit_rate = static_cast<int64_t>(kbps) * 1000;
  c->rc_max_rate = c->bit_rate;
  c->rc_buffer_size = static_cast<int>(c->bit_rate); // one second of VBV
  // Equal longest and shortest key frame distances, together with scenecut=0 below, keep scene
  // changes from moving the IDR grid.
  c->gop_size = s.gop;
  c->keyint_min = s.gop;
  // Without B-frames nothing is reordered, so packets come out in picture order.
  c->max_b_frames = 0;
  c->thread_count = 1;
  av_opt_set(c->priv_data, "preset", "veryfast", 0);
  av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  av_opt_set(c->priv_data, "forced-idr", "1", 0);
  const std::string params = "scenecut=0:aud=0:slices=" + std::to_string(std::max(1, s.slices));
  av_opt_set(c->priv_data, "x264-params", params.c_str(), 0);
  if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
    char msg[128];
    av_strerror(rc, msg, sizeof msg);
    error = std::string("cannot open libx264: ") + msg;
    return nullptr;
  }
  AVFrame *f = enc->frame_.get();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = s.width;
  f->height = s.height;
  if (av_frame_get_buffer(f, 0) < 0) {
    error = "cannot allocate the encoder picture";
    return nullptr;
  }
  return enc;
}

bool H264Encoder::encode(const YuvPicture &pic, bool forceIdr,
                         std::vector<std::vector<uint8_t>> &out) {
  AVFrame *f = frame_.get();
  // The encoder may still hold a reference to the last picture's buffer; this call then gives the
  // frame a fresh one. The size check must precede the copies, whose bounds come from pic.
  if (av_frame_make_writable(f) < 0 || pic.width != f->width || pic.height != f->height) {
    return false;
  }
  // Copied row by row, because linesize may be wider than the picture through alignment padding.
  for (int y = 0; y < pic.height; ++y) {
    std::memcpy(f->data[0] + y * f->linesize[0], &pic.y[static_cast<size_t>(y) * pic.width],
                static_cast<size_t>(pic.width));
  }
  const int cw = pic.width / 2;
  for (int y = 0; y < pic.height / 2; ++y) {
    std::memcpy(f->data[1] + y * f->linesize[1], &pic.u[static_cast<size_t>(y) * cw],
                static_cast<size_t>(cw));
    std::memcpy(f->data[2] + y * f->linesize[2], &pic.v[static_cast<size_t>(y) * cw],
                static_cast<size_t>(cw));
  }
  f->pts = pts_++;
  // NONE leaves the choice of picture type to the encoder.
  f->pict_type = forceIdr ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  f->key_frame = forceIdr ? 1 : 0;
  if (avcodec_send_frame(ctx_.get(), f) < 0) {
    return false;
  }
  for (;;) {
    const int rc = avcodec_receive_packet(ctx_.get(), packet_.get());
    // EAGAIN means the encoder wants another picture, which is the normal end of the drain; a call
    // may therefore append nothing and still succeed.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
      return true;
    }
    if (rc < 0) {
      return false;
    }
    out.emplace_back(packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_.get());
  }
}

} // namespace emu
