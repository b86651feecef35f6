#include "app/main_window.h"

#include "app/main_menu.h"
#include "app/toolbar_delegate.h"
#include "live/main_dialog.h"
#include "live/window_title.h"
#include "protocol/dvr_log.h"
#include "ui_Window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

namespace dvr {

MainWindow::MainWindow(MainMenu &menu, QWidget *parent)
    : QMainWindow(parent), m_menu(menu), m_dlg(new Main_Dialog(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  showConnectionInTitle();
  connect(m_dlg, &Main_Dialog::connectionStateChanged, this, &MainWindow::showConnectionInTitle);
  setCentralWidget(m_dlg);
  menu.install(*this);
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
