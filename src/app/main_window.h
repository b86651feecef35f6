#pragma once

#include "app/window_restore.h"

#include <QMainWindow>

namespace dvr {

class EventsPanel;
class Main_Dialog;
class MainMenu;

// A live window: one Main_Dialog with its own session, and the application's menu. Closing it
// ends its session first.
class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit MainWindow(MainMenu &menu, QWidget *parent = nullptr);

  Main_Dialog *dialog() const { return m_dlg; }
  // The recorder's motion starts and ends (a dock under the video, View > Events Panel).
  EventsPanel &eventsPanel() const { return *m_events; }
  // Opens the site list with no owner (modalSiteEntry).
  bool modalSiteEntry();
  // The close request: tells the menu what the window was (it may be among those that come back
  // next time), hides the dialog, resets its session and allows the close.
  bool windowShouldClose();

  // The window as the next run brings it back, and the way back.
  SavedWindow savedState() const;
  void restoreSaved(const SavedWindow &saved);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void showConnectionInTitle();
  void addEventsPanel();

  MainMenu &m_menu;
  Main_Dialog *m_dlg;              // owned by the window as its central widget
  EventsPanel *m_events = nullptr; // owned through its dock
  bool m_eventsShownBeforeFullScreen = false;
};

} // namespace dvr
