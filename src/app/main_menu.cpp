#include "app/main_menu.h"

#include "app/main_window.h"
#include "protocol/dvr_log.h"

#include <QApplication>
#include <QMenuBar>

namespace dvr {

void MainMenu::install(QMainWindow &window) {
  QMenu *file = window.menuBar()->addMenu("&File");
  QAction *newAction = file->addAction("New Window");
  newAction->setShortcut(QKeySequence::New);
  connect(newAction, &QAction::triggered, this, [this] { newWindow(); });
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

} // namespace dvr
