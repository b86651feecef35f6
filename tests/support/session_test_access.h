#pragma once

// The tests' and fuzzers' way to a session's per-channel state: to put a channel where a test
// needs it (awaiting a reply, logged in with N channels) and to look at records nothing else
// shows.

#include "protocol/recorder_session.h"

namespace dvr {

struct SessionTestAccess {
  RecorderSession &s;

  std::atomic<int32_t> &lastCommand(int ch) { return s.m_last_command[static_cast<size_t>(ch)]; }
  tLOGIN_PARAM &loginParam(int ch) { return s.m_loginParam[ch]; }
  std::atomic<int32_t> &failure() { return s.m_last_errno; }
  SESSION_DESCRIPTION_PROTOCOL &sdp(int ch) { return s.m_sdp[ch]; }
  tKEEP_ALIVE &keepalive(int ch) { return s.m_keepalive[ch]; }
  tEVENT_PARAM &event(int ch) { return s.m_pe[ch]; }
  tLOGDATE_PARAM &logDate(int ch) { return s.m_logdateParam[ch]; }
  std::atomic<int32_t> &deviceAddress() { return s.m_device_s_addr; }
};

inline SessionTestAccess internals(RecorderSession &session) { return {session}; }

} // namespace dvr
