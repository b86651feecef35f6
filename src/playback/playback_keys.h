#pragma once

#include "live/live_keys.h"

#include <QObject>

#include <vector>

class QKeyEvent;

namespace dvr {

class SearchDialog;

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
  explicit PlaybackKeys(SearchDialog &dialog);
  ~PlaybackKeys() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool keyPressed(const QKeyEvent &event);

  SearchDialog &m_dlg;
};

} // namespace dvr
