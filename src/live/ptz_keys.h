#pragma once

#include <vector>

namespace dvr {

// The dialog's PTZ buttons in the order of ptzButton(i) and of the PTZ code settings.
enum PtzButtonIndex {
  kPtzLeft,
  kPtzUp,
  kPtzRight,
  kPtzDown,
  kPtzLeftUp,
  kPtzRightUp,
  kPtzLeftDown,
  kPtzRightDown,
  kPtzFocusIn,
  kPtzFocusOut,
  kPtzZoomIn,
  kPtzZoomOut,
};

// Keys that steer the selected camera while held.
enum class PtzKey { Left, Up, Right, Down, ZoomIn, ZoomOut };

// Which PTZ button the held keys stand for: the arrows held together give one of the eight
// directions (two opposite ones cancel out), a zoom key gives its zoom. When arrows and a zoom
// key are held at once, the group pressed last wins, so that a press always shows. Pure; the
// live window sends a command whenever the answer changes.
class PtzKeyState {
public:
  void press(PtzKey key);
  void release(PtzKey key);
  void clear() { m_held.clear(); }
  bool anyHeld() const { return !m_held.empty(); }
  bool holds(PtzKey key) const;
  // The button index (PtzButtonIndex), or -1 for none: stop.
  int button() const;

private:
  std::vector<PtzKey> m_held; // in the order they went down
};

} // namespace dvr
