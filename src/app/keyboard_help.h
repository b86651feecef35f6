#pragma once

#include "live/live_keys.h"

#include <QString>

#include <vector>

class QDialog;
class QMainWindow;

namespace dvr {

// One part of Help > Keyboard Shortcuts: a window kind's keys, or the menu's.
struct KeyHelpSection {
  QString title;
  std::vector<std::pair<QString, QString>> keys; // key, what it does
};

// The keys of every window kind (the live window's from the table its handler runs on; a new
// window kind adds its table here), then the shortcuts of `window`'s menus as they are set.
std::vector<KeyHelpSection> keyboardHelpSections(const QMainWindow &window);

// Opens Help > Keyboard Shortcuts beside `window` (not modal); it deletes itself when closed.
QDialog *showKeyboardHelp(QMainWindow &window);

} // namespace dvr
