#pragma once

#include "live/saved_window.h"

#include <QMainWindow>

class QAction;

namespace dvr {

class ExportClipDialog;
class SearchDialog;

// A playback window: one SearchDialog with its own playback session. Closing it ends the session
// first. The application shell adds its menu and toolbar.
class SearchWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit SearchWindow(QWidget *parent = nullptr);

  SearchDialog *dialog() const { return m_dlg; }
  // "Export Clip..." (Ctrl+E): the application shell puts it into the window's menu.
  QAction *exportClipAction() const { return m_exportClip; }
  // Opens the export dialog for the recorder of the entry fields, the selected channel and the
  // time the playback clock shows (or the picked day); it deletes itself when closed.
  ExportClipDialog *openExportClip();
  // The close request: announces the close (closing(), while the session still runs), hides the
  // dialog, resets it (its session ends) and allows the close.
  bool windowShouldClose();

  // The window as the next run brings it back (geometry, layout, group, selection, recorder
  // without its password, whether it was connected), and the way back.
  SavedWindow savedState() const;
  void restoreSaved(const SavedWindow &saved);

signals:
  // The window is about to close; savedState() still tells what it was.
  void closing();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void showConnectionInTitle();

  SearchDialog *m_dlg;   // owned by the window as its central widget
  QAction *m_exportClip; // owned by the window
};

} // namespace dvr
