/*
 * Builds a live window around one Main_Dialog and routes its signals: the entry and playback
 * buttons go to the shared MainMenu, connection changes rewrite the title, and full-screen changes
 * hide or bring back the menu bar, toolbar and events dock. The dock lists the session's motion
 * events and can ask the menu for playback at an event's time. On closing, the window's state goes
 * to the menu before the session is reset, so that it still describes the running view.
 */
#include "app/main_window.h"

#include "app/main_menu.h"
#include "app/toolbar_delegate.h"
#include "live/events_panel.h"
#include "live/main_dialog.h"
#include "live/window_title.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "ui_Window.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

namespace dvr {

MainWindow::MainWindow(MainMenu &menu, QWidget *parent)
    : QMainWindow(parent), m_menu(menu), m_dlg(new Main_Dialog(this)) {
  // An accepted close deletes the window, so it must be created with new, and a plain pointer to
  // it is stale afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  showConnectionInTitle();
  connect(m_dlg, &Main_Dialog::connectionStateChanged, this, &MainWindow::showConnectionInTitle);
  setCentralWidget(m_dlg);
  // Must come before addEventsPanel, which places the View menu relative to the entries already in
  // the menu bar.
  menu.install(*this);
  addEventsPanel();
  QToolBar *toolbar = addToolBar("Toolbar"); // owned by the window
  toolbar->setObjectName("toolbar");
  toolbar->setMovable(false);
  ToolbarDelegate::install(*toolbar, menu);
  connect(m_dlg, &Main_Dialog::entryAndSetupRequested, this,
          [this](bool remoteSetup) { m_menu.entryButtonPressed(*m_dlg, remoteSetup); });
  // The "Playback" button opens a playback window for the same recorder.
  connect(m_dlg->form().m_searchButton, &QPushButton::clicked, this,
          [this] { m_menu.searchFrom(*m_dlg); });
  // Full screen is for the video alone.
  connect(m_dlg, &Main_Dialog::videoFullScreenChanged, this, [this, toolbar](bool on) {
    menuBar()->setVisible(!on);
    toolbar->setVisible(!on);
  });
}

void MainWindow::addEventsPanel() {
  auto *dock = new QDockWidget("Events", this); // owned by the window
  dock->setObjectName("eventsDock");
  m_events = new EventsPanel(dock);
  dock->setWidget(m_events);
  addDockWidget(Qt::BottomDockWidgetArea, dock);
  dock->hide();
  // Passed as a function so that the recorder name is read at each call; at this point the window
  // has only just been built.
  m_events->setSources([this] {
    const QString name = m_dlg->recorderName();
    return std::vector<EventsPanel::Source>{
        {"window", name.isEmpty() ? QString("-") : name, &m_dlg->session().motionEvents()}};
  });
  connect(m_events, &EventsPanel::playBackRequested, this,
          [this](const QString &, int channel, qint64 time) {
            // The address and login are taken from the fields as they read at the time of the
            // request. A port text that is not a number becomes 0.
            const Ui::Window &f = m_dlg->form();
            m_menu.playBackChannel(
                f.m_textField_IPDNS->text().toStdString(), f.m_textField_Port->text().toInt(),
                f.m_textField_ID->text().toStdString(), f.m_textField_Pwd->text().toStdString(),
                channel, static_cast<int32_t>(time));
          });
  // View, before Help.
  auto *view = new QMenu("&View", menuBar()); // owned by the menu bar
  QAction *toggle = dock->toggleViewAction();
  toggle->setText("Events Panel");
  toggle->setShortcut(QKeySequence("Ctrl+Shift+E"));
  view->addAction(toggle);
  addAction(toggle); // also while the menu bar is hidden
  // Opened by the user, the panel adds to the window's height rather than squeezing the video
  // and the controls (the screen permitting).
  connect(toggle, &QAction::triggered, this, [this, dock](bool on) {
    // The triggered signal comes from a user's choice, not from show() or hide() in code, so the
    // dock's return after full screen does not grow the window again.
    if (!on || isFullScreen() || isMaximized())
      return;
    int grown = height() + dock->sizeHint().height();
    // The limit is the available screen height less the window frame. With 1040 available, a
    // 30-pixel frame, a height of 800 and a hint of 300, the wanted 1100 becomes 1010.
    if (const QScreen *s = screen())
      grown =
          std::min(grown, s->availableGeometry().height() - (frameGeometry().height() - height()));
    // A window already taller than the limit keeps its height instead of shrinking.
    resize(width(), std::max(grown, height()));
  });
  const QList<QAction *> tops = menuBar()->actions();
  menuBar()->insertMenu(tops.isEmpty() ? nullptr : tops.last(), view);
  // Full screen is for the video alone.
  connect(m_dlg, &Main_Dialog::videoFullScreenChanged, this, [this, dock](bool on) {
    if (on) {
      // Read before hide(), which would make it false, so that leaving full screen shows the dock
      // only if it was open.
      m_eventsShownBeforeFullScreen = dock->isVisible();
      dock->hide();
    } else if (m_eventsShownBeforeFullScreen) {
      dock->show();
    }
  });
}

void MainWindow::showConnectionInTitle() {
  setWindowTitle(windowTitleFor("DVR Live", m_dlg->recorderName(), m_dlg->connectionState()));
}

bool MainWindow::modalSiteEntry() {
  m_menu.siteEntry().setSiteEntryOpened(true);
  return true;
}

SavedWindow MainWindow::savedState() const {
  SavedWindow saved;
  saved.kind = "live";
  saved.geometry = saveGeometry();
  saved.live = m_dlg->viewState();
  return saved;
}

void MainWindow::restoreSaved(const SavedWindow &saved) {
  // Empty geometry is skipped without a log line; only data that Qt rejects is reported.
  if (!saved.geometry.isEmpty() && !restoreGeometry(saved.geometry))
    dvr_log("restore: window geometry not usable; the window keeps its own");
  m_dlg->applyViewState(saved.live);
  if (saved.live.videoFullScreen)
    m_dlg->setVideoFullScreen(true);
}

bool MainWindow::windowShouldClose() {
  dvr_log("window Should Close");
  m_menu.windowClosing(*this, savedState()); // before the reset ends the session
  m_dlg->hide();
  m_dlg->reset(); // blocks until the session has been torn down
  return true;
}

void MainWindow::closeEvent(QCloseEvent *event) {
  if (windowShouldClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

} // namespace dvr
