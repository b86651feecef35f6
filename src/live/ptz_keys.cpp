#include "live/ptz_keys.h"

#include <algorithm>

namespace dvr {
namespace {

bool isArrow(PtzKey k) { return k != PtzKey::ZoomIn && k != PtzKey::ZoomOut; }

} // namespace

void PtzKeyState::press(PtzKey key) {
  release(key); // a key held twice counts once, at its latest press
  m_held.push_back(key);
}

void PtzKeyState::release(PtzKey key) {
  m_held.erase(std::remove(m_held.begin(), m_held.end(), key), m_held.end());
}

bool PtzKeyState::holds(PtzKey key) const {
  return std::find(m_held.begin(), m_held.end(), key) != m_held.end();
}

int PtzKeyState::button() const {
  if (m_held.empty())
    return -1;
  const PtzKey last = m_held.back();
  if (!isArrow(last))
    return last == PtzKey::ZoomIn ? kPtzZoomIn : kPtzZoomOut;
  int dx = 0;
  int dy = 0; // up is positive
  for (PtzKey k : m_held) {
    dx += k == PtzKey::Right ? 1 : k == PtzKey::Left ? -1 : 0;
    dy += k == PtzKey::Up ? 1 : k == PtzKey::Down ? -1 : 0;
  }
  // Rows from up to down, columns from left to right.
  static const int kDirections[3][3] = {{kPtzLeftUp, kPtzUp, kPtzRightUp},
                                        {kPtzLeft, -1, kPtzRight},
                                        {kPtzLeftDown, kPtzDown, kPtzRightDown}};
  return kDirections[1 - dy][dx + 1];
}

} // namespace dvr
