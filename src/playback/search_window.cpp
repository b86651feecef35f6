/*
 * Wraps one playback dialog in a main window and adds what belongs to the window: its title, clip
 * export, saved state and an orderly close. The dialog holds the connection and the played time;
 * the code here reads them on demand and reacts to the dialog's signals. Closing runs through
 * windowShouldClose(), which ends the session before Qt deletes the window.
 */
#include "playback/search_window.h"

#include "live/recorder_clock.h"
#include "live/window_title.h"
#include "playback/calenda_ctrl.h"
#include "playback/export_clip_dialog.h"
#include "playback/search_dialog.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "ui_Window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>

namespace dvr {

SearchWindow::SearchWindow(QWidget *parent)
    : QMainWindow(parent), m_dlg(new SearchDialog(this)),
      m_exportClip(new QAction("Export Clip...", this)) {
  m_exportClip->setObjectName("exportClip");
  m_exportClip->setShortcut(QKeySequence("Ctrl+E"));
  connect(m_exportClip, &QAction::triggered, this, &SearchWindow::openExportClip);
  // An accepted close also deletes the window, so it must be created with new, and pointers to it
  // dangle afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setCentralWidget(m_dlg);
  // "ID@ADDRESS:PORT - STATE - DVR Playback", as the live window names its recorder.
  showConnectionInTitle();
  connect(m_dlg, &VideoDialog::connectionStateChanged, this, &SearchWindow::showConnectionInTitle);
  resize(1000, 720);
  dvr_log("searh window awakeFromNib");
  // Full screen is for the video alone.
  connect(m_dlg, &VideoDialog::videoFullScreenChanged, this, [this](bool on) {
    menuBar()->setVisible(!on);
    // Toolbars are looked up at each switch, so ones added after construction are hidden and shown
    // too.
    for (QToolBar *toolbar : findChildren<QToolBar *>())
      toolbar->setVisible(!on);
  });
}

void SearchWindow::showConnectionInTitle() {
  setWindowTitle(windowTitleFor("DVR Playback", m_dlg->recorderName(), m_dlg->connectionState()));
}

ExportClipDialog *SearchWindow::openExportClip() {
  const Ui::Window &f = m_dlg->form();
  ClipRequest defaults;
  defaults.address = f.m_textField_IPDNS->text().toStdString();
  defaults.port = leadingInteger(f.m_textField_Port->text().toStdString());
  defaults.id = f.m_textField_ID->text().toStdString();
  defaults.password = f.m_textField_Pwd->text().toStdString();
  defaults.channel = m_dlg->selectedChannel();
  // The moment on screen is the likeliest start; else the picked day; else an hour ago.
  int64_t from = m_dlg->shownTime();
  // Zero means no time at each step. With no time shown and a picked day of 86400, the clip
  // defaults to 86400 through 86460, one minute.
  if (from == 0)
    from = m_dlg->calendar()->getSelectedDate();
  if (from == 0)
    from = QDateTime::currentSecsSinceEpoch() - 3600;
  defaults.from = from;
  defaults.to = from + 60;
  auto *dialog = new ExportClipDialog(defaults, this); // deletes itself when closed
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The channel count is taken from the session only while it is connected.
  if (m_dlg->session().status().connected())
    dialog->setChannelCount(m_dlg->session().channelCount());
  dialog->show();
  return dialog;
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
  // Empty geometry is skipped silently; geometry Qt rejects is logged, and the view state is still
  // restored.
  if (!saved.geometry.isEmpty() && !restoreGeometry(saved.geometry))
    dvr_log("restore: window geometry not usable; the window keeps its own");
  LiveViewState state = saved.live;
  // Cleared here as well, so a saved state that carries a tour cannot start one.
  state.tourSeconds = 0;
  m_dlg->applyViewState(state);
  if (state.videoFullScreen)
    m_dlg->setVideoFullScreen(true);
}

bool SearchWindow::windowShouldClose() {
  dvr_log("search window Should Close");
  // Directly connected slots run to completion inside this emit, so they can still call
  // savedState() on a live session.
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
