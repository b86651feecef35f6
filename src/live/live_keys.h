#pragma once

#include "live/ptz_keys.h"

#include <QObject>

#include <vector>

class QKeyEvent;

namespace dvr {

class Main_Dialog;

// A key of a window and what it does, as Help > Keyboard Shortcuts and the README list them.
struct KeyBinding {
  const char *keys;
  const char *action;
};

// Whether the control with the focus edits with plain keys (a text field, a list, a spin box): it
// keeps them, so that typing a "4" into the address does not change the layout.
bool focusEditsWithKeys();
// A key without modifiers, apart from Shift (part of "+" on most layouts) and the keypad's.
bool plainKey(const QKeyEvent &e);

// Keys every video window shares. F11 toggles the video area's full screen (once per press);
// Esc leaves it and is left to others when not full screen. True when the key was used.
bool toggleFullScreenKey(Main_Dialog &dlg, const QKeyEvent &e);
bool leaveFullScreenKey(Main_Dialog &dlg);
// A layout key acts as its layout button; Page Down/Up show the next/previous group.
void layoutKey(Main_Dialog &dlg, int mode);
void groupKey(Main_Dialog &dlg, bool next);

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
  explicit LiveKeys(Main_Dialog &dialog);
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

  Main_Dialog &m_dlg;
  PtzKeyState m_held;
  int m_steering = -1; // the PTZ button whose command was sent last, -1 after a stop
};

} // namespace dvr
