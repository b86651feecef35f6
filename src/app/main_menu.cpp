#include "app/main_menu.h"

#include "app/about_dialog.h"
#include "app/keyboard_help.h"
#include "app/main_window.h"
#include "app/remote_setup/entry_setup_action.h"
#include "app/site_list/credential_store.h"
#include "protocol/dvr_log.h"

#include <QApplication>
#include <QMenuBar>

namespace dvr {

MainMenu::MainMenu(QObject *parent)
    : QObject(parent), m_keychain(std::make_unique<KeychainCredentialStore>()),
      m_siteEntry(*m_keychain) {}

MainMenu::MainMenu(CredentialStore &store, const QString &siteFile, QObject *parent)
    : QObject(parent), m_siteEntry(store, siteFile) {}

MainMenu::~MainMenu() = default;

void MainMenu::install(QMainWindow &window) {
  QMenu *file = window.menuBar()->addMenu("&File");
  QAction *newAction = file->addAction("New Window");
  newAction->setShortcut(QKeySequence::New);
  connect(newAction, &QAction::triggered, this, [this] { newWindow(); });
  // The playback window's "Search Window" (search:) joins here once that window exists.
  // The list opened from here has no owner: a choice made in it fills no window.
  QAction *sites = file->addAction("Site List...");
  connect(sites, &QAction::triggered, this, [this] { m_siteEntry.setSiteEntryOpened(true); });
  file->addSeparator();
  QAction *close = file->addAction("Close Window");
  close->setShortcut(QKeySequence::Close);
  connect(close, &QAction::triggered, &window, &QWidget::close);
  QAction *quit = file->addAction("Quit");
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

  QMenu *help = window.menuBar()->addMenu("&Help");
  QAction *keys = help->addAction("Keyboard Shortcuts");
  keys->setShortcut(QKeySequence::HelpContents);
  connect(keys, &QAction::triggered, &window, [&window] { showKeyboardHelp(window); });
  QAction *about = help->addAction("About DVR Client");
  about->setMenuRole(QAction::AboutRole);
  connect(about, &QAction::triggered, &window, [&window] { showAbout(&window); });
  QAction *aboutQt = help->addAction("About Qt");
  aboutQt->setMenuRole(QAction::AboutQtRole);
  connect(aboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
}

MainWindow *MainMenu::newWindow() {
  dvr_log("New Window");
  auto *w = new MainWindow(*this); // deletes itself when closed (WA_DeleteOnClose)
  w->show();
  return w;
}

void MainMenu::entryButtonPressed(Main_Dialog &dialog, bool remoteSetupMode) {
  dvr::entryButtonPressed(dialog, remoteSetupMode, m_siteEntry, m_remoteSetup);
}

} // namespace dvr
