#include "media/h264_test_encoder.h"

#include <algorithm>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <string>

namespace dvr::test {

H264TestEncoder::H264TestEncoder(int width, int height, int gop, int slices, const char *preset) {
  av_log_set_level(AV_LOG_ERROR); // the encoder's per-run statistics only clutter test output
  const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    return;
  }
  ff::CodecContext ctx(avcodec_alloc_context3(codec));
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = AVRational{1, 30};
  ctx->framerate = AVRational{30, 1};
  ctx->gop_size = gop;
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;
  ctx->bit_rate = 400000;
  av_opt_set(ctx->priv_data, "preset", preset, 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  const std::string params = "slices=" + std::to_string(slices);
  av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    return;
  }
  m_frame.reset(av_frame_alloc());
  m_packet.reset(av_packet_alloc());
  m_frame->width = width;
  m_frame->height = height;
  m_frame->format = AV_PIX_FMT_YUV420P;
  if (av_frame_get_buffer(m_frame.get(), 0) < 0) {
    return;
  }
  m_context = std::move(ctx);
}

std::vector<uint8_t> H264TestEncoder::encode(uint8_t y, uint8_t cb, uint8_t cr) {
  const uint8_t colour[3] = {y, cb, cr};
  return encodeTwoTone(colour, colour);
}

std::vector<uint8_t> H264TestEncoder::encodeTwoTone(const uint8_t top[3], const uint8_t bottom[3]) {
  if (!m_context || av_frame_make_writable(m_frame.get()) < 0) {
    return {};
  }
  const int w = m_frame->width;
  const int h = m_frame->height;
  for (int row = 0; row < h; ++row) {
    const uint8_t *c = row < h / 2 ? top : bottom;
    std::memset(m_frame->data[0] + row * m_frame->linesize[0], c[0], static_cast<size_t>(w));
  }
  for (int row = 0; row < h / 2; ++row) {
    const uint8_t *c = row < h / 4 ? top : bottom;
    std::memset(m_frame->data[1] + row * m_frame->linesize[1], c[1], static_cast<size_t>(w / 2));
    std::memset(m_frame->data[2] + row * m_frame->linesize[2], c[2], static_cast<size_t>(w / 2));
  }
  const uint8_t y = top[0];
  // A small square that moves, so that P pictures carry something, away from the label corner.
  const int side = 16;
  const int x0 = w / 2 + static_cast<int>(m_pts % 8) * 2;
  for (int row = h / 2; row < h / 2 + side && row < h; ++row) {
    for (int col = x0; col < x0 + side && col < w; ++col) {
      m_frame->data[0][row * m_frame->linesize[0] + col] = static_cast<uint8_t>(255 - y);
    }
  }
  return encodeFrame();
}

std::vector<uint8_t> H264TestEncoder::encodePattern() {
  if (!m_context || av_frame_make_writable(m_frame.get()) < 0) {
    return {};
  }
  const int w = m_frame->width;
  const int h = m_frame->height;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const bool light = (col / std::max(1, w / 8) + row / std::max(1, h / 6)) % 2 == 0;
      m_frame->data[0][row * m_frame->linesize[0] + col] = light ? 180 : 60;
    }
  }
  for (int row = 0; row < h / 2; ++row) {
    for (int col = 0; col < w / 2; ++col) {
      m_frame->data[1][row * m_frame->linesize[1] + col] =
          static_cast<uint8_t>(64 + 128 * col / (w / 2));
      m_frame->data[2][row * m_frame->linesize[2] + col] =
          static_cast<uint8_t>(200 - 120 * row / (h / 2));
    }
  }
  return encodeFrame();
}

std::vector<uint8_t> H264TestEncoder::encodeFrame() {
  std::vector<uint8_t> out;
  m_frame->pts = m_pts++;
  if (avcodec_send_frame(m_context.get(), m_frame.get()) < 0) {
    return out;
  }
  while (avcodec_receive_packet(m_context.get(), m_packet.get()) == 0) {
    out.insert(out.end(), m_packet->data, m_packet->data + m_packet->size);
    av_packet_unref(m_packet.get());
  }
  return out;
}

} // namespace dvr::test
