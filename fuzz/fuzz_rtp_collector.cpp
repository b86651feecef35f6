// Feeds arbitrary packet sequences to the RTP collector and assembler, with the real frame
// buffers behind them, and checks that every handed-over frame fits the picture path. The seeds
// (fuzz/corpus/fuzz_rtp_collector) cover the recorder's own frames, several slices, STAP-A
// aggregates, delimiters and SEI, and RTP headers with CSRC entries, extensions and padding.
//
// Input: records of [flags][length high][length low][length bytes of RTP packet]. Flags bits 0-3
// pick the channel; unless bit 7 is set, the packet's sequence number is replaced by the channel's
// next one, so that the fuzzer reaches the assembler instead of spending itself on gaps.
#include "media/media_limits.h"
#include "media/rtp_assembly.h"
#include "media/stream_buffer.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class CheckedOutput : public dvr::AssemblyOutput {
public:
  explicit CheckedOutput(dvr::FrameBuffers &buffers) : m_buffers(buffers) {}
  void setVideoData(const dvr::_STREAM_MGR &header, const uint8_t *bytes) override {
    if (header.length < 0 || header.length > dvr::kMaxFrameLength || header.channel < 0 ||
        header.channel >= dvr::media::kChannels) {
      std::abort();
    }
    // Touch every byte, so that a frame reaching past its buffer shows up under ASan.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < header.length; ++i) {
      sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    m_buffers.setVideoData(header, bytes);
  }

private:
  dvr::FrameBuffers &m_buffers;
};

} // namespace

// The collector logs every refused packet; millions of lines would cost more than the parsing.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  dvr::setSystemLogEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> decoderInput(dvr::media::kDecoderInputSize);
  // One pipeline for the whole run, restarted per input with its storage kept: building the
  // megabytes of frame and packet buffers anew for every input cost ten times the input itself.
  static dvr::StreamStats stats;
  static const auto buffers = [] {
    auto b = std::make_unique<dvr::FrameBuffers>();
    b->setStats(&stats);
    return b;
  }();
  static CheckedOutput output(*buffers);
  static dvr::RtpAssembly assembly(output, &stats);
  buffers->restartKeepingStorage();
  assembly.restartKeepingStorage();
  assembly.beginReceive();

  std::array<uint16_t, dvr::media::kChannels> seq{};
  static std::vector<uint8_t> packet; // keeps its capacity between inputs
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t flags = data[pos];
    const size_t length = (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
    pos += 3;
    const size_t take = length < size - pos ? length : size - pos;
    packet.assign(data + pos, data + pos + take);
    pos += take;
    // Keep to four channels: a channel's payload slots may take 32 MiB.
    const int ch = flags & 0x03;
    if ((flags & 0x80) == 0 && packet.size() >= 4) {
      ++seq[static_cast<size_t>(ch)];
      packet[2] = static_cast<uint8_t>(seq[static_cast<size_t>(ch)] >> 8);
      packet[3] = static_cast<uint8_t>(seq[static_cast<size_t>(ch)]);
    }
    assembly.collectRtpPacket(ch, packet.data(), static_cast<int>(packet.size()));
    if ((flags & 0x40) != 0) {
      dvr::_STREAM_MGR header;
      header.channel = ch;
      buffers->getVideoData(header, decoderInput.data(), dvr::media::kDecoderInputSize);
    }
  }
  return 0;
}
