#pragma once

#include "app/wall/camera_catalog.h"
#include "app/wall/site_recorders.h"
#include "live/saved_window.h"
#include "wall/wall.h"
#include "wall/wall_store.h"

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <optional>
#include <set>

class QMenu;
class QDockWidget;

namespace dvr {

class CameraHub;
class ConnectionHub;
class CredentialStore;
class EventsPanel;
class MotionEvents;
class RecorderPanel;
class SoundControls;
class WallView;

// A wall: cells of any form from 1x1 to 8x8 (and the 10-tile form), each showing a channel of a
// recorder of the site list or a camera of the camera list, with the recorders, their channels
// and the cameras in a side panel to drag from. Saved under a name in the walls' file (Wall
// menu); never with a password (they come from the keyring, or the user once).
class WallWindow : public QMainWindow {
  Q_OBJECT

public:
  WallWindow(ConnectionHub &hub, CredentialStore &store, QString siteFile, wall::WallStore &walls,
             CameraHub &cameraHub, CameraCatalog &cameras, QWidget *parent = nullptr);
  ~WallWindow() override;

  WallView &view() const { return *m_view; }
  RecorderPanel &panel() const { return *m_panel; }
  SoundControls &sound() const { return *m_sound; }
  // The motion starts and ends of the wall's recorders (a dock under the cells, hidden at first).
  EventsPanel &eventsPanel() const { return *m_events; }
  QMenu &wallMenu() const { return *m_wallMenu; }
  // Puts the Wall menu in the menu bar, before Help when the application menu is there.
  void installWallMenu();

  // The wall shown now (form, cells, name, screen), as it would be saved.
  wall::Wall wall() const;
  // Shows a wall (the cells subscribe at once).
  void showWall(const wall::Wall &wall);
  // Opens a named wall of the store; false (and a log line) when it has none of that name.
  bool openNamed(const QString &name);
  bool edited() const { return m_edited; }
  // Moves the window to screen `screen` (the last one when there are fewer), full screen there
  // (the cells alone) or not.
  void placeOnScreen(int screen, bool fullScreen);
  void setWallFullScreen(bool on);
  bool isWallFullScreen() const { return m_fullScreen; }

  // The Wall menu's entries; the names come from the caller (the menu asks the user).
  wall::StoreResult save();
  wall::StoreResult saveAs(const QString &name);
  wall::StoreResult renameTo(const QString &name);
  wall::StoreResult removeNamed(const QString &name);

  // The site list changed: the panel and the cells follow.
  void reloadSiteList();
  // Looks at every recorder's connection for the panel (the timer does it twice a second).
  void refreshStates();

  // The Wall menu's and the side panel's camera entries; the dialogs ask the user first.
  camera::CameraStoreResult addCamera(const TypedCamera &typed, QString *madeId = nullptr);
  camera::CameraStoreResult editCamera(const QString &id, const TypedCamera &typed);
  camera::CameraStoreResult removeCamera(const QString &id);
  // The camera list changed (here or in another wall): the panel and the cells follow.
  void reloadCameras();

  // Asks the user for a password (with "remember"); tests answer it themselves.
  using PasswordQuestion = std::function<std::optional<std::pair<QString, bool>>(const QString &)>;
  void setPasswordQuestion(PasswordQuestion question) { m_askPassword = std::move(question); }

  // What the next start needs to open this wall again.
  SavedWindow savedState() const;

signals:
  // The window is closing (before its cells let go of their connections).
  void closing();
  // A playback window of that recorder's channel at `time`: the tile menu's "Play Back From
  // 30 s Ago", or a double click on a row of the events panel.
  void playBackRequested(const RecorderKey &key, const QString &password, int channel,
                         int32_t time);

protected:
  // Coming to the front: the site list may have changed meanwhile.
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void updateTitle();
  void setEdited(bool edited);
  std::optional<QString> passwordFor(const RecorderKey &key);
  bool inSiteList(const RecorderKey &key) const;
  void askAndSaveAs();
  void askAndOpen();
  void askAndRename();
  void askAndDelete();
  void reportStoreResult(const wall::StoreResult &result);
  void askAndAddCamera();
  void askAndEditCamera(const QString &id);
  void askAndRemoveCamera(const QString &id);
  // A camera picked from the list (the Wall menu's entries); empty when none was.
  QString pickCamera(const QString &title);
  void playBackFrom30sAgo(int cell);
  void playBackEvent(const QString &source, int channel, qint64 time);
  // The recorders of the cells now, for the events panel.
  std::vector<std::pair<RecorderKey, const MotionEvents *>> cellRecorders();

  ConnectionHub &m_hub;
  CredentialStore &m_store;
  CameraHub &m_cameraHub;
  CameraCatalog &m_cameras;
  QString m_siteFile;
  wall::WallStore &m_walls;
  std::vector<SiteRecorder> m_siteRecorders;
  QWidget *m_side = nullptr;        // the panel and the sound row, owned through the splitter
  RecorderPanel *m_panel = nullptr; // owned through m_side
  SoundControls *m_sound = nullptr; // a child of the window; plays on a claim of its own
  EventsPanel *m_events = nullptr;  // owned through its dock
  WallView *m_view = nullptr;       // the same
  QMenu *m_wallMenu = nullptr;
  QDockWidget *m_eventsDock = nullptr;
  QString m_name; // empty until saved
  int m_screen = 0;
  bool m_edited = false;
  bool m_fullScreen = false;
  bool m_eventsShownBeforeFullScreen = false;
  QByteArray m_normalGeometry;                // of the window before full screen
  std::map<RecorderKey, QString> m_passwords; // given by the user in this window
  std::set<RecorderKey> m_declined;           // asked once, not given
  PasswordQuestion m_askPassword;
  QTimer m_stateTimer;
};

} // namespace dvr
