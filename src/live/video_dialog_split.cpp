// VideoDialog: the split layouts, channel groups and selection; the window's session is told of
// every layout change.

#include "live/video_dialog.h"

#include "live/video_box.h"
#include "live/video_ci_view.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"
#include "ui_Window.h"

namespace dvr {

bool VideoDialog::setSplitMode(int mode, int channel, int group) {
  if (!split::isLayout(mode))
    return true; // the buttons pass nothing else
  if (!m_tourPaging)
    setTour(0); // the user took the layout over
  logViewBox();
  const split::State before = m_split;
  const split::Change change = split::setSplitMode(m_split, mode, channel, group);
  if (!change.paged && mode == 10 && before.splitMode != 10)
    dvr_log("split Mode To 10");
  applyLayoutChange(change, mode);
  return true;
}

void VideoDialog::showGroup(int group) {
  if (!m_tourPaging)
    setTour(0);
  split::State next = m_split;
  const split::Change change = split::showGroup(next, group);
  if (!change.paged)
    return; // the 16-tile layout, or no such group
  logViewBox();
  m_split = next;
  applyLayoutChange(change, m_split.splitMode);
}

void VideoDialog::logViewBox() const {
  const QRect box = ui->m_viewBox->geometry();
  dvr_log("viewBox Bounds : x = %f, y = %f width = %f, height = %f\n", double(box.x()),
          double(box.y()), double(box.width()), double(box.height()));
}

void VideoDialog::applyLayoutChange(const split::Change &change, int mode) {
  if (change.hideAll)
    m_slotOf.fill(-1);
  for (int ch : change.hide)
    m_slotOf[static_cast<size_t>(ch)] = -1;
  if (change.paged) {
    dvr_log("[prev] %d ~ %d => [curr] %d ~ %d", change.oldGroup * mode,
            change.oldGroup * mode + mode, change.newGroup * mode, change.newGroup * mode + mode);
  }
  for (const auto &p : change.place)
    m_slotOf[static_cast<size_t>(p.channel)] = p.slot;
  dvr_log("setSplitMode : %d selch : %d", mode, m_selCh.load());
  layoutTiles();
  layoutChanged();
}

void VideoDialog::layoutTiles() {
  const QSize size = ui->m_viewBox->size();
  const auto w = static_cast<float>(size.width());
  const auto h = static_cast<float>(size.height());
  for (int ch = 0; ch < split::kTiles; ++ch) {
    VideoCIView *t = m_tiles[static_cast<size_t>(ch)];
    if (t == nullptr)
      continue;
    const int slot = m_slotOf[static_cast<size_t>(ch)];
    if (slot < 0 || m_reset) {
      t->hide();
      continue;
    }
    const split::Frame f =
        split::toTopLeft(split::slotFrame(m_split.splitMode, slot, w, h), size.height());
    t->setGeometry(f.x, f.y, f.width, f.height);
    t->show();
  }
  drawSelStroke();
}

void VideoDialog::setSelectChannel(int channel) {
  if (channel < 0 || channel >= split::kTiles)
    return;
  m_prevSelCh = m_selCh.load();
  m_selCh.store(channel);
  if (m_split.splitMode == 1)
    m_split.groupCount = channel;
  dvr_log("setSelectChannel : %d", channel);
  drawSelStroke();
}

void VideoDialog::drawSelStroke() {
  const int sel = m_selCh.load();
  VideoCIView *t = tile(sel);
  if (t == nullptr || !split::selectionOnScreen(m_split, sel) || m_slotOf[size_t(sel)] < 0) {
    ui->m_viewBox->setSelectionFrame(std::nullopt);
    return;
  }
  // The frame runs along the tile's edge, half over the gap around it; one point right and one
  // point up, as the layouts were drawn.
  ui->m_viewBox->setSelectionFrame(t->geometry().translated(1, -1));
}

} // namespace dvr
