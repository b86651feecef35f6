#pragma once

#include "live/ptz_button.h"
#include "live/ptz_keys.h"
#include "live/window_keys.h"
#include "protocol/settings.h"

#include <QObject>

#include <array>
#include <vector>

class QKeyEvent;

namespace dvr {

class VideoDialog;

// The live window's keys, in the order Help lists them.
const std::vector<KeyBinding> &liveKeyBindings();

// The live window's keyboard: layout keys, Page Up/Down through the groups, arrows and +/- that
// steer the selected camera while held (a command when pressed, the stop when released, as the
// PTZ buttons), F11 and Esc for full screen. It watches the key events of its dialog's window
// from the application, so that the keys work whichever control has the focus, except that a
// text field, a list or a spin box keeps the keys it edits with.
class LiveKeys : public QObject {
  Q_OBJECT

public:
  // The window's PTZ buttons, in the order of the settings' PTZ codes.
  using PtzButtons = std::array<PTZButton *, kPtzButtonCount>;
  LiveKeys(VideoDialog &dialog, PtzTarget &camera, const PtzButtons &buttons);
  ~LiveKeys() override;

  // Stops a camera that keys still move: the window lost the keyboard, or the dialog goes.
  void releaseAll();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool keyPressed(const QKeyEvent &event);
  bool keyReleased(const QKeyEvent &event);
  // Sends the command the held keys now ask for, when it changed.
  void steer();

  VideoDialog &m_dlg;
  PtzTarget &m_camera;
  PtzButtons m_buttons;
  PtzKeyState m_held;
  int m_steering = -1; // the PTZ button whose command was sent last, -1 after a stop
};

} // namespace dvr
