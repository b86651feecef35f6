// The send thread of a live session: the periodic keep-alive of every channel. A keep-alive that
// finds the connection broken ends the session.
#include "protocol/recorder_session.h"

#include "protocol/dvr_log.h"
#include "protocol/thread_priority.h"

#include <algorithm>
#include <chrono>

namespace dvr {

namespace {

// Recorders of device type 200 and up expect the slow keep-alive.
std::chrono::milliseconds keepAlivePeriod(uint8_t deviceType) {
  return std::chrono::milliseconds(deviceType >= 200 ? 4750 : 950);
}

} // namespace

void RecorderSession::tcpSendTProc(const WorkerThread &self) {
  using Clock = std::chrono::steady_clock;
  applyThreadRole(ThreadRole::KeepAlive);
  self.sleepFor(std::chrono::seconds(1));
  auto lastKeepAlive = Clock::now();
  const int count = channelCount();
  dvr_log("enter - tcpSendTProc");

  while (!self.isCancelled()) {
    const auto now = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastKeepAlive);
    if (elapsed > keepAlivePeriod(m_loginParam[0].device_type)) {
      lastKeepAlive = now;
      for (int ch = 0; ch < count && !self.isCancelled(); ++ch) {
        if (m_socks[ch].load() == -1)
          continue;
        if (m_get_parameter[ch].load()) {
          const int rc = GET_PARAMETER(ch, ASK_KEEPALIVE);
          if (rc == -2) {
            dvr_log("Network loss...");
            m_last_errno.store(kNetworkLost);
            dvr_log("End tcpSendThread!\n");
            return;
          }
          if (rc == -1) {
            dvr_log("keep alive failed...");
          }
        } else {
          send_rtcp(ch);
        }
        self.sleepFor(std::chrono::milliseconds(10));
      }
    }
    // Asleep until the next keep-alive is due (a Disconnect wakes it), rather than waking a
    // hundred times a second to look at the clock.
    const auto due = lastKeepAlive + keepAlivePeriod(m_loginParam[0].device_type) +
                     std::chrono::milliseconds(1);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    self.sleepFor(std::clamp(wait, std::chrono::milliseconds(1), std::chrono::milliseconds(5000)));
  }
  dvr_log("End tcpSendThread!\n");
}

} // namespace dvr
