#pragma once

#include <QMainWindow>

namespace dvr {

class SearchDialog;

// A playback window: one SearchDialog with its own playback session. Closing it ends the session
// first. The application shell adds its menu and toolbar.
class SearchWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit SearchWindow(QWidget *parent = nullptr);

  SearchDialog *dialog() const { return m_dlg; }
  // The close request: hides the dialog, resets it (its session ends) and allows the close.
  bool windowShouldClose();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  SearchDialog *m_dlg; // owned by the window as its central widget
};

} // namespace dvr
