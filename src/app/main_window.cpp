#include "app/main_window.h"

#include "app/main_menu.h"
#include "live/main_dialog.h"
#include "protocol/dvr_log.h"

#include <QCloseEvent>
#include <QMenuBar>

namespace dvr {

MainWindow::MainWindow(MainMenu &menu, QWidget *parent)
    : QMainWindow(parent), m_dlg(new Main_Dialog(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("DVR Live");
  setCentralWidget(m_dlg);
  menu.install(*this);
  // Full screen is for the video alone.
  connect(m_dlg, &Main_Dialog::videoFullScreenChanged, this,
          [this](bool on) { menuBar()->setVisible(!on); });
}

bool MainWindow::windowShouldClose() {
  dvr_log("window Should Close");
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
