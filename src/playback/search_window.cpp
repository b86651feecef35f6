#include "playback/search_window.h"

#include "playback/search_dialog.h"
#include "protocol/dvr_log.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QToolBar>

namespace dvr {

SearchWindow::SearchWindow(QWidget *parent) : QMainWindow(parent), m_dlg(new SearchDialog(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("DVR Playback");
  setCentralWidget(m_dlg);
  resize(1000, 720);
  dvr_log("searh window awakeFromNib");
  // Full screen is for the video alone.
  connect(m_dlg, &Main_Dialog::videoFullScreenChanged, this, [this](bool on) {
    menuBar()->setVisible(!on);
    for (QToolBar *toolbar : findChildren<QToolBar *>())
      toolbar->setVisible(!on);
  });
}

SavedWindow SearchWindow::savedState() const {
  SavedWindow saved;
  saved.kind = "playback";
  saved.geometry = saveGeometry();
  saved.live = m_dlg->viewState();
  saved.live.tourSeconds = 0; // a playback window pages no groups by itself
  return saved;
}

void SearchWindow::restoreSaved(const SavedWindow &saved) {
  if (!saved.geometry.isEmpty() && !restoreGeometry(saved.geometry))
    dvr_log("restore: window geometry not usable; the window keeps its own");
  LiveViewState state = saved.live;
  state.tourSeconds = 0;
  m_dlg->applyViewState(state);
  if (state.videoFullScreen)
    m_dlg->setVideoFullScreen(true);
}

bool SearchWindow::windowShouldClose() {
  dvr_log("search window Should Close");
  emit closing(); // before the reset ends the session
  m_dlg->hide();
  m_dlg->reset(); // blocks until the session has been torn down
  return true;
}

void SearchWindow::closeEvent(QCloseEvent *event) {
  if (windowShouldClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

} // namespace dvr
