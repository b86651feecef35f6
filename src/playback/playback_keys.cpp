/*
 * Maps key presses in the playback window to its controls through a single table. An
 * application-wide event filter narrows events down to key presses inside the dialog's window, and
 * keyPressed then decides in a fixed order: full-screen keys, keys the focused widget needs,
 * auto-repeat, and finally the action. Returning true consumes a press; false lets it travel on to
 * the widget it was meant for.
 */
#include "playback/playback_keys.h"

#include "live/video_dialog.h"
#include "playback/calenda_ctrl.h"
#include "ui_SearchWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace dvr {
namespace {

// Jump and Layout are parameterised by the value in their table row; the rows of the other actions
// hold 0 there.
enum class Action {
  Play,
  Rewind,
  FastForward,
  FrameBack,
  FrameForward,
  Jump,
  Layout,
  NextGroup,
  PreviousGroup,
  FullScreen,
  LeaveFullScreen
};

struct PlaybackKey {
  int key;
  Action action;
  int value; // the jump in seconds, or the layout
  KeyBinding help;
};

// One table for the handler and for Help, so that the two cannot drift apart.
const PlaybackKey kKeys[] = {
    {Qt::Key_Space, Action::Play, 0, {"Space", "Play or pause"}},
    {Qt::Key_Comma, Action::FrameBack, 0, {",", "One frame back (while paused)"}},
    {Qt::Key_Period, Action::FrameForward, 0, {".", "One frame forward (while paused)"}},
    {Qt::Key_R, Action::Rewind, 0, {"R", "Rewind; again: faster (X1 to X16)"}},
    {Qt::Key_F, Action::FastForward, 0, {"F", "Fast forward; again: faster (X1 to X16)"}},
    {Qt::Key_Left, Action::Jump, -5, {"Left", "Play from 5 seconds before the clock"}},
    {Qt::Key_Right, Action::Jump, 5, {"Right", "Play from 5 seconds after the clock"}},
    {Qt::Key_Down, Action::Jump, -60, {"Down", "Play from 60 seconds before the clock"}},
    {Qt::Key_Up, Action::Jump, 60, {"Up", "Play from 60 seconds after the clock"}},
    {Qt::Key_1, Action::Layout, 1, {"1", "One channel; again: the next channel"}},
    {Qt::Key_4, Action::Layout, 4, {"4", "Four channels; again: the next four"}},
    {Qt::Key_9, Action::Layout, 9, {"9", "Nine channels; again: the other group"}},
    {Qt::Key_0, Action::Layout, 10, {"0", "Ten channels, two large; again: the other group"}},
    {Qt::Key_6, Action::Layout, 16, {"6", "All sixteen channels"}},
    {Qt::Key_PageDown, Action::NextGroup, 0, {"Page Down", "Next channel group of the layout"}},
    {Qt::Key_PageUp, Action::PreviousGroup, 0, {"Page Up", "Previous channel group"}},
    {Qt::Key_F11, Action::FullScreen, 0, {"F11", "Video area on the whole screen, or back"}},
    {Qt::Key_Escape, Action::LeaveFullScreen, 0, {"Esc", "Leave full screen"}},
};

// Null means the key is not in the table, and keyPressed then leaves the press alone. A result
// points into the static table and stays valid.
const PlaybackKey *find(int key) {
  for (const PlaybackKey &k : kKeys) {
    if (k.key == key)
      return &k;
  }
  return nullptr;
}

// A key of a transport button does what a click does, and nothing while the button is off.
void clickIfEnabled(QPushButton *button) {
  if (button->isEnabled())
    button->click();
}

} // namespace

const std::vector<KeyBinding> &playbackKeyBindings() {
  // Built from the table on the first call, in table order; later calls return the same vector.
  static const std::vector<KeyBinding> bindings = [] {
    std::vector<KeyBinding> out;
    for (const PlaybackKey &k : kKeys)
      out.push_back(k.help);
    return out;
  }();
  return bindings;
}

PlaybackKeys::PlaybackKeys(VideoDialog &dialog, const Ui::SearchWindow &controls,
                           std::function<void(int)> jumpBy)
    : m_dlg(dialog), m_controls(controls), m_jumpBy(std::move(jumpBy)) {
  // Installed on the application, the filter sees presses whichever child widget has the focus.
  // The dialog and the controls are held by reference, so both must outlive this object.
  qApp->installEventFilter(this);
}

PlaybackKeys::~PlaybackKeys() { qApp->removeEventFilter(this); }

bool PlaybackKeys::eventFilter(QObject *watched, QEvent *event) {
  // This runs for the events of the whole application, so the cheap type test comes first.
  if (event->type() != QEvent::KeyPress)
    return false;
  auto *target = qobject_cast<QWidget *>(watched);
  // Presses in other windows pass through, including those in separate dialogs opened over this
  // one.
  if (target == nullptr || target->window() != m_dlg.window() || !m_dlg.isVisible())
    return false;
  return keyPressed(static_cast<const QKeyEvent &>(*event));
}

bool PlaybackKeys::keyPressed(const QKeyEvent &event) {
  const PlaybackKey *k = find(event.key());
  if (k == nullptr || !plainKey(event))
    return false;
  // Both full-screen actions are settled before the focus checks, so F11 and Esc are handled here
  // even while a time field is being edited.
  if (k->action == Action::FullScreen)
    return toggleFullScreenKey(m_dlg, event);
  if (k->action == Action::LeaveFullScreen)
    return leaveFullScreenKey(m_dlg);
  if (focusEditsWithKeys())
    return false;
  // The month calendar moves its picked day with the arrows and pages months with Page Up/Down.
  const bool calendarKey = k->action == Action::Jump || k->action == Action::NextGroup ||
                           k->action == Action::PreviousGroup;
  // Only the arrows and Page Up/Down are given up to the calendar; the other keys continue below.
  if (calendarKey && qobject_cast<CalendaCtrl *>(QApplication::focusWidget()) != nullptr)
    return false;
  // Frame steps repeat while held (stepping through an event frame by frame); the other keys
  // act once per press.
  const bool repeats = k->action == Action::FrameBack || k->action == Action::FrameForward;
  // Repeats are consumed rather than passed on, so that the focused widget does not receive the
  // rest of a press whose start was taken here.
  if (event.isAutoRepeat() && !repeats)
    return true;
  const Ui::SearchWindow &s = m_controls;
  switch (k->action) {
  case Action::Play:
    clickIfEnabled(s.m_playButton);
    break;
  case Action::Rewind:
    clickIfEnabled(s.m_rewButton);
    break;
  case Action::FastForward:
    clickIfEnabled(s.m_ffButton);
    break;
  case Action::FrameBack:
    clickIfEnabled(s.m_reverseFrameButton);
    break;
  case Action::FrameForward:
    clickIfEnabled(s.m_fowardFrameButton);
    break;
  case Action::Jump:
    // The sign gives the direction: Left passes -5, Up passes 60.
    m_jumpBy(k->value);
    break;
  case Action::Layout:
    layoutKey(m_dlg, k->value);
    break;
  case Action::NextGroup:
  case Action::PreviousGroup:
    // One body serves both keys; the flag is true for Page Down and false for Page Up.
    groupKey(m_dlg, k->action == Action::NextGroup);
    break;
  // The two full-screen actions have returned above, so none of the table's rows arrives here.
  default:
    break;
  }
  // Also true when the button was disabled: the key then does nothing, but it does not reach the
  // focused widget either.
  return true;
}

} // namespace dvr
