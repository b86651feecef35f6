#pragma once

#include "media/tile_sink.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dvr {

class SplitController;
class StreamStats;

// One channel's video tile: shows the logo or the latest labelled picture, filling the tile.
// Pictures arrive from the channel's decoder thread already at the tile's size in device pixels and
// in the backing store's pixel format (pictureRequest), so painting one is a plain copy. The tile
// keeps the newest under its lock and asks the UI thread for one repaint, so a busy channel never
// blocks the UI thread or floods its queue. A click selects the channel; a double click toggles
// the single-tile layout.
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
  // Back to the logo, from any thread.
  void setLogo();
  // Paint passes so far; tests use it to see that a hand-over reached the screen.
  int drawCount() const { return m_draws.load(); }
  // Where the tile counts the pictures it paints and those replaced before it could (the
  // session's figures); none by default.
  void setStats(StreamStats *stats) { m_stats.store(stats); }

  // TileSink, from any thread.
  void setImage(const QImage &image) override;
  void setPicture(const QImage &image, int64_t arrivalNs) override;
  void showLogo() override { setLogo(); }
  double tileWidth() const override { return m_width.load(); }
  PictureRequest pictureRequest() const override;
  int64_t unpaintedSinceNs() const override { return m_unpaintedSince.load(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  static constexpr int64_t kNotMeasured = -1;

  void replaceImage(const QImage &image, bool isLogo, int64_t arrivalNs);
  void requestRepaint();
  // A picture handed over but not painted yet is gone: count it. Under _lock.
  void forgetUnpainted();

  mutable std::mutex _lock; // guards _image, _logo, _isLogo, _isFirst and the two below
  QImage _image;
  QImage _logo;
  bool _isLogo = true;
  bool _isFirst = true;     // the window has not drawn the tile yet: its first draw shows the logo
  bool m_unpainted = false; // _image is a measured picture that no paint has shown yet
  int64_t m_arrivalNs = kNotMeasured; // steady-clock arrival of _image's frame
  int m_ch = 0;
  SplitController *m_parent = nullptr;
  std::atomic<bool> m_repaintPending{false};
  std::atomic<double> m_width{0};
  std::atomic<uint64_t> m_paintSize{0}; // device pixels: width << 32 | height
  std::atomic<double> m_pixelRatio{1};
  std::atomic<int64_t> m_unpaintedSince{0}; // see unpaintedSinceNs; written under _lock
  QImage m_paintedLogo; // UI thread: the logo scaled to the tile, made once per size
  std::atomic<int> m_draws{0};
  std::atomic<StreamStats *> m_stats{nullptr};
};

} // namespace dvr
