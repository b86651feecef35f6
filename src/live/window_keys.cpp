#include "live/window_keys.h"

#include "live/split_layout.h"
#include "live/video_dialog.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace dvr {

// Controls that edit with these keys keep them: typing a "4" into the address, moving in a list.
bool focusEditsWithKeys() {
  QWidget *f = QApplication::focusWidget();
  if (f == nullptr)
    return false;
  if (auto *line = qobject_cast<QLineEdit *>(f))
    return !line->isReadOnly();
  return qobject_cast<QAbstractSpinBox *>(f) != nullptr ||
         qobject_cast<QComboBox *>(f) != nullptr || qobject_cast<QTextEdit *>(f) != nullptr ||
         qobject_cast<QPlainTextEdit *>(f) != nullptr ||
         qobject_cast<QAbstractItemView *>(f) != nullptr;
}

// Shift is part of "+" on most layouts; the keypad's keys count as the same keys. Any other
// modifier leaves the key to the menus and the controls.
bool plainKey(const QKeyEvent &e) {
  return (e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
}

bool toggleFullScreenKey(VideoDialog &dlg, const QKeyEvent &e) {
  if (!e.isAutoRepeat())
    dlg.setVideoFullScreen(!dlg.isVideoFullScreen());
  return true;
}

bool leaveFullScreenKey(VideoDialog &dlg) {
  if (!dlg.isVideoFullScreen())
    return false;
  dlg.setVideoFullScreen(false);
  return true;
}

void layoutKey(VideoDialog &dlg, int mode) { dlg.setSplitMode(mode, 0, 0); }

void groupKey(VideoDialog &dlg, bool next) {
  const int mode = dlg.getSplitMode();
  dlg.showGroup(next ? split::nextGroup(mode, dlg.getGroupCount())
                     : split::previousGroup(mode, dlg.getGroupCount()));
}

} // namespace dvr
