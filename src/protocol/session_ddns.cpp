// Dynamic DNS for a live session: the redirector's answer replaces the typed address.
#include "protocol/recorder_session.h"

#include "protocol/ddns_redirect.h"

#include <cstring>

namespace dvr {

int RecorderSession::req_tarvo_ddns(int ch, const char *lowerAddress) {
  const std::string typed(m_dvr_addr, strnlen(m_dvr_addr, sizeof m_dvr_addr));
  std::string host;
  int rc = 0;
  {
    std::lock_guard guard(m_sendLock[ch]);
    rc = requestDdnsRedirect(lowerAddress, typed, m_send_buffer[ch], m_last_errno, host);
  }
  if (rc == 0) {
    // The typed port is kept; only the address is replaced.
    copyField(m_dvr_addr, sizeof m_dvr_addr, host);
  }
  return rc;
}

} // namespace dvr
