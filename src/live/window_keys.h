#pragma once

class QKeyEvent;

namespace dvr {

class VideoDialog;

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
bool toggleFullScreenKey(VideoDialog &dlg, const QKeyEvent &e);
bool leaveFullScreenKey(VideoDialog &dlg);
// A layout key acts as its layout button; Page Down/Up show the next/previous group.
void layoutKey(VideoDialog &dlg, int mode);
void groupKey(VideoDialog &dlg, bool next);

} // namespace dvr
