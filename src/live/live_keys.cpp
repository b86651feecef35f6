/*
 * Turns the key events of the dialog's window into layout, group, full-screen and PTZ calls, all
 * looked up in one table. The event filter picks the events that count and hands them to
 * keyPressed or keyReleased. Steering keys only change the set of held keys; steer then derives
 * one button from that set and sends a command when it differs from the last one sent. Losing the
 * window's activation empties the set, so the stop takes the same path.
 */
#include "live/live_keys.h"

#include "live/video_dialog.h"
#include "protocol/dvr_log.h"

#include <QApplication>
#include <QKeyEvent>

namespace dvr {
namespace {

enum class Action { Layout, NextGroup, PreviousGroup, Steer, FullScreen, LeaveFullScreen };

struct LiveKey {
  int key;
  Action action;
  int value; // the layout, or the PtzKey
  KeyBinding help;
};

// One table for the handler and for Help, so that the two cannot drift apart.
const LiveKey kKeys[] = {
    {Qt::Key_1, Action::Layout, 1, {"1", "One channel; again: the next channel"}},
    {Qt::Key_4, Action::Layout, 4, {"4", "Four channels; again: the next four"}},
    {Qt::Key_9, Action::Layout, 9, {"9", "Nine channels; again: the other group"}},
    {Qt::Key_0, Action::Layout, 10, {"0", "Ten channels, two large; again: the other group"}},
    {Qt::Key_6, Action::Layout, 16, {"6", "All sixteen channels"}},
    {Qt::Key_PageDown, Action::NextGroup, 0, {"Page Down", "Next channel group of the layout"}},
    {Qt::Key_PageUp, Action::PreviousGroup, 0, {"Page Up", "Previous channel group"}},
    {Qt::Key_Left,
     Action::Steer,
     int(PtzKey::Left),
     {"Left", "Pan the selected camera left while held"}},
    {Qt::Key_Right, Action::Steer, int(PtzKey::Right), {"Right", "Pan right while held"}},
    {Qt::Key_Up,
     Action::Steer,
     int(PtzKey::Up),
     {"Up", "Tilt up while held (two arrows: diagonally)"}},
    {Qt::Key_Down, Action::Steer, int(PtzKey::Down), {"Down", "Tilt down while held"}},
    {Qt::Key_Plus, Action::Steer, int(PtzKey::ZoomIn), {"+", "Zoom in while held"}},
    {Qt::Key_Minus, Action::Steer, int(PtzKey::ZoomOut), {"-", "Zoom out while held"}},
    {Qt::Key_F11, Action::FullScreen, 0, {"F11", "Video area on the whole screen, or back"}},
    {Qt::Key_Escape, Action::LeaveFullScreen, 0, {"Esc", "Leave full screen"}},
};

const LiveKey *find(int key) {
  for (const LiveKey &k : kKeys) {
    if (k.key == key)
      return &k;
  }
  return nullptr;
}

} // namespace

const std::vector<KeyBinding> &liveKeyBindings() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<KeyBinding> bindings = [] {
    std::vector<KeyBinding> out;
    for (const LiveKey &k : kKeys)
      out.push_back(k.help);
    return out;
  }();
  return bindings;
}

LiveKeys::LiveKeys(VideoDialog &dialog, PtzTarget &camera, const PtzButtons &buttons)
    : m_dlg(dialog), m_camera(camera), m_buttons(buttons) {
  // A filter on the application runs before the receiver gets the event, so returning true keeps
  // the key from the focused control.
  qApp->installEventFilter(this);
}

LiveKeys::~LiveKeys() { qApp->removeEventFilter(this); }

bool LiveKeys::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::WindowDeactivate) {
    // A key released in another window would never reach us: stop now.
    if (watched == m_dlg.window())
      releaseAll();
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
    return false;
  // Qt delivers a key to the QWindow as well as to the widget; the cast drops the former, so one
  // press is not handled twice.
  auto *target = qobject_cast<QWidget *>(watched);
  if (target == nullptr || target->window() != m_dlg.window() || !m_dlg.isVisible())
    return false;
  const auto &key = static_cast<const QKeyEvent &>(*event);
  return type == QEvent::KeyPress ? keyPressed(key) : keyReleased(key);
}

bool LiveKeys::keyPressed(const QKeyEvent &event) {
  const LiveKey *k = find(event.key());
  if (k == nullptr || !plainKey(event))
    return false;
  if (k->action == Action::FullScreen)
    return toggleFullScreenKey(m_dlg, event);
  if (k->action == Action::LeaveFullScreen)
    return leaveFullScreenKey(m_dlg);
  // Checked after the full-screen keys, which therefore work even while a text field has the
  // focus.
  if (focusEditsWithKeys())
    return false;
  if (event.isAutoRepeat())
    return true; // a held key pages or steers once, not at the keyboard's repeat rate
  switch (k->action) {
  case Action::Layout:
    layoutKey(m_dlg, k->value);
    break;
  case Action::NextGroup:
  case Action::PreviousGroup:
    groupKey(m_dlg, k->action == Action::NextGroup);
    break;
  case Action::Steer:
    m_held.press(static_cast<PtzKey>(k->value));
    steer();
    break;
  default:
    break;
  }
  return true;
}

bool LiveKeys::keyReleased(const QKeyEvent &event) {
  const LiveKey *k = find(event.key());
  // Only a key whose press was taken here is consumed; one pressed while a text field had the
  // focus keeps its release too.
  if (k == nullptr || k->action != Action::Steer || !m_held.holds(PtzKey(k->value)))
    return false;
  // Auto-repeat can arrive as release and press pairs while the key is still down; acting on such
  // a release would stop the camera.
  if (event.isAutoRepeat())
    return true;
  // Released whatever the focus and modifiers are now: a camera must not keep moving.
  m_held.release(PtzKey(k->value));
  steer();
  return true;
}

void LiveKeys::releaseAll() {
  m_held.clear();
  steer();
}

// Going from button 0 straight to button 4 lifts 0, sends the tag of 4 and presses 4 down, with no
// stop in between. With the set empty, -1 gives command 0, the same stop a released PTZ button
// sends.
void LiveKeys::steer() {
  const int button = m_held.button();
  if (button == m_steering)
    return;
  if (m_steering >= 0)
    m_buttons[static_cast<size_t>(m_steering)]->setDown(false);
  m_steering = button;
  const int cmd = button >= 0 ? m_buttons[static_cast<size_t>(button)]->tag() : 0;
  dvr_log("PTZ cmd = %d", cmd);
  m_camera.ptzControl(m_camera.getSelectChannel(), cmd, 1);
  if (button >= 0)
    m_buttons[static_cast<size_t>(button)]->setDown(true); // shows which command is running
}

} // namespace dvr
