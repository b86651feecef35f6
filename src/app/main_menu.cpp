/*
 * Opens the program's live, playback and wall windows, builds the File and Help menus they share,
 * and carries the set open at the end of a run over to the next start. Windows delete themselves
 * when closed, so the lists hold QPointers that turn null. windowClosing collects the state of a
 * closing window and queues settleClosedWindows, which saves the collected batch only if no window
 * is left open; restoreWindows reopens that batch. The reconnect preferences live in the same
 * settings and are read again whenever a File menu opens.
 */
#include "app/main_menu.h"

#include "app/about_dialog.h"
#include "app/keyboard_help.h"
#include "app/main_window.h"
#include "app/remote_setup/entry_setup_action.h"
#include "app/site_list/credential_store.h"
#include "app/site_list/site_password.h"
#include "app/toolbar_delegate.h"
#include "app/wall/camera_catalog.h"
#include "app/wall/wall_window.h"
#include "camera/camera_store.h"
#include "connections/camera_hub.h"
#include "connections/connection_hub.h"
#include "live/main_dialog.h"
#include "playback/search_dialog.h"
#include "playback/search_window.h"
#include "protocol/dvr_log.h"
#include "ui_Window.h"
#include "wall/wall_store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace dvr {
namespace {

// mkpath also makes missing parent folders and succeeds when the folder is already there, so it
// can run at every start.
QString configFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(folder); // a failure shows as settings that do not stick
  return folder + "/dvr-client.conf";
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order here: the
// keychain must come before m_siteEntry, and both m_cameraList and m_siteEntry before the catalog
// that is built from them.
MainMenu::MainMenu(QObject *parent)
    : QObject(parent), m_keychain(std::make_unique<KeychainCredentialStore>()),
      m_siteEntry(*m_keychain),
      m_settings(std::make_unique<QSettings>(configFile(), QSettings::IniFormat)),
      m_walls(std::make_unique<wall::WallStore>(wall::WallStore::defaultPath())),
      m_cameraList(std::make_unique<camera::CameraStore>(camera::CameraStore::defaultPath())),
      m_cameraCatalog(std::make_unique<CameraCatalog>(*m_cameraList, m_siteEntry.store())) {
  // Quitting may end the event loop before a queued settle runs, so the batch is settled here too;
  // if it was settled already, the call finds it empty and returns.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &MainMenu::settleClosedWindows);
  loadWalls();
}

// Works on the caller's credential store and keeps the other files in the folder of siteFile: for
// /tmp/a/sites the settings are /tmp/a/dvr-client.conf, the walls /tmp/a/walls.json and the
// cameras /tmp/a/cameras.json.
MainMenu::MainMenu(CredentialStore &store, const QString &siteFile, QObject *parent)
    : QObject(parent), m_siteEntry(store, siteFile),
      m_settings(std::make_unique<QSettings>(QFileInfo(siteFile).dir().filePath("dvr-client.conf"),
                                             QSettings::IniFormat)),
      m_walls(std::make_unique<wall::WallStore>(QFileInfo(siteFile).dir().filePath("walls.json"))),
      m_cameraList(std::make_unique<camera::CameraStore>(
          QFileInfo(siteFile).dir().filePath("cameras.json"))),
      m_cameraCatalog(std::make_unique<CameraCatalog>(*m_cameraList, m_siteEntry.store())) {
  connect(qApp, &QCoreApplication::aboutToQuit, this, &MainMenu::settleClosedWindows);
  loadWalls();
}

// Defined here, where the types held by the unique_ptr members are complete, as their deletion
// requires.
MainMenu::~MainMenu() = default;

void MainMenu::loadWalls() {
  // A problem in the walls' file is logged and does not stop the start.
  for (const QString &problem : m_walls->load())
    dvr_log("walls : %s", problem.toUtf8().constData());
  m_cameraList->load(); // its problems are logged by the store
}

QString MainMenu::settingsFile() const { return m_settings->fileName(); }

// Adds a new set of menus to the given window. The actions belong to those menus and go with them,
// while the handlers act on this one MainMenu and its settings, so a preference changed in one
// window holds for the others.
void MainMenu::install(QMainWindow &window) {
  QMenu *file = window.menuBar()->addMenu("&File");
  QAction *newAction = file->addAction("New Window");
  newAction->setShortcut(QKeySequence::New);
  connect(newAction, &QAction::triggered, this, [this] { newWindow(); });
  QAction *searchAction = file->addAction("Search Window");
  connect(searchAction, &QAction::triggered, this, [this] { search(); });
  QAction *wallAction = file->addAction("New Wall");
  connect(wallAction, &QAction::triggered, this, [this] { newWall(); });
  // The list opened from here has no owner: a choice made in it fills no window.
  QAction *sites = file->addAction("Site List...");
  connect(sites, &QAction::triggered, this, [this] { m_siteEntry.setSiteEntryOpened(true); });
  file->addSeparator();
  QAction *reconnect = file->addAction("Reconnect Restored Windows");
  reconnect->setCheckable(true);
  reconnect->setToolTip("Windows that were connected when the program ended connect again when "
                        "they come back");
  // Every window has its own menu: each shows the one preference as it is now.
  connect(file, &QMenu::aboutToShow, reconnect,
          [this, reconnect] { reconnect->setChecked(reconnectRestoredWindows(*m_settings)); });
  // Set before toggled is connected, so the first value is not written back. A refresh from
  // aboutToShow that changes the mark does emit toggled, but then stores the value it has just
  // read.
  reconnect->setChecked(reconnectRestoredWindows(*m_settings));
  connect(reconnect, &QAction::toggled, this,
          [this](bool on) { setReconnectRestoredWindows(*m_settings, on); });
  QAction *retry = file->addAction("Reconnect Automatically");
  retry->setCheckable(true);
  retry->setToolTip("A window whose recorder goes away tries again by itself: after 1, 2, 4, 8, "
                    "16 s, then every 30 s");
  connect(file, &QMenu::aboutToShow, retry,
          [this, retry] { retry->setChecked(reconnectAutomatically(*m_settings)); });
  retry->setChecked(reconnectAutomatically(*m_settings));
  connect(retry, &QAction::toggled, this, [this](bool on) {
    // Stored first, for windows opened later, then passed to those open now. A null entry is a
    // window that is gone, and findChild gives null for a window without a VideoDialog.
    setReconnectAutomatically(*m_settings, on);
    for (const QPointer<QMainWindow> &w : m_windows) {
      if (w != nullptr) {
        if (auto *dlg = w->findChild<VideoDialog *>())
          dlg->setAutoReconnect(on);
      }
    }
  });
  // The window being set up follows the preference from its start.
  if (auto *dlg = window.findChild<VideoDialog *>())
    dlg->setAutoReconnect(reconnectAutomatically(*m_settings));
  file->addSeparator();
  QAction *close = file->addAction("Close Window");
  close->setShortcut(QKeySequence::Close);
  connect(close, &QAction::triggered, &window, &QWidget::close);
  QAction *quit = file->addAction("Quit");
  quit->setShortcut(QKeySequence::Quit);
  // Closes the windows one by one instead of calling quit(), so that each goes through its own
  // close handling and its state can be collected.
  connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

  QMenu *help = window.menuBar()->addMenu("&Help");
  QAction *keys = help->addAction("Keyboard Shortcuts");
  keys->setShortcut(QKeySequence::HelpContents);
  // With the window as context the connection ends when it is destroyed, so the captured reference
  // is not used after that.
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
  // The entry stays when the window closes and only its pointer turns null, so positions do not
  // shift and windowClosing can use them as the opening order.
  m_windows.emplace_back(w);
  w->show();
  return w;
}

namespace {

// Picks the visible windows of one class. qobject_cast gives null both for an entry whose window
// is gone and for another class; the visibility test drops a window that is closed but not yet
// deleted.
template <typename Window>
std::vector<Window *> openOfKind(const std::vector<QPointer<QMainWindow>> &windows) {
  std::vector<Window *> out;
  for (const QPointer<QMainWindow> &w : windows) {
    if (auto *k = qobject_cast<Window *>(w.data()); k != nullptr && k->isVisible())
      out.push_back(k);
  }
  return out;
}

} // namespace

WallWindow *MainMenu::newWall(const QString &name) {
  dvr_log("New Wall");
  auto *w = new WallWindow(ConnectionHub::process(), m_siteEntry.store(), m_siteEntry.filePath(),
                           *m_walls, CameraHub::process(),
                           *m_cameraCatalog); // deletes itself when closed (WA_DeleteOnClose)
  // An empty name gives a new wall. A name that cannot be opened ends here, before the window is
  // connected or listed, so a plain delete is enough and the caller gets null.
  if (!name.isEmpty() && !w->openNamed(name)) {
    delete w;
    return nullptr;
  }
  install(*w);
  w->installWallMenu();
  connect(w, &WallWindow::playBackRequested, this,
          [this](const RecorderKey &key, const QString &password, int channel, int32_t time) {
            playBackChannel(key.address.toStdString(), key.port, key.id.toStdString(),
                            password.toStdString(), channel, time);
          });
  // A saved wall closing with the program comes back at the next start (an unsaved one has
  // nothing to come back from).
  connect(w, &WallWindow::closing, this, [this, w] {
    if (!w->wall().name.isEmpty())
      windowClosing(*w, w->savedState());
  });
  m_wallWindows.emplace_back(w);
  w->show();
  return w;
}

// The same test as openOfKind, on a list that holds WallWindow pointers and so needs no cast.
std::vector<WallWindow *> MainMenu::openWalls() const {
  std::vector<WallWindow *> out;
  for (const QPointer<WallWindow> &w : m_wallWindows) {
    if (w != nullptr && w->isVisible())
      out.push_back(w.data());
  }
  return out;
}

std::vector<MainWindow *> MainMenu::openWindows() const {
  return openOfKind<MainWindow>(m_windows);
}

std::vector<SearchWindow *> MainMenu::openSearchWindows() const {
  return openOfKind<SearchWindow>(m_windows);
}

// Reopens the saved windows in their saved order and returns how many came back. A wall that
// cannot be opened is not counted, so a saved set of one deleted wall gives 0.
int MainMenu::restoreWindows() {
  const std::vector<SavedWindow> saved = loadWindows(*m_settings);
  const bool reconnect = reconnectRestoredWindows(*m_settings);
  int restored = 0;
  for (const SavedWindow &s : saved) {
    if (s.kind == "wall") {
      // Its cells come from the walls' file; a wall deleted since is not there to come back.
      if (WallWindow *w = newWall(s.wallName)) {
        w->restoreGeometry(s.geometry);
        if (s.live.videoFullScreen)
          w->setWallFullScreen(true);
        ++restored;
      }
      // What follows fills in and connects a VideoDialog, which a wall entry does not have here.
      continue;
    }
    ++restored;
    VideoDialog *dlg = nullptr;
    if (s.kind == "playback") {
      SearchWindow *w = search();
      w->restoreSaved(s);
      dlg = w->dialog();
    } else {
      MainWindow *w = newWindow();
      w->restoreSaved(s);
      dlg = w->dialog();
    }
    const LiveViewState &live = s.live;
    // Passwords are never remembered with the windows; a recorder of the site list has its own.
    if (auto pw = sitePassword(m_siteEntry.store(), m_siteEntry.filePath(), live.address, live.port,
                               live.id)) {
      dlg->setEntryFields(std::nullopt, std::nullopt, std::nullopt, pw->toStdString());
    }
    // Connects from the event loop, after this loop has made all the windows and filled in their
    // passwords. With dlg as context the call is dropped if the dialog is destroyed first.
    if (reconnect && live.connected)
      QTimer::singleShot(0, dlg, [dlg] { dlg->connectButtonPressed(); });
  }
  dvr_log("restore: %d window(s)", restored);
  return restored;
}

void MainMenu::windowClosing(const QMainWindow &window, const SavedWindow &state) {
  // The position in m_windows is the opening order: if window 1 closes before window 0, the batch
  // holds 1, 0 and the later sort gives 0, 1. A wall is not in that list, so it gets the list's
  // size and sorts after the windows in it.
  size_t order = 0;
  while (order < m_windows.size() && m_windows[order] != &window)
    ++order;
  m_closing.emplace_back(order, state);
  // Whether it was one of the last shows once the closes of this turn of the event loop are done.
  QMetaObject::invokeMethod(this, &MainMenu::settleClosedWindows, Qt::QueuedConnection);
}

// Ends a batch of closes. If A closes while B stays open, A's state is dropped; if both close in
// one turn, both are saved. Each close queues a call, so the second one finds the batch empty and
// must return, or it would replace the saved set with an empty one.
void MainMenu::settleClosedWindows() {
  if (m_closing.empty())
    return;
  // A playback window left open (made by search or by some other owner) keeps the program
  // running: the windows closed meanwhile were not the last.
  const QWidgetList tops = QApplication::topLevelWidgets();
  const bool playbackOpen = std::any_of(tops.begin(), tops.end(), [](QWidget *w) {
    return qobject_cast<SearchWindow *>(w) != nullptr && w->isVisible();
  });
  if (openWindows().empty() && !playbackOpen && openWalls().empty()) {
    // Quit closes the windows in no particular order; they come back in the order they opened.
    std::stable_sort(m_closing.begin(), m_closing.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<SavedWindow> windows;
    for (auto &[order, state] : m_closing)
      windows.push_back(std::move(state));
    saveWindows(*m_settings, windows);
  }
  // Cleared even when nothing was saved: a window closed while others stayed open must not come
  // back with a later batch.
  m_closing.clear();
}

// Makes a playback window with empty entry fields and does not connect it; restoreWindows,
// playBackChannel and searchFrom fill it in afterwards.
SearchWindow *MainMenu::search() {
  dvr_log("Search Window");
  auto *w = new SearchWindow(); // deletes itself when closed (WA_DeleteOnClose)
  install(*w);
  QToolBar *toolbar = w->addToolBar("Toolbar"); // owned by the window
  // QMainWindow's saveState() and restoreState() recognise a toolbar by its object name.
  toolbar->setObjectName("toolbar");
  toolbar->setMovable(false);
  ToolbarDelegate::install(*toolbar, *this);
  SearchDialog *dlg = w->dialog();
  connect(dlg, &VideoDialog::entryAndSetupRequested, this,
          [this, dlg](bool remoteSetup) { entryButtonPressed(*dlg, remoteSetup); });
  // The playback window's own menu, before Help.
  auto *playback = new QMenu("&Playback", w->menuBar()); // owned by the menu bar
  playback->addAction(w->exportClipAction());
  // Counts on install() having added Help last, so it must run first. With a null action
  // insertMenu appends.
  const QList<QAction *> tops = w->menuBar()->actions();
  w->menuBar()->insertMenu(tops.isEmpty() ? nullptr : tops.last(), playback);
  m_windows.emplace_back(w);
  // Before the reset ends its session, so that the state says whether it was connected.
  connect(w, &SearchWindow::closing, this, [this, w] { windowClosing(*w, w->savedState()); });
  w->show();
  return w;
}

SearchWindow *MainMenu::playBackChannel(const std::string &address, int port, const std::string &id,
                                        const std::string &password, int channel, int32_t time) {
  SearchWindow *w = search();
  SearchDialog *dlg = w->dialog();
  dlg->setEntryFields(address, port, id, password);
  // Channels 0 to 15 are shown alone; any other value, such as -1, leaves the layout as it is.
  if (channel >= 0 && channel < 16)
    dlg->setSplitMode(1, channel, channel);
  // The start time and the entry fields are handed over before the connect, so the dialog has both
  // when it begins.
  dlg->playFrom(time);
  dlg->connectButtonPressed();
  return w;
}

// Copies the address, port and ID as they stand in the live window's fields. The password is not
// copied and no connection is made.
SearchWindow *MainMenu::searchFrom(const Main_Dialog &live) {
  const Ui::Window &from = live.form();
  SearchWindow *w = search();
  const Ui::Window &to = w->dialog()->form();
  to.m_textField_IPDNS->setText(from.m_textField_IPDNS->text());
  to.m_textField_Port->setText(from.m_textField_Port->text());
  to.m_textField_ID->setText(from.m_textField_ID->text());
  return w;
}

void MainMenu::entryButtonPressed(VideoDialog &dialog, bool remoteSetupMode) {
  // The dvr:: is needed: without it the name finds this member function, which takes only two
  // arguments.
  dvr::entryButtonPressed(dialog, remoteSetupMode, m_siteEntry, m_remoteSetup);
}

} // namespace dvr
