#pragma once

// The pictures of a video file as libavcodec decodes them, in RGB24, to compare a camera's
// snapshot with: the camera streamed the same file, so one of them is the picture it showed.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QImage>

#include <cmath>
#include <string>
#include <vector>

namespace dvr::test {

inline std::vector<QImage> referencePictures(const std::string &path) {
  std::vector<QImage> pictures;
  AVFormatContext *format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
    return pictures;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec *codec =
      index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
  AVCodecContext *context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (context != nullptr &&
      avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(context, codec, nullptr) >= 0) {
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto drain = [&] {
      while (avcodec_receive_frame(context, frame) >= 0) {
        QImage image(frame->width, frame->height, QImage::Format_RGB888);
        SwsContext *sws = sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t *planes[1] = {image.bits()};
        const int strides[1] = {static_cast<int>(image.bytesPerLine())};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(sws);
        pictures.push_back(image);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) {
        avcodec_send_packet(context, packet);
        drain();
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return pictures;
}

// Peak signal-to-noise ratio of two RGB pictures of one size, in dB (99 when they are equal, 0
// when the sizes differ).
inline double psnr(const QImage &a, const QImage &b) {
  if (a.size() != b.size())
    return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  double squares = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar *p = x.constScanLine(row);
    const uchar *q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 3; ++i) {
      const double d = double(p[i]) - double(q[i]);
      squares += d * d;
    }
  }
  const double mse = squares / (double(x.width()) * x.height() * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The best PSNR of `picture` against any of the reference pictures.
inline double bestPsnr(const QImage &picture, const std::vector<QImage> &references) {
  double best = 0;
  for (const QImage &reference : references)
    best = std::max(best, psnr(picture, reference));
  return best;
}

} // namespace dvr::test
