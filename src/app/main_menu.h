#pragma once

#include <QObject>

class QMainWindow;

namespace dvr {

class MainWindow;

// The application's menu: every window gets the same items, and the menu object opens the
// windows. The site list and remote setup hang their own items and hand-over fields here.
class MainMenu : public QObject {
  Q_OBJECT

public:
  explicit MainMenu(QObject *parent = nullptr) : QObject(parent) {}

  // Adds the menu to a window's menu bar.
  void install(QMainWindow &window);

  // "New Window" (new:): opens another independent live window and returns it.
  MainWindow *newWindow();
};

} // namespace dvr
