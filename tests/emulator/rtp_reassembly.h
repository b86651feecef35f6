/*
 * Turns the interleaved items a ScriptedClient collected into RTP packets, joins their payloads
 * into H.264 frames and decodes those to luma planes. The steps run in that order: videoPackets
 * strips the RTP framing, reassembleFrames needs its non-empty payloads, and Decoder takes one
 * frame per call. Packets are used in arrival order; sequence numbers are kept for the caller but
 * not checked for gaps. A Decoder holds stream state, so one instance must get a stream's frames
 * in order.
 */
#pragma once

// Independent RTP H.264 reassembly (RFC 3550 headers, RFC 6184 single NAL units, STAP-A and
// FU-A) and a libavcodec decoder, for checking what the emulator streams.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "scripted_client.h"

namespace emutest {

struct RtpPacket {
  bool marker = false;
  uint16_t seq = 0;
  uint32_t timestamp = 0;
  int csrcCount = 0;
  bool extension = false;
  size_t padding = 0;
  Bytes payload; // after the header, its CSRC entries and extension, without padding
  double arrival = 0;
};

inline std::vector<RtpPacket> videoPackets(const std::vector<Interleaved> &items) {
  std::vector<RtpPacket> out;
  for (const auto &it : items) {
    const Bytes &b = it.payload;
    // 13 bytes is the fixed 12-byte header plus one byte of payload, so the reads up to b[11]
    // below stay in range.
    if (it.channel != 0 || b.size() < 13) continue;
    RtpPacket p;
    p.marker = b[1] & 0x80;
    p.seq = rdBe16(&b[2]);
    p.timestamp = rdBe32(&b[4]);
    p.csrcCount = b[0] & 0x0f;
    p.extension = b[0] & 0x10;
    size_t begin = 12 + 4 * static_cast<size_t>(p.csrcCount);
    // The extension's length field counts 32-bit words after its own 4 bytes: with one CSRC entry
    // and a length of 2, begin goes from 16 to 28.
    if (p.extension && begin + 4 <= b.size()) begin += 4 + 4 * size_t{rdBe16(&b[begin + 2])};
    // The last padding byte gives the padding's length, itself included.
    p.padding = (b[0] & 0x20) ? b.back() : 0;
    // Drops packets with nothing left, so payload[0] is valid in reassembleFrames.
    if (begin + p.padding >= b.size()) continue;
    p.payload.assign(b.begin() + static_cast<long>(begin),
                     b.end() - static_cast<long>(p.padding));
    p.arrival = it.arrival;
    out.push_back(std::move(p));
  }
  return out;
}

// Frames in Annex B form, one per marker bit.
inline std::vector<Bytes> reassembleFrames(const std::vector<RtpPacket> &packets) {
  std::vector<Bytes> frames;
  Bytes cur;
  for (const auto &p : packets) {
    const uint8_t type = p.payload[0] & 0x1f;
    if (type == 24) {
      for (size_t pos = 1; pos + 2 <= p.payload.size();) {
        const size_t len = rdBe16(&p.payload[pos]);
        pos += 2;
        cur.insert(cur.end(), {0, 0, 0, 1});
        cur.insert(cur.end(), p.payload.begin() + static_cast<long>(pos),
                   p.payload.begin() + static_cast<long>(std::min(pos + len, p.payload.size())));
        pos += len;
      }
    } else if (type == 28) {
      // The first fragment carries the start bit, and the NAL header is rebuilt from two bytes:
      // 0x7c and 0x85 give 0x60 | 0x05 = 0x65.
      if (p.payload[1] & 0x80) {
        cur.insert(cur.end(), {0, 0, 0, 1});
        cur.push_back(static_cast<uint8_t>((p.payload[0] & 0xe0) | (p.payload[1] & 0x1f)));
      }
      cur.insert(cur.end(), p.payload.begin() + 2, p.payload.end());
    } else {
      cur.insert(cur.end(), {0, 0, 0, 1});
      cur.insert(cur.end(), p.payload.begin(), p.payload.end());
    }
    // Frame n belongs to the nth marker packet, which lets callers pair frames with timestamps.
    // Data after the last marker is dropped.
    if (p.marker) {
      frames.push_back(std::move(cur));
      cur.clear();
    }
  }
  return frames;
}

struct DecodedPicture {
  int width = 0;
  int height = 0;
  Bytes luma;
};

class Decoder {
public:
  Decoder() {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx_ = avcodec_alloc_context3(codec);
    avcodec_open2(ctx_, codec, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
  }
  ~Decoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;

  // Decodes one Annex B frame; returns the pictures that came out.
  std::vector<DecodedPicture> decode(Bytes frame) {
    std::vector<DecodedPicture> out;
    // libavcodec may read past the end of its input, so zeroed padding follows the data and is
    // left out of packet_->size.
    frame.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet_->data = frame.data();
    packet_->size = static_cast<int>(frame.size() - AV_INPUT_BUFFER_PADDING_SIZE);
    if (avcodec_send_packet(ctx_, packet_) < 0) {
      ++errors;
      return out;
    }
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      DecodedPicture p;
      p.width = frame_->width;
      p.height = frame_->height;
      for (int y = 0; y < p.height; ++y) {
        // Rows are copied singly because linesize can exceed the width; luma ends up as width x
        // height bytes without gaps.
        p.luma.insert(p.luma.end(), frame_->data[0] + y * frame_->linesize[0],
                      frame_->data[0] + y * frame_->linesize[0] + p.width);
      }
      out.push_back(std::move(p));
    }
    return out;
  }
  int errors = 0;

private:
  AVCodecContext *ctx_ = nullptr;
  AVFrame *frame_ = nullptr;
  AVPacket *packet_ = nullptr;
};

} // namespace emutest
