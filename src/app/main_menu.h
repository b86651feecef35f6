#pragma once

#include "app/remote_setup/remote_setup_window.h"
#include "app/site_list/site_entry_hand_over.h"

#include <QObject>

#include <memory>

class QMainWindow;

namespace dvr {

class CredentialStore;
class Main_Dialog;
class MainWindow;
class SearchWindow;

// The application's menu: every window gets the same items, and the menu object opens the
// windows. The site list and remote setup hang their own items and hand-over fields here.
class MainMenu : public QObject {
  Q_OBJECT

public:
  // Site-list passwords in the desktop's Secret Service, the site file in the data folder.
  explicit MainMenu(QObject *parent = nullptr);
  // Another store and site file (tests).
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

  // The dialog's site-list / remote-setup button (entryButtonPressed:).
  void entryButtonPressed(Main_Dialog &dialog, bool remoteSetupMode);

  // The site list's hand-over (setSiteEntryOpened:, SetEntryInfo:, ...) and the remote-setup
  // values (OpenRemoteSetupDevType:ipDns:webPort:name:).
  SiteEntryHandOver &siteEntry() { return m_siteEntry; }
  RemoteSetupHandOver &remoteSetup() { return m_remoteSetup; }

private:
  std::unique_ptr<CredentialStore> m_keychain; // when the menu made its own store
  SiteEntryHandOver m_siteEntry;
  RemoteSetupHandOver m_remoteSetup;
};

} // namespace dvr
