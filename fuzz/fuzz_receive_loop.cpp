// Feeds arbitrary recorder bytes through the receive loop's parser: the demultiplexer, the text
// reply handling for every awaited command, the status bodies and the sender reports. The first
// byte picks the awaited command, the second how the rest is cut into receives.
#include "protocol/dvr_log.h"
#include "protocol/live_session.h"
#include "protocol/receive_loop.h"
#include "support/session_test_access.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

class DropPackets : public dvr::MediaPort {
public:
  void resetSession() override {}
  void beginReceive() override {}
  void collectRtpPacket(int, const uint8_t *packet, int length) override {
    // Touch every byte so that the sanitizer sees a read past the packet.
    volatile uint8_t sum = 0;
    for (int i = 0; i < length; ++i)
      sum = static_cast<uint8_t>(sum + packet[i]);
  }
  void startDecoderThreads(int) override {}
  void stopDecoderThreads() override {}
  void startRenderThread(int) override {}
  void stopRenderThread() override {}
};

} // namespace

// The loop logs every reply it handles; millions of lines would cost more than the parsing.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  dvr::setSystemLogEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  static DropPackets media;
  static dvr::LiveSession session(&media);
  static const int32_t kCommands[] = {dvr::CMD_NONE,  dvr::CMD_OPTIONS,       dvr::CMD_DESCRIBE,
                                      dvr::CMD_SETUP, dvr::CMD_GET_PARAMETER, dvr::CMD_PLAY};
  dvr::internals(session.recorder()).failure().store(0);
  dvr::internals(session.recorder()).loginParam(0).max_channel = 2;
  dvr::internals(session.recorder()).lastCommand(1).store(kCommands[data[0] % 6]);
  dvr::internals(session.recorder()).sdp(1) = dvr::SESSION_DESCRIPTION_PROTOCOL{};

  static dvr::WorkerThread notStarted;
  static dvr::ReceiveLoop loop(session.recorder(), notStarted);
  loop.clearChannel(1);
  // At most 64 receives an input: an unfinished item is scanned again at every receive, so tiny
  // receives of a long input cost the square of its length and starve the search of inputs.
  const size_t chunk = std::max<size_t>(1 + data[1] * 7u, (size + 63) / 64);
  for (size_t at = 2; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    if (!loop.acceptBytes(1, data + at, n))
      break;
  }
  return 0;
}
