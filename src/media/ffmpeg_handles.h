#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owning handles for FFmpeg objects: each frees its object with the matching FFmpeg call, so no
// exit path leaks one.
namespace dvr::ff {

struct CodecContextDeleter {
  void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct FrameDeleter {
  void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct SwsDeleter {
  void operator()(SwsContext *ctx) const { sws_freeContext(ctx); }
};
struct ParserDeleter {
  void operator()(AVCodecParserContext *parser) const { av_parser_close(parser); }
};
struct DictionaryDeleter {
  void operator()(AVDictionary *dict) const { av_dict_free(&dict); }
};
// A muxer's context: its file (when opened) is closed with it.
struct OutputFormatDeleter {
  void operator()(AVFormatContext *ctx) const {
    if (ctx->pb != nullptr)
      avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};

// A demuxer's context (an RTSP reader): closed as it was opened.
struct InputFormatDeleter {
  void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Parser = std::unique_ptr<AVCodecParserContext, ParserDeleter>;
using Dictionary = std::unique_ptr<AVDictionary, DictionaryDeleter>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using InputFormat = std::unique_ptr<AVFormatContext, InputFormatDeleter>;

} // namespace dvr::ff
