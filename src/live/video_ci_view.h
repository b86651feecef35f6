#pragma once

#include "live/paint_meter.h"
#include "live/tile_zoom.h"
#include "media/channel_rates.h"
#include "media/latest_frame.h"
#include "media/tile_sink.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class QAction;

namespace dvr {

class SplitController;
class StreamStats;

// One channel's video tile: shows the logo or the latest labelled picture, filling the tile.
// Pictures arrive from the channel's decoder thread already at the tile's size in device pixels and
// in the backing store's pixel format (pictureRequest), so painting one is a plain copy. The tile
// keeps the newest under its lock and asks the UI thread for one repaint, so a busy channel never
// blocks the UI thread or floods its queue. A click selects the channel; a double click toggles
// the single-tile layout. The right button opens the tile's menu: a snapshot of the channel's
// full-size picture, the statistics overlay, and back from the digital zoom: the wheel zooms
// around the pointer (the tile asks the picture path for that part of the picture, so it stays
// sharp), dragging pans; the label and the selection frame stay where they are.
class VideoCIView : public QWidget, public TileSink {
  Q_OBJECT

public:
  explicit VideoCIView(QWidget *parent = nullptr);

  // Set-up after the window has loaded: the tile's channel and the dialog's shared logo (a null
  // image when there is none).
  void init(int channel, const QImage &logo);
  void setParentDialog(SplitController *dialog) { m_parent = dialog; }
  SplitController *parentDialog() const { return m_parent; }
  int getChannel() const { return m_ch; }

  // The image drawn now (the logo or the last picture).
  QImage image() const;
  bool showingLogo() const;
  // Back to the logo, from any thread. The picture it replaces is kept for setOfflineLine.
  void setLogo();
  // While the connection waits to come back (UI thread): the tile shows its last picture dimmed,
  // with `line` across it ("Disconnected - reconnecting in 4 s"), in place of the logo; an empty
  // line is back to the logo. The next picture ends it.
  void setOfflineLine(const QString &line);
  QString offlineLine() const;
  // Paint passes so far; tests use it to see that a hand-over reached the screen.
  int drawCount() const { return m_draws.load(); }
  // Where the tile counts the pictures it paints and those replaced before it could (the
  // session's figures); none by default.
  void setStats(StreamStats *stats) { m_stats.store(stats); }
  // How the tile's channel is decoded under load (a wall's cells); Normal by default.
  void setDecodePriority(DecodePriority priority) { m_decodePriority.store(priority); }
  DecodePriority decodePriority() const override { return m_decodePriority.load(); }
  // The new pictures this tile painted (UI thread).
  PaintMeter &paintMeter() { return m_paintMeter; }

  // The channel's newest picture at the recorder's size (RGB888); null while it shows no video.
  QImage fullPicture() const { return m_full.toImage(); }

  // The tile's menu (right click) and its entries, which tests trigger directly.
  QAction *snapshotAction() const { return m_snapshotAction; }
  QAction *statisticsAction() const { return m_statisticsAction; }
  QAction *resetZoomAction() const { return m_resetZoomAction; }
  // An entry of the holder's own at the end of the tile's menu (owned by the holder).
  void addMenuAction(QAction *action) { m_extraActions.push_back(action); }
  bool isZoomed() const { return m_zoom.zoomed(); }
  // Statistics on or off for every tile of the window (in the menu of tiles in a window).
  QAction *allStatisticsAction(bool on) const {
    return on ? m_allStatisticsOnAction : m_allStatisticsOffAction;
  }
  // "Save Snapshot...": asks where (the file dialog, in the folder used last time) and saves the
  // full-size picture taken when the entry was chosen. Tests put their own question in place of
  // the file dialog: it gets the proposed path and returns the chosen one (empty: cancelled).
  using PathQuestion = std::function<QString(const QString &proposedPath)>;
  void setSnapshotPathQuestion(PathQuestion question) { m_askPath = std::move(question); }
  void saveSnapshot();

  // Whether the motion mark is drawn (the recorder reports motion on the channel).
  bool motionShown() const { return m_motion.load(); }
  // Where the mark goes in a tile of `size` (top right, in the label's row); empty when the tile
  // is too small to hold it.
  static QRect motionMarkRect(const QSize &size);

  // The statistics overlay: the channel's figures per second, refreshed every second.
  void setStatisticsShown(bool on);
  bool statisticsShown() const { return m_statisticsShown; }
  // The figures the overlay shows now.
  const ChannelRates &statisticsFigures() const { return m_rates; }

  // The digital zoom (UI thread).
  const TileZoom &zoom() const { return m_zoom; }
  void resetZoom();

  // TileSink, from any thread.
  void setImage(const QImage &image) override;
  void setPicture(const QImage &image, int64_t arrivalNs) override;
  void showLogo() override { setLogo(); }
  void setMotion(bool on) override;
  void keepFullPicture(const AVFrame &frame) override { m_full.keep(frame); }
  void nextPictureCrop(const QRectF &crop) override;
  double tileWidth() const override { return m_width.load(); }
  PictureRequest pictureRequest() const override;
  int64_t unpaintedSinceNs() const override { return m_unpaintedSince.load(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

signals:
  // A snapshot was written to `path`.
  void snapshotSaved(const QString &path);
  // The tile's menu is about to open: entries added by the window can be brought up to date.
  void menuAboutToShow();
  // The overlay's figures were taken again (once a second while it is shown).
  void statisticsUpdated();
  // The menu asks for the overlay on every tile of the window, or on none.
  void statisticsOnAllTiles(bool on);

private:
  static constexpr int64_t kNotMeasured = -1;

  void makeMenuActions();
  // The zoom changed: the next pictures show its part, the present one is placed there meanwhile.
  void zoomChanged();
  // Where in the tile the image made for `imageCrop` goes, for the crop shown now.
  QRectF placeImage(const QRectF &imageCrop) const;
  void updateStatistics();
  void paintStatistics(QPainter &painter);
  void paintMotionMark(QPainter &painter);
  void replaceImage(const QImage &image, bool isLogo, int64_t arrivalNs);
  // The last picture dimmed with the offline line. Under _lock.
  void paintOffline(QPainter &painter);
  void requestRepaint();
  // A picture handed over but not painted yet is gone: count it. Under _lock.
  void forgetUnpainted();

  mutable std::mutex _lock; // guards _image, _logo, _isLogo, _isFirst and the four below
  QImage _image;
  QImage _logo;
  bool _isLogo = true;
  bool _isFirst = true;     // the window has not drawn the tile yet: its first draw shows the logo
  bool m_unpainted = false; // _image is a measured picture that no paint has shown yet
  int64_t m_arrivalNs = kNotMeasured; // steady-clock arrival of _image's frame
  QImage m_heldPicture;               // the last picture before the logo came back
  QString m_offlineLine;              // shown over m_heldPicture while not empty
  int m_ch = 0;
  SplitController *m_parent = nullptr;
  std::atomic<bool> m_repaintPending{false};
  std::atomic<bool> m_motion{false}; // any thread writes, the paint reads
  std::atomic<double> m_width{0};
  std::atomic<uint64_t> m_paintSize{0}; // device pixels: width << 32 | height
  std::atomic<double> m_pixelRatio{1};
  std::atomic<int64_t> m_unpaintedSince{0}; // see unpaintedSinceNs; written under _lock
  QImage m_paintedLogo; // UI thread: the logo scaled to the tile, made once per size
  std::atomic<int> m_draws{0};
  std::atomic<StreamStats *> m_stats{nullptr};
  PaintMeter m_paintMeter; // UI thread
  std::atomic<DecodePriority> m_decodePriority{DecodePriority::Normal};
  LatestFrame m_full;               // any thread
  QRectF m_imageCrop{0, 0, 1, 1};   // the part of the picture _image shows; under _lock
  QRectF m_pendingCrop{0, 0, 1, 1}; // the same for the next image handed over; under _lock
  // The part the tile asks for: written on the UI thread under m_cropLock, read there freely and
  // elsewhere under the lock (a lock of its own, so the picture path never waits for a paint).
  mutable std::mutex m_cropLock;
  QRectF m_crop{0, 0, 1, 1};

  // UI thread only.
  QAction *m_snapshotAction = nullptr; // owned by the tile, as Qt children are
  QAction *m_statisticsAction = nullptr;
  QAction *m_resetZoomAction = nullptr;
  QAction *m_allStatisticsOnAction = nullptr;
  QAction *m_allStatisticsOffAction = nullptr;
  std::vector<QAction *> m_extraActions;
  TileZoom m_zoom;
  std::optional<QPointF> m_dragFrom; // the left button is down here (for panning)
  bool m_panning = false;
  PathQuestion m_askPath;
  bool m_statisticsShown = false;
  QTimer m_statisticsTimer;
  ChannelStatsSnapshot m_statisticsBefore;
  int64_t m_statisticsBeforeNs = 0;
  ChannelRates m_rates;
};

} // namespace dvr
