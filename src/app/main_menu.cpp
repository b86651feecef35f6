#include "app/main_menu.h"

#include "app/main_window.h"
#include "app/remote_setup/entry_setup_action.h"
#include "app/site_list/credential_store.h"
#include "app/toolbar_delegate.h"
#include "live/main_dialog.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/dvr_log.h"
#include "ui_Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>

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
  QAction *searchAction = file->addAction("Search Window");
  connect(searchAction, &QAction::triggered, this, [this] { search(); });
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
}

MainWindow *MainMenu::newWindow() {
  dvr_log("New Window");
  auto *w = new MainWindow(*this); // deletes itself when closed (WA_DeleteOnClose)
  w->show();
  return w;
}

SearchWindow *MainMenu::search() {
  dvr_log("Search Window");
  auto *w = new SearchWindow(); // deletes itself when closed (WA_DeleteOnClose)
  install(*w);
  QToolBar *toolbar = w->addToolBar("Toolbar"); // owned by the window
  toolbar->setObjectName("toolbar");
  toolbar->setMovable(false);
  ToolbarDelegate::install(*toolbar, *this);
  SearchDialog *dlg = w->dialog();
  connect(dlg, &Main_Dialog::entryAndSetupRequested, this,
          [this, dlg](bool remoteSetup) { entryButtonPressed(*dlg, remoteSetup); });
  w->show();
  return w;
}

SearchWindow *MainMenu::searchFrom(const Main_Dialog &live) {
  const Ui::Window &from = live.form();
  SearchWindow *w = search();
  const Ui::Window &to = w->dialog()->form();
  to.m_textField_IPDNS->setText(from.m_textField_IPDNS->text());
  to.m_textField_Port->setText(from.m_textField_Port->text());
  to.m_textField_ID->setText(from.m_textField_ID->text());
  return w;
}

void MainMenu::entryButtonPressed(Main_Dialog &dialog, bool remoteSetupMode) {
  dvr::entryButtonPressed(dialog, remoteSetupMode, m_siteEntry, m_remoteSetup);
}

} // namespace dvr
