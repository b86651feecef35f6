#pragma once

#include "live/ptz_keys.h"

#include <optional>

class QKeyEvent;

namespace dvr {

class RecorderSession;

// The keys that steer the camera of a wall's selected cell while held: the arrows (together, the
// diagonals) and + / - for the zoom, each sending the live window's PTZ code on its change and
// stop (0) when the last is let go.
class WallSteering {
public:
  // The key steers: true when it was one of them. `camera` is the selected cell's session and
  // channel (none: nothing is sent, the keys are still taken).
  bool keyPressed(const QKeyEvent &event, RecorderSession *camera, int channel);
  bool keyReleased(const QKeyEvent &event, RecorderSession *camera, int channel);
  // Stops a camera being steered (the selection moves, the wall loses the keyboard).
  void releaseAll(RecorderSession *camera, int channel);
  // The PTZ code sent last (0: stopped).
  int command() const { return m_command; }

private:
  static std::optional<PtzKey> keyOf(const QKeyEvent &event);
  void steer(RecorderSession *camera, int channel);

  PtzKeyState m_held;
  int m_command = 0;
};

} // namespace dvr
