// The tile's menu: snapshots of the full-size picture and the statistics overlay.
#include "live/snapshot_file.h"
#include "live/video_ci_view.h"
#include "media/steady_now.h"
#include "media/stream_stats.h"
#include "protocol/dvr_log.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>

#include <algorithm>

namespace dvr {

void VideoCIView::makeMenuActions() {
  m_snapshotAction = new QAction(tr("Save Snapshot..."), this);
  connect(m_snapshotAction, &QAction::triggered, this, &VideoCIView::saveSnapshot);
  m_statisticsAction = new QAction(tr("Show Statistics"), this);
  m_statisticsAction->setCheckable(true);
  connect(m_statisticsAction, &QAction::toggled, this, &VideoCIView::setStatisticsShown);
  m_allStatisticsOnAction = new QAction(tr("Show Statistics on All Tiles"), this);
  connect(m_allStatisticsOnAction, &QAction::triggered, this,
          [this] { emit statisticsOnAllTiles(true); });
  m_allStatisticsOffAction = new QAction(tr("Hide Statistics on All Tiles"), this);
  connect(m_allStatisticsOffAction, &QAction::triggered, this,
          [this] { emit statisticsOnAllTiles(false); });
  m_resetZoomAction = new QAction(tr("Reset Zoom"), this);
  // A new tile shows the whole picture; zoomChanged() keeps this in step afterwards.
  m_resetZoomAction->setEnabled(false);
  connect(m_resetZoomAction, &QAction::triggered, this, &VideoCIView::resetZoom);
  m_statisticsTimer.setInterval(1000);
  connect(&m_statisticsTimer, &QTimer::timeout, this, &VideoCIView::updateStatistics);
}

void VideoCIView::contextMenuEvent(QContextMenuEvent *event) {
  // Emitted before the entries are read, so that a listener can still change the text or
  // visibility of its own entries for this opening.
  emit menuAboutToShow();
  m_snapshotAction->setEnabled(!m_full.empty());
  QMenu menu(this);
  menu.addAction(m_snapshotAction);
  menu.addAction(m_statisticsAction);
  // These two entries only emit statisticsOnAllTiles; a tile without a parent dialog leaves them
  // out.
  if (m_parent != nullptr) {
    menu.addAction(m_allStatisticsOnAction);
    menu.addAction(m_allStatisticsOffAction);
  }
  menu.addAction(m_resetZoomAction);
  const bool extras = std::any_of(m_extraActions.begin(), m_extraActions.end(),
                                  [](const QAction *action) { return action->isVisible(); });
  if (extras)
    menu.addSeparator();
  for (QAction *action : m_extraActions)
    menu.addAction(action); // a hidden one stays out of sight
  // Blocks in an event loop of its own until the menu closes. The menu then goes away, but the
  // actions stay, since adding them does not hand over ownership.
  menu.exec(event->globalPos());
}

void VideoCIView::saveSnapshot() {
  // The picture of the moment the entry was chosen, not of when the dialog closes.
  const QImage picture = fullPicture();
  // Can happen although the entry was enabled: setLogo() may clear m_full while the menu is open.
  if (picture.isNull()) {
    dvr_log("[ ch:%d ] no picture to save", m_ch);
    return;
  }
  QSettings settings;
  const QString proposed = QDir(rememberedSnapshotFolder(settings))
                               .filePath(snapshotFileName(m_ch, QDateTime::currentDateTime()));
  const QString chosen = m_askPath
                             ? m_askPath(proposed)
                             : QFileDialog::getSaveFileName(this, tr("Save Snapshot"), proposed,
                                                            tr("PNG images (*.png)"));
  if (chosen.isEmpty()) {
    return;
  }
  QString error;
  const QString written = writeSnapshot(picture, chosen, error);
  if (written.isEmpty()) {
    dvr_log("[ ch:%d ] snapshot not saved: %s", m_ch, error.toLocal8Bit().constData());
    // A caller that supplied its own question gets no message box, which would wait for a click;
    // the log line is all it leaves.
    if (!m_askPath) {
      QMessageBox::warning(this, tr("Save Snapshot"),
                           tr("The snapshot could not be saved: %1").arg(error));
    }
    return;
  }
  // Only after a successful write, so a folder that failed is not proposed next time.
  rememberSnapshotFolder(settings, QFileInfo(written).absolutePath());
  emit snapshotSaved(written);
}

// The menu entry and direct callers both end here. If the check mark differs, setting it emits
// toggled, which calls this again with the two in agreement, and that inner call does the work.
// Calling it with true while the overlay is already shown starts a new measuring period.
void VideoCIView::setStatisticsShown(bool on) {
  if (m_statisticsAction->isChecked() != on) {
    m_statisticsAction->setChecked(on); // comes back here through toggled
    return;
  }
  m_statisticsShown = on;
  if (on) {
    const StreamStats *stats = m_stats.load();
    m_statisticsBefore = stats != nullptr ? stats->snapshot(m_ch) : ChannelStatsSnapshot{};
    m_statisticsBeforeNs = steadyNowNs();
    // Replaces the figures left from an earlier showing until the first timer tick a second later.
    m_rates = ratesBetween(m_statisticsBefore, m_statisticsBefore, 0);
    m_statisticsTimer.start();
  } else {
    m_statisticsTimer.stop();
  }
  update();
}

void VideoCIView::updateStatistics() {
  const StreamStats *stats = m_stats.load();
  const ChannelStatsSnapshot now =
      stats != nullptr ? stats->snapshot(m_ch) : ChannelStatsSnapshot{};
  const int64_t nowNs = steadyNowNs();
  // Divides by the time really passed, not the nominal second, because the timer can fire late:
  // 1,500,000,000 ns counts as 1.5 s.
  m_rates = ratesBetween(m_statisticsBefore, now,
                         static_cast<double>(nowNs - m_statisticsBeforeNs) / 1e9);
  // The next period begins exactly where this one ended, so nothing counted between two ticks is
  // lost or counted twice.
  m_statisticsBefore = now;
  m_statisticsBeforeNs = nowNs;
  update();
  emit statisticsUpdated();
}

// Runs inside paintEvent, which may have left the painter in Source mode after copying the
// picture. There the translucent box would replace the pixels under it instead of dimming them,
// hence the mode set first.
void VideoCIView::paintStatistics(QPainter &painter) {
  // At the bottom left, away from the channel label at the top.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QFont font = painter.font();
  font.setPixelSize(std::clamp(height() / 14, 9, 14));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  QStringList lines;
  for (const std::string &line : ratesLines(m_rates)) {
    lines << QString::fromStdString(line);
  }
  int textWidth = 0;
  for (const QString &line : lines) {
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  }
  const int pad = 4;
  const int lineHeight = metrics.height();
  // Sits 4 pixels above the tile's bottom edge: with height 240 and four lines of 16, the top is
  // 240 - 4 - 64 - 8 = 164 and the box is 72 high, ending at 236.
  const QRect box(pad, height() - pad - lineHeight * static_cast<int>(lines.size()) - 2 * pad,
                  textWidth + 2 * pad, lineHeight * static_cast<int>(lines.size()) + 2 * pad);
  painter.fillRect(box, QColor(0, 0, 0, 170));
  painter.setPen(Qt::white);
  // drawText takes the baseline here, not the top of the line, so the first line starts one ascent
  // below the padding.
  int y = box.top() + pad + metrics.ascent();
  for (const QString &line : lines) {
    painter.drawText(box.left() + pad, y, line);
    y += lineHeight;
  }
}

} // namespace dvr
