// Feeds arbitrary packet sequences to the RTP collector and assembler, with the real frame
// buffers behind them, and checks that every handed-over frame fits the picture path. The seeds
// (fuzz/corpus/fuzz_rtp_collector) cover the recorder's own frames, several slices, STAP-A
// aggregates, delimiters and SEI, and RTP headers with CSRC entries, extensions and padding.
//
// Input: records of [flags][length high][length low][length bytes of RTP packet]. Flags bits 0-1
// pick the channel; unless bit 7 is set, the packet's sequence number is replaced by the channel's
// next one, so that the fuzzer reaches the assembler instead of spending itself on gaps; bit 6
// makes the channel's reader take a frame out of its buffer.
//
// The assembly, its payload blocks and the frame buffers' storage live across inputs (each input
// starts them afresh without freeing), so that an input costs its packets and not megabytes of
// allocation.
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

// Keep to four channels: a channel's payload slots may take 32 MiB.
constexpr int kFuzzedChannels = 4;

class CheckedOutput : public dvr::AssemblyOutput {
public:
  explicit CheckedOutput(dvr::FrameBuffers &buffers) : m_buffers(buffers) {}
  void setVideoData(const dvr::_STREAM_MGR &header, const uint8_t *bytes) override {
    if (header.length < 0 || header.length > dvr::kMaxFrameLength || header.channel < 0 ||
        header.channel >= kFuzzedChannels) {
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

struct Pipeline {
  Pipeline() : output(buffers), assembly(output, &stats) {
    dvr::setLogSink([](const std::string &) {});
    buffers.setStats(&stats);
    buffers.resetSession();
    assembly.resetSession();
  }
  // The state of a new session, with the storage of the last one kept.
  void restart() {
    stats.reset();
    for (int ch = 0; ch < kFuzzedChannels; ++ch) {
      dvr::_STREAM_MGR header;
      header.channel = ch;
      while (buffers.queuedBytes(ch) > 0) {
        buffers.getVideoData(header, decoderInput.data(), dvr::media::kDecoderInputSize);
        header.channel = ch;
      }
      buffers.closeKeyFrameGate(ch);
    }
    assembly.beginReceive();
  }

  dvr::StreamStats stats;
  dvr::FrameBuffers buffers;
  CheckedOutput output;
  dvr::RtpAssembly assembly;
  std::vector<uint8_t> decoderInput = std::vector<uint8_t>(dvr::media::kDecoderInputSize);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Pipeline *pipeline = new Pipeline(); // lives for the whole run
  pipeline->restart();

  std::array<uint16_t, kFuzzedChannels> seq{};
  std::vector<uint8_t> packet;
  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t flags = data[pos];
    const size_t length = (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
    pos += 3;
    const size_t take = length < size - pos ? length : size - pos;
    packet.assign(data + pos, data + pos + take);
    pos += take;
    const int ch = flags & 0x03;
    if ((flags & 0x80) == 0 && packet.size() >= 4) {
      ++seq[static_cast<size_t>(ch)];
      packet[2] = static_cast<uint8_t>(seq[static_cast<size_t>(ch)] >> 8);
      packet[3] = static_cast<uint8_t>(seq[static_cast<size_t>(ch)]);
    }
    pipeline->assembly.collectRtpPacket(ch, packet.data(), static_cast<int>(packet.size()));
    if ((flags & 0x40) != 0) {
      dvr::_STREAM_MGR header;
      header.channel = ch;
      pipeline->buffers.getVideoData(header, pipeline->decoderInput.data(),
                                     dvr::media::kDecoderInputSize);
    }
  }
  return 0;
}
