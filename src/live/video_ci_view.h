#pragma once

#include "media/tile_sink.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

namespace dvr {

class SplitController;

// One channel's video tile: shows the logo or the latest labelled picture, stretched to the tile.
// Pictures arrive from the render thread; the tile keeps the newest under its lock and asks the
// UI thread for one repaint, so a busy channel never blocks the UI thread or floods its queue.
// A click selects the channel; a double click toggles the single-tile layout.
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

  // TileSink, from any thread.
  void setImage(const QImage &image) override;
  void showLogo() override { setLogo(); }
  double tileWidth() const override { return m_width.load(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  void replaceImage(const QImage &image, bool isLogo);
  void requestRepaint();

  mutable std::mutex _lock; // guards _image, _logo, _isLogo and _isFirst
  QImage _image;
  QImage _logo;
  bool _isLogo = true;
  bool _isFirst = true; // the window has not drawn the tile yet: its first draw shows the logo
  int m_ch = 0;
  SplitController *m_parent = nullptr;
  std::atomic<bool> m_repaintPending{false};
  std::atomic<double> m_width{0};
  std::atomic<int> m_draws{0};
};

} // namespace dvr
