#pragma once

#include "live/window_keys.h"

#include <QObject>

#include <functional>
#include <vector>

class QKeyEvent;

namespace Ui {
class SearchWindow;
}

namespace dvr {

class VideoDialog;

// The playback window's keys, in the order Help lists them.
const std::vector<KeyBinding> &playbackKeyBindings();

// The playback window's keyboard: Space, comma, period, R and F press the transport buttons
// (a key of a disabled button does nothing, as a click on it would), the arrows jump relative to
// the playback clock, and the layout, group and full-screen keys work as in the live window.
// Like the live window's handler it watches its dialog's window from the application, and a
// focused text field or list keeps the keys it edits with; a focused month calendar keeps the
// arrows and Page Up/Down, which move its picked day and its month.
class PlaybackKeys : public QObject {
  Q_OBJECT

public:
  // `jumpBy` plays from that many seconds after (before, when negative) the playback clock.
  PlaybackKeys(VideoDialog &dialog, const Ui::SearchWindow &controls,
               std::function<void(int seconds)> jumpBy);
  ~PlaybackKeys() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool keyPressed(const QKeyEvent &event);

  VideoDialog &m_dlg;
  const Ui::SearchWindow &m_controls;
  std::function<void(int)> m_jumpBy;
};

} // namespace dvr
