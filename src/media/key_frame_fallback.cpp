/*
 * Switches one channel between full decoding and key frames only. In full decoding noteJudged
 * measures the decoded share window by window; keyFramesOnly acts on that result, starting a hold
 * or ending it at a key frame.
 */
#include "media/key_frame_fallback.h"

#include <algorithm>

namespace dvr {

bool KeyFrameFallback::keyFramesOnly(int64_t nowNs, bool key, bool allowed) {
  if (!m_active) {
    if (allowed && m_lowWindows >= m_rules.enterWindows)
      enter(nowNs);
    return m_active;
  }
  // Selected or enlarged: back to every frame at the next key frame, without a penalty.
  if (key && !allowed)
    leave(nowNs, false);
  else if (key && nowNs >= m_until)
    leave(nowNs, true);
  return m_active;
}

void KeyFrameFallback::noteJudged(bool decoded, int64_t nowNs) {
  if (m_active)
    return;
  if (m_leftAt >= 0 && nowNs - m_leftAt >= m_rules.calmNs)
    m_holdNs = m_rules.firstHoldNs;
  if (m_windowStart < 0)
    m_windowStart = nowNs;
  ++m_judged;
  m_decoded += decoded ? 1 : 0;
  if (nowNs - m_windowStart < m_rules.windowNs)
    return;
  // With the default share of 1/3, 8 of 25 frames is low (8 < 8.33) but 9 is not, and one good
  // window restarts the row.
  const bool low = static_cast<double>(m_decoded) < m_rules.enterShare * m_judged;
  m_lowWindows = low ? m_lowWindows + 1 : 0;
  m_windowStart = nowNs;
  m_judged = 0;
  m_decoded = 0;
}

void KeyFrameFallback::enter(int64_t nowNs) {
  // By default, falling back 5 s after a 10 s hold ran out holds 20 s, then 40 s, at most 80 s.
  if (m_leftAt >= 0 && nowNs - m_leftAt < m_rules.soonNs)
    m_holdNs = std::min(m_holdNs * 2, m_rules.maxHoldNs);
  m_active = true;
  m_until = nowNs + m_holdNs;
  m_lowWindows = 0;
}

void KeyFrameFallback::leave(int64_t nowNs, bool heldOut) {
  m_active = false;
  // -1 makes the next enter skip the doubling.
  m_leftAt = heldOut ? nowNs : -1;
  m_windowStart = -1;
  m_judged = 0;
  m_decoded = 0;
  m_lowWindows = 0;
}

} // namespace dvr
