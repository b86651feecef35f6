// VideoDialog: the state a live window keeps across runs.

#include "live/video_dialog.h"

#include "live/recorder_clock.h"
#include "protocol/recorder_session.h"
#include "ui_Window.h"

namespace dvr {

LiveViewState VideoDialog::viewState() const {
  LiveViewState s;
  s.layout = m_split.splitMode;
  s.group = m_split.groupCount;
  s.prevLayout = m_split.prevSplitMode;
  s.prevGroup = m_split.prevGroupCount;
  s.selected = m_selCh.load();
  // The fields hold the recorder of a running session (they are locked then) or the one typed.
  s.address = ui->m_textField_IPDNS->text();
  s.port = leadingInteger(ui->m_textField_Port->text().toStdString());
  s.id = ui->m_textField_ID->text();
  s.connected = m_live->session().status().active();
  s.videoFullScreen = m_videoFullScreen;
  s.tourSeconds = m_tour.running() ? tourSeconds() : 0;
  return s;
}

void VideoDialog::applyViewState(const LiveViewState &state) {
  if (!split::isLayout(state.layout))
    return;
  setEntryFields(state.address.toStdString(), state.port, state.id.toStdString(), std::nullopt);
  // Selected first: in the single-tile layout a selection would also move the channel shown,
  // which paging may have left elsewhere.
  setSelectChannel(state.selected);
  if (state.layout == 1) {
    // The single-tile layout keeps the layout and group a double click returns to.
    if (split::isLayout(state.prevLayout) && state.prevLayout != 1)
      setSplitMode(state.prevLayout, 0, 0);
    setSplitMode(1, state.group, 0);
    setPrevGroupCount(state.prevGroup);
  } else {
    setSplitMode(state.layout, 0, 0);
    if (state.group != 0)
      showGroup(state.group);
  }
  if (state.tourSeconds > 0)
    setTour(state.tourSeconds);
}

} // namespace dvr
