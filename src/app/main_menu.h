#pragma once

#include "app/remote_setup/remote_setup_window.h"
#include "app/site_list/site_entry_hand_over.h"
#include "app/window_restore.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QSettings;

namespace dvr {

class CredentialStore;
class Main_Dialog;
class VideoDialog;
class MainWindow;
class SearchWindow;
class WallWindow;
class CameraCatalog;
namespace wall {
class WallStore;
}
namespace camera {
class CameraStore;
}

// The application's menu: every window gets the same items, and the menu object opens the
// windows. The site list and remote setup hang their own items and hand-over fields here.
class MainMenu : public QObject {
  Q_OBJECT

public:
  // Site-list passwords in the desktop's Secret Service, the site file in the data folder, the
  // remembered windows and preferences in the configuration folder.
  explicit MainMenu(QObject *parent = nullptr);
  // Another store and site file (tests); the remembered windows beside the site file.
  MainMenu(CredentialStore &store, const QString &siteFile, QObject *parent = nullptr);
  ~MainMenu() override;

  // Adds the menu to a window's menu bar.
  void install(QMainWindow &window);

  // "New Window" (new:): opens another independent live window and returns it.
  MainWindow *newWindow();
  // "Search Window" (search:): opens another independent playback window and returns it.
  SearchWindow *search();
  // The live window's "Playback" button: a playback window holding the live window's address,
  // port and ID.
  SearchWindow *searchFrom(const Main_Dialog &live);
  // A playback window of a recorder connecting at once, showing `channel` alone from `time`
  // (a wall cell's "Play Back From 30 s Ago", a double click in an events panel).
  SearchWindow *playBackChannel(const std::string &address, int port, const std::string &id,
                                const std::string &password, int channel, int32_t time);

  // Reopens the live and playback windows the last run ended with (their geometry, layout, group,
  // selection, recorder and tour; the password from the site list's keyring entry for that
  // recorder);
  // those that were connected connect again when the preference asks for it. Returns how many.
  int restoreWindows();
  // A live or playback window is closing. Windows that close while others stay open are
  // forgotten; those that close last (Quit, SIGTERM, the last window's close box) are remembered
  // together.
  void windowClosing(const QMainWindow &window, const SavedWindow &state);
  // "New Wall": a wall window over the site list's recorders, empty or, given a name, that saved
  // wall (nullptr when there is none of that name).
  WallWindow *newWall(const QString &name = {});
  std::vector<WallWindow *> openWalls() const;
  // The named walls, one store for every wall window.
  wall::WallStore &walls() { return *m_walls; }
  // The cameras the walls show (beside the walls' file), their passwords in the keyring.
  CameraCatalog &cameras() { return *m_cameraCatalog; }
  // Windows made by newWindow that are still open, in the order they were opened.
  std::vector<MainWindow *> openWindows() const;
  // Windows made by search (or searchFrom) that are still open, in the order they were opened.
  std::vector<SearchWindow *> openSearchWindows() const;

  QSettings &settings() { return *m_settings; }
  QString settingsFile() const;

  // The dialog's site-list / remote-setup button (entryButtonPressed:).
  void entryButtonPressed(VideoDialog &dialog, bool remoteSetupMode);

  // The site list's hand-over (setSiteEntryOpened:, SetEntryInfo:, ...) and the remote-setup
  // values (OpenRemoteSetupDevType:ipDns:webPort:name:).
  SiteEntryHandOver &siteEntry() { return m_siteEntry; }
  RemoteSetupHandOver &remoteSetup() { return m_remoteSetup; }

private:
  void settleClosedWindows();
  // Reads the named walls once, when the menu is made; a file it cannot read whole is logged.
  void loadWalls();

  std::unique_ptr<CredentialStore> m_keychain; // when the menu made its own store
  SiteEntryHandOver m_siteEntry;
  RemoteSetupHandOver m_remoteSetup;
  std::unique_ptr<QSettings> m_settings;
  std::unique_ptr<wall::WallStore> m_walls;
  std::unique_ptr<camera::CameraStore> m_cameraList;
  std::unique_ptr<CameraCatalog> m_cameraCatalog;
  std::vector<QPointer<WallWindow>> m_wallWindows;
  // Live and playback windows in the order they were opened.
  std::vector<QPointer<QMainWindow>> m_windows;
  // Windows closed since the event loop last turned, with their place in the opening order.
  std::vector<std::pair<size_t, SavedWindow>> m_closing;
};

} // namespace dvr
