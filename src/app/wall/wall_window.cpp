/*
 * Runs one wall window: a side panel of recorders and cameras beside a grid of video cells, with
 * an events dock, a Wall menu and a full-screen mode. The view asks the window through callbacks
 * for passwords and camera settings, and the window reads the view's cells back when it saves a
 * wall or starts playback. The site list and the cameras are read again when the window becomes
 * active, and a half-second timer copies connection states into the panel. Store operations return
 * a result, and the askAnd... methods wrap them in dialogs and show the errors. The name and the
 * edited mark together make the title.
 */
#include "app/wall/wall_window.h"

#include "app/site_list/credential_store.h"
#include "app/site_list/site_password.h"
#include "app/wall/camera_dialog.h"
#include "app/wall/recorder_panel.h"
#include "app/wall/wall_view.h"
#include "connections/camera_hub.h"
#include "connections/connection_hub.h"
#include "connections/shared_state.h"
#include "live/events_panel.h"
#include "live/sound_controls.h"
#include "protocol/dvr_log.h"
#include "protocol/live_session.h"
#include "wall/wall_store.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace dvr {
namespace {

// The password of a recorder the keyring does not have, asked once: the text and whether to
// remember it in the keyring.
std::optional<std::pair<QString, bool>> askPassword(QWidget *parent, const QString &recorder) {
  // Runs modally and returns nothing on Cancel. An empty password confirmed with OK is still an
  // answer, so callers must test the optional and not the text.
  QDialog dialog(parent);
  dialog.setWindowTitle("Password");
  auto *form = new QFormLayout(&dialog); // owned by the dialog
  form->addRow(new QLabel(QString("The password of %1:").arg(recorder)));
  auto *field = new QLineEdit;
  field->setEchoMode(QLineEdit::Password);
  form->addRow("Password", field);
  auto *remember = new QCheckBox("Remember in the keyring");
  remember->setChecked(true);
  form->addRow(remember);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return std::make_pair(field->text(), remember->isChecked());
}

} // namespace

// The order matters here: the menu needs the events dock, and the two reloads need the panel and
// the view. The hub is handed on to the view, which keeps a reference to it, so it must outlive
// this window.
WallWindow::WallWindow(ConnectionHub &hub, CredentialStore &store, QString siteFile,
                       wall::WallStore &walls, CameraHub &cameraHub, CameraCatalog &cameras,
                       QWidget *parent)
    : QMainWindow(parent), m_hub(hub), m_store(store), m_cameraHub(cameraHub), m_cameras(cameras),
      m_siteFile(std::move(siteFile)), m_walls(walls) {
  // Closing the window deletes it, so it has to be created with new, and pointers to it are dead
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  // Held as a replaceable function: passwordFor calls it for a recorder without a known password
  // and takes an unset one as "no password".
  m_askPassword = [this](const QString &recorder) { return askPassword(this, recorder); };
  auto *splitter = new QSplitter(this); // owned by the window as its central widget
  m_side = new QWidget(splitter);
  m_panel = new RecorderPanel(m_side);
  m_view = new WallView(
      hub, [this](const RecorderKey &key) { return passwordFor(key); },
      [this](const RecorderKey &key) { return inSiteList(key); }, splitter);
  // Done before any cell can show a camera, since a view without this source says "not shown
  // here". The lambda looks the settings up at each call, so a restarted cell gets the current
  // ones.
  m_view->setCameras(cameraHub, [this](const QString &id) { return m_cameras.config(id); });
  connect(m_panel, &RecorderPanel::addCameraRequested, this, &WallWindow::askAndAddCamera);
  connect(m_panel, &RecorderPanel::editCameraRequested, this, &WallWindow::askAndEditCamera);
  connect(m_panel, &RecorderPanel::removeCameraRequested, this, &WallWindow::askAndRemoveCamera);
  // The selected cell's sound, under the recorders.
  m_sound = new SoundControls([this] { return m_view->selectedSound(); }, "wallSound", this);
  auto *sideLayout = new QVBoxLayout(m_side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(m_panel, 1);
  sideLayout->addWidget(m_sound->row());
  splitter->addWidget(m_side);
  splitter->addWidget(m_view);
  // Index 1 is the view: when the window is widened the extra width goes to the cells, not to the
  // side panel.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 1000});
  setCentralWidget(splitter);
  connect(m_view, &WallView::cellsEdited, this, [this] { setEdited(true); });
  connect(m_view, &WallView::playBackRequested, this, &WallWindow::playBackFrom30sAgo);
  m_eventsDock = new QDockWidget("Events", this);
  m_eventsDock->setObjectName("eventsDock");
  m_events = new EventsPanel(m_eventsDock);
  m_eventsDock->setWidget(m_events);
  addDockWidget(Qt::BottomDockWidgetArea, m_eventsDock);
  m_eventsDock->hide();
  // The list is built anew at each call, so it follows the cells. The recorder's key text is the
  // source's id, which playBackEvent later compares to find the recorder again; the shown name
  // falls back to that text when the site list has none.
  m_events->setSources([this] {
    std::vector<EventsPanel::Source> sources;
    for (const auto &[key, events] : cellRecorders()) {
      QString name = key.text();
      for (const SiteRecorder &r : m_siteRecorders) {
        if (r.key == key && !r.name.isEmpty())
          name = r.name;
      }
      sources.push_back({key.text().toStdString(), name, events});
    }
    return sources;
  });
  connect(m_events, &EventsPanel::playBackRequested, this, &WallWindow::playBackEvent);
  // A new wall starts with four cells to drop channels on.
  m_view->setCells(wall::WallCells(*wall::WallLayout::grid(2, 2)));
  installWallMenu();
  reloadSiteList();
  reloadCameras();
  // States are polled twice a second, so a changed connection may show in the panel up to half a
  // second late.
  m_stateTimer.setInterval(500);
  connect(&m_stateTimer, &QTimer::timeout, this, &WallWindow::refreshStates);
  m_stateTimer.start();
  resize(1280, 800);
  updateTitle();
}

WallWindow::~WallWindow() = default;

// The first call, from the constructor, builds the menu. A later call finds it built and only
// moves it, so its actions are not connected twice.
void WallWindow::installWallMenu() {
  if (m_wallMenu != nullptr) {
    // Moved in front of Help, which the application menu adds last.
    const QList<QAction *> menus = menuBar()->actions();
    menuBar()->removeAction(m_wallMenu->menuAction());
    QAction *help = nullptr;
    for (QAction *a : menus) {
      if (a->text() == "&Help")
        help = a;
    }
    // When no Help menu was found, help is null and insertMenu appends the Wall menu at the end.
    menuBar()->insertMenu(help, m_wallMenu);
    return;
  }
  m_wallMenu = menuBar()->addMenu("&Wall");
  connect(m_wallMenu->addAction("Save"), &QAction::triggered, this, [this] {
    if (m_name.isEmpty())
      askAndSaveAs();
    else
      reportStoreResult(save());
  });
  connect(m_wallMenu->addAction("Save As..."), &QAction::triggered, this,
          &WallWindow::askAndSaveAs);
  connect(m_wallMenu->addAction("Open..."), &QAction::triggered, this, &WallWindow::askAndOpen);
  connect(m_wallMenu->addAction("Rename..."), &QAction::triggered, this, &WallWindow::askAndRename);
  connect(m_wallMenu->addAction("Delete..."), &QAction::triggered, this, &WallWindow::askAndDelete);
  m_wallMenu->addSeparator();
  connect(m_wallMenu->addAction("Add Camera..."), &QAction::triggered, this,
          &WallWindow::askAndAddCamera);
  connect(m_wallMenu->addAction("Edit Camera..."), &QAction::triggered, this, [this] {
    if (const QString id = pickCamera("Edit Camera"); !id.isEmpty())
      askAndEditCamera(id);
  });
  connect(m_wallMenu->addAction("Remove Camera..."), &QAction::triggered, this, [this] {
    if (const QString id = pickCamera("Remove Camera"); !id.isEmpty())
      askAndRemoveCamera(id);
  });
  m_wallMenu->addSeparator();
  QMenu *forms = m_wallMenu->addMenu("Layout");
  // Both %1 take the same number, so n = 3 reads "3 x 3". The lambda copies n because the loop is
  // long over when the action is triggered.
  for (int n = 1; n <= 8; ++n) {
    connect(forms->addAction(QString("%1 x %1").arg(n)), &QAction::triggered, this,
            [this, n] { m_view->setLayout(*wall::WallLayout::grid(n, n)); });
  }
  connect(forms->addAction("10 Tiles"), &QAction::triggered, this,
          [this] { m_view->setLayout(wall::WallLayout::tenTile()); });
  // This is the dock's own action, so its check mark follows the dock's visibility, also when full
  // screen hides it.
  QAction *events = m_eventsDock->toggleViewAction();
  events->setText("Events Panel");
  events->setShortcut(QKeySequence("Ctrl+Shift+E"));
  m_wallMenu->addAction(events);
  // Added to the window as well, so the shortcut does not depend on the menu bar being visible.
  addAction(events);
  QAction *full = m_wallMenu->addAction("Full Screen");
  full->setShortcut(Qt::Key_F11);
  connect(full, &QAction::triggered, this, [this] { setWallFullScreen(!m_fullScreen); });
  addAction(full); // F11 works while the menu bar is hidden
  // Not in the menu: it exists for the Escape key alone and does nothing outside full screen.
  QAction *leave = new QAction(this);
  leave->setShortcut(Qt::Key_Escape);
  connect(leave, &QAction::triggered, this, [this] {
    if (m_fullScreen)
      setWallFullScreen(false);
  });
  addAction(leave);
}

// May be called again with the same value. A repeated "on" does not overwrite the saved geometry
// with the full-screen one, and a repeated "off" does not restore an old geometry over the
// window's present place.
void WallWindow::setWallFullScreen(bool on) {
  // Kept here: the screen-sized geometry below leaves the window's own full-screen state behind.
  if (on && !m_fullScreen)
    m_normalGeometry = saveGeometry(); // where to come back to
  // Worked out before m_fullScreen is overwritten; afterwards a real exit could not be told from a
  // call with nothing to leave.
  const bool leaving = !on && m_fullScreen;
  m_fullScreen = on;
  m_side->setVisible(!on);
  // The cells alone; the events panel comes back as it was.
  if (on && m_eventsDock->isVisible()) {
    // Set only when the dock was really showing. A second "on" finds it hidden and leaves the flag
    // alone, so the way back still reopens it.
    m_eventsShownBeforeFullScreen = true;
    m_eventsDock->hide();
  } else if (leaving && m_eventsShownBeforeFullScreen) {
    m_eventsShownBeforeFullScreen = false;
    m_eventsDock->show();
  }
  menuBar()->setVisible(!on);
  if (on) {
    showFullScreen();
    // Without a window manager nobody resizes the window for us.
    if (const QScreen *s = screen())
      setGeometry(s->geometry());
  } else {
    showNormal();
    if (leaving && !m_normalGeometry.isEmpty())
      restoreGeometry(m_normalGeometry);
  }
}

// An index out of range goes to the nearest screen: with two screens, 5 becomes 1 and -1 becomes
// 0. Passing fullScreen as false does not end a full screen already on.
void WallWindow::placeOnScreen(int screenIndex, bool fullScreen) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  if (!screens.isEmpty()) {
    QScreen *target = screens[std::clamp<qsizetype>(screenIndex, 0, screens.size() - 1)];
    // The index really used is kept, and wall() writes that one into a saved wall.
    m_screen = static_cast<int>(screens.indexOf(target));
    setScreen(target);
    // The move comes before full screen, which saves the window's geometry and then takes the size
    // of the screen it is on.
    move(target->availableGeometry().topLeft());
  }
  if (fullScreen)
    setWallFullScreen(true);
}

// A snapshot of what the window shows now, unsaved edits included; save and saveAs hand it to the
// store.
wall::Wall WallWindow::wall() const {
  wall::Wall w;
  w.name = m_name;
  w.cells = m_view->cells();
  w.screen = m_screen;
  w.fullScreen = m_fullScreen;
  return w;
}

// Takes over the wall's screen number but neither moves the window nor changes full screen;
// placeOnScreen does that. The edited mark is cleared last, so filling the cells cannot leave it
// set.
void WallWindow::showWall(const wall::Wall &w) {
  m_name = w.name;
  m_screen = w.screen;
  m_view->setCells(w.cells);
  setEdited(false);
}

// An unknown name is only logged, and the wall on show stays as it is.
bool WallWindow::openNamed(const QString &name) {
  const std::optional<wall::Wall> w = m_walls.open(name);
  if (!w) {
    dvr_log("wall : no wall named %s", name.toUtf8().constData());
    return false;
  }
  showWall(*w);
  return true;
}

wall::StoreResult WallWindow::save() {
  if (m_name.isEmpty())
    return {"The wall has no name yet: Save As names it."};
  const wall::StoreResult r = m_walls.save(wall());
  // After a failed save the star stays in the title, because the changes are still not stored.
  if (r.ok())
    setEdited(false);
  return r;
}

wall::StoreResult WallWindow::saveAs(const QString &name) {
  const wall::StoreResult r = m_walls.saveAs(wall(), name);
  // The new name is taken only once the store has accepted it; after an error the window keeps its
  // old name and its edited mark.
  if (r.ok()) {
    m_name = name;
    setEdited(false);
  }
  return r;
}

// A wall without a name has nothing to rename in the store, so it is saved under the new one.
// Otherwise only the two names go to the store, not the cells, and so unsaved edits keep their
// star.
wall::StoreResult WallWindow::renameTo(const QString &name) {
  if (m_name.isEmpty())
    return saveAs(name);
  const wall::StoreResult r = m_walls.rename(m_name, name);
  if (r.ok()) {
    m_name = name;
    updateTitle();
  }
  return r;
}

// Removing a wall other than the one shown here does not touch this window.
wall::StoreResult WallWindow::removeNamed(const QString &name) {
  const wall::StoreResult r = m_walls.remove(name);
  if (r.ok() && name == m_name) {
    m_name.clear(); // the window still shows it: a later Save asks for a name again
    setEdited(true);
  }
  return r;
}

void WallWindow::askAndSaveAs() {
  bool ok = false;
  const QString name = QInputDialog::getText(this, "Save Wall As",
                                             "Name of the wall:", QLineEdit::Normal, m_name, &ok);
  if (ok)
    reportStoreResult(saveAs(name));
}

// The list is not editable, so the name picked is one the store has just listed.
void WallWindow::askAndOpen() {
  const QStringList names = m_walls.names();
  if (names.isEmpty()) {
    QMessageBox::information(this, "Open Wall", "No wall has been saved yet.");
    return;
  }
  bool ok = false;
  const QString name = QInputDialog::getItem(this, "Open Wall", "Wall:", names, 0, false, &ok);
  if (ok)
    openNamed(name);
}

void WallWindow::askAndRename() {
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, "Rename Wall", "New name:", QLineEdit::Normal, m_name, &ok);
  if (ok)
    reportStoreResult(renameTo(name));
}

void WallWindow::askAndDelete() {
  const QStringList names = m_walls.names();
  if (names.isEmpty())
    return;
  bool ok = false;
  // Preselects the wall on show. For a wall the store does not know indexOf gives -1, which max
  // turns into the first entry.
  const QString name =
      QInputDialog::getItem(this, "Delete Wall", "Wall:", names,
                            std::max<qsizetype>(0, names.indexOf(m_name)), false, &ok);
  if (ok)
    reportStoreResult(removeNamed(name));
}

// Success is silent; only a failure opens a box.
void WallWindow::reportStoreResult(const wall::StoreResult &result) {
  if (!result.ok())
    QMessageBox::warning(this, "Wall", result.error);
}

void WallWindow::setEdited(bool edited) {
  m_edited = edited;
  updateTitle();
}

void WallWindow::updateTitle() {
  const QString name = m_name.isEmpty() ? QString("Untitled") : m_name;
  // An edited wall without a name reads "Untitled* - DVR Wall". Both values go in with one arg
  // call, so a %2 inside a wall's name is not replaced.
  setWindowTitle(QString("%1%2 - DVR Wall").arg(name, m_edited ? "*" : ""));
}

// Reads the file at each call but passes on only a real change, which makes it cheap enough to run
// whenever the window is activated.
void WallWindow::reloadSiteList() {
  std::vector<SiteRecorder> now = readSiteRecorders(m_siteFile);
  // The row counts too, as passwordFor uses it to write a password to the keyring: a recorder that
  // only moved in the list must still be taken over.
  const auto same = [](const SiteRecorder &a, const SiteRecorder &b) {
    return a.key == b.key && a.name == b.name && a.row == b.row;
  };
  // With both end iterators given, std::equal also compares the lengths, so an added or dropped
  // recorder counts as a change.
  if (std::equal(now.begin(), now.end(), m_siteRecorders.begin(), m_siteRecorders.end(), same))
    return; // the panel keeps its open rows and selection
  m_siteRecorders = std::move(now);
  m_panel->setRecorders(m_siteRecorders);
  m_view->retryWaitingCells(); // a recorder added to the list, a password given there
  refreshStates();
}

// Holds the wall's name but not its cells, so edits that were not saved are not part of it.
SavedWindow WallWindow::savedState() const {
  SavedWindow s;
  s.kind = "wall";
  s.geometry = saveGeometry();
  s.wallName = m_name;
  s.live.videoFullScreen = m_fullScreen;
  return s;
}

void WallWindow::closeEvent(QCloseEvent *event) {
  // Emitted before the base class handles the event, while the window and its state are still
  // whole.
  emit closing();
  QMainWindow::closeEvent(event);
}

void WallWindow::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // The event comes on losing activation as well; only gaining it leads to a reload. This picks up
  // changes made elsewhere while the user was away.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    reloadSiteList();
    reloadCameras();
  }
}

bool WallWindow::inSiteList(const RecorderKey &key) const {
  return std::any_of(m_siteRecorders.begin(), m_siteRecorders.end(),
                     [&](const SiteRecorder &r) { return r.key == key; });
}

// Looks in three places in turn: the answers given in this window, the stored password, then the
// user. It may therefore open a modal dialog and block until that is answered.
std::optional<QString> WallWindow::passwordFor(const RecorderKey &key) {
  if (auto found = m_passwords.find(key); found != m_passwords.end())
    return found->second;
  if (auto stored = sitePassword(m_store, m_siteFile, key.address, key.port, key.id))
    return stored;
  // Checked after the store, so a password stored later is found even for a recorder the user once
  // declined.
  if (m_declined.count(key) != 0 || !m_askPassword)
    return std::nullopt;
  // Asked once per recorder and window; a recorder the user declines stays without.
  const auto answer = m_askPassword(key.text());
  if (!answer) {
    m_declined.insert(key);
    return std::nullopt;
  }
  // Kept for this window whether or not it is to be remembered, so further cells of the same
  // recorder do not ask again.
  m_passwords[key] = answer->first;
  if (answer->second) {
    // Each row with this key gets the password, as the keyring entry goes by row. If writing
    // fails, the password still serves for this window.
    for (const SiteRecorder &r : m_siteRecorders) {
      if (r.key == key &&
          m_store.writePassword(m_siteFile, r.row, answer->first) != CredentialStore::Result::Ok)
        dvr_log("wall : the keyring did not keep the password of %s",
                key.text().toUtf8().constData());
    }
  }
  return answer->first;
}

void WallWindow::refreshStates() {
  for (const SiteRecorder &r : m_siteRecorders) {
    const SharedState state = m_hub.sharedState(r.key);
    QString text;
    // The first three kinds need only their name. The other two take their text from the whole
    // state, which can carry more, such as the seconds until the next try.
    switch (state.kind) {
    case SharedKind::Idle:
    case SharedKind::Connecting:
    case SharedKind::Connected:
      text = sharedKindName(state.kind);
      break;
    case SharedKind::Reconnecting:
    case SharedKind::Refused:
      text = QString::fromStdString(sharedStateText(state));
      break;
    }
    m_panel->setState(r.key, text);
    m_panel->setChannelCount(r.key, state.channelCount);
  }
  // Goes by the panel's own list, so states are set only for cameras the panel has rows for.
  for (const camera::CameraEntry &c : m_panel->cameras()) {
    const SharedState state = m_cameraHub.state(c.id.toStdString());
    const bool counting =
        state.kind == SharedKind::Reconnecting || state.kind == SharedKind::Refused;
    m_panel->setCameraState(c.id, counting ? QString::fromStdString(sharedStateText(state))
                                           : QString(cameraKindName(state.kind)));
  }
}

// Reloads after a failure too; with an unchanged list that only refreshes the states.
camera::CameraStoreResult WallWindow::addCamera(const TypedCamera &typed, QString *madeId) {
  const camera::CameraStoreResult r = m_cameras.add(typed, madeId);
  reloadCameras();
  return r;
}

// Does not go through reloadCameras, which restarts cells only for entries that differ. Here the
// camera's cells restart in any case, so a change of the password alone reaches them too.
camera::CameraStoreResult WallWindow::editCamera(const QString &id, const TypedCamera &typed) {
  const camera::CameraStoreResult r = m_cameras.edit(id, typed);
  // The panel gets the new list first, so the next reloadCameras sees no difference and does not
  // restart the same cells again.
  m_panel->setCameras(m_cameras.list().cameras());
  m_view->refreshCamera(id); // its cells start again with the new settings (or password)
  refreshStates();
  return r;
}

camera::CameraStoreResult WallWindow::removeCamera(const QString &id) {
  const camera::CameraStoreResult r = m_cameras.remove(id);
  reloadCameras(); // its cells say it was removed
  return r;
}

void WallWindow::reloadCameras() {
  const std::vector<camera::CameraEntry> &now = m_cameras.list().cameras();
  // A copy, because setCameras replaces the panel's list while the loop below still needs the old
  // entries.
  const std::vector<camera::CameraEntry> before = m_panel->cameras();
  if (before != now) {
    m_panel->setCameras(now);
    // A camera changed or removed (here or in another wall): its cells start again.
    for (const camera::CameraEntry &old : before) {
      // Compares whole entries. If the list was A, B and B was changed, B's cells restart and A's
      // run on; a camera that is only new restarts nothing.
      const bool same = std::any_of(now.begin(), now.end(),
                                    [&](const camera::CameraEntry &c) { return c == old; });
      if (!same)
        m_view->refreshCamera(old.id);
    }
  }
  refreshStates();
}

void WallWindow::askAndAddCamera() {
  CameraDialog dialog(this);
  // The same dialog is shown again after an error, so what the user typed is still there to
  // correct.
  while (dialog.exec() == QDialog::Accepted) {
    const camera::CameraStoreResult r = addCamera(dialog.typed());
    if (r.ok())
      return;
    QMessageBox::warning(this, "Add Camera", r.error);
  }
}

void WallWindow::askAndEditCamera(const QString &id) {
  // A copy of the entry, or nothing when the camera has been removed meanwhile, in which case no
  // dialog opens.
  const std::optional<camera::CameraEntry> entry = m_cameras.list().find(id);
  if (!entry)
    return;
  CameraDialog dialog(this);
  dialog.setCamera(*entry);
  while (dialog.exec() == QDialog::Accepted) {
    const camera::CameraStoreResult r = editCamera(id, dialog.typed());
    if (r.ok())
      return;
    QMessageBox::warning(this, "Edit Camera", r.error);
  }
}

void WallWindow::askAndRemoveCamera(const QString &id) {
  const std::optional<camera::CameraEntry> entry = m_cameras.list().find(id);
  if (!entry)
    return;
  // Anything but Yes, closing the box included, keeps the camera.
  if (QMessageBox::question(
          this, "Remove Camera",
          QString("Remove the camera \"%1\"? Cells that show it stay empty.").arg(entry->name)) !=
      QMessageBox::Yes)
    return;
  if (const camera::CameraStoreResult r = removeCamera(id); !r.ok())
    QMessageBox::warning(this, "Remove Camera", r.error);
}

// Returns an empty id when there is no camera or the user cancels. The id in each label tells
// cameras of the same name apart.
QString WallWindow::pickCamera(const QString &title) {
  QStringList names;
  for (const camera::CameraEntry &c : m_cameras.list().cameras())
    names << QString("%1 (%2)").arg(c.name, c.id);
  if (names.isEmpty()) {
    QMessageBox::information(this, title, "No camera has been added yet.");
    return {};
  }
  bool ok = false;
  const QString picked = QInputDialog::getItem(this, title, "Camera:", names, 0, false, &ok);
  if (!ok)
    return {};
  // The labels were made in the order of the camera list, so a label's position is also the
  // camera's position there.
  const qsizetype i = names.indexOf(picked);
  return i >= 0 ? m_cameras.list().cameras()[static_cast<size_t>(i)].id : QString();
}

void WallWindow::playBackFrom30sAgo(int cell) {
  const auto rc = m_view->cellChannel(cell);
  LiveSession *session = m_view->cellSession(cell);
  if (!rc || session == nullptr) {
    dvr_log("wall : cell %d shows no recorder to play back", cell + 1);
    return;
  }
  const int32_t now = session->recorderTime();
  // A time of 0 means none is known yet, and the limit also keeps the start above zero: 31 would
  // start at 1, while 30 is turned away.
  if (now <= 30) {
    dvr_log("wall : %s has told no time yet", rc->recorder.text().toUtf8().constData());
    return;
  }
  // Asked for after the time was read, as it may open a dialog: the 30 seconds count from the
  // request, not from the answer.
  const std::optional<QString> password = passwordFor(rc->recorder);
  if (!password)
    return;
  emit playBackRequested(rc->recorder, *password, rc->channel, now - 30);
}

// One entry per recorder, in the order of the cells: cells on A, A, B give A, B. Cells without a
// recorder or a live session are passed over. The pointers lead to the sessions' own events, not
// copies, so the list is for use at once and not for keeping.
std::vector<std::pair<RecorderKey, const MotionEvents *>> WallWindow::cellRecorders() {
  std::vector<std::pair<RecorderKey, const MotionEvents *>> out;
  for (int cell = 0; cell < m_view->cells().count(); ++cell) {
    const auto rc = m_view->cellChannel(cell);
    LiveSession *session = m_view->cellSession(cell);
    if (!rc || session == nullptr)
      continue;
    const bool known = std::any_of(out.begin(), out.end(),
                                   [&](const auto &seen) { return seen.first == rc->recorder; });
    if (!known)
      out.emplace_back(rc->recorder, &session->recorder().motionEvents());
  }
  return out;
}

// The source is the key text given to the events panel. The recorder is looked up again because
// its cells may have changed since the event was listed.
void WallWindow::playBackEvent(const QString &source, int channel, qint64 time) {
  for (const auto &[key, events] : cellRecorders()) {
    if (key.text() != source)
      continue;
    const std::optional<QString> password = passwordFor(key);
    if (password)
      emit playBackRequested(key, *password, channel, static_cast<int32_t>(time));
    // Leaves also when no password was given, so the log line below is written only when the
    // recorder was not found.
    return;
  }
  dvr_log("events : %s is no longer on the wall; nothing to play back",
          source.toUtf8().constData());
}

} // namespace dvr
