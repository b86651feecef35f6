#pragma once

#include <QFrame>

#include <optional>

namespace dvr {

// The box that holds the sixteen tiles (m_viewBox). It tells the dialog when its size changes so
// the tiles follow it, and draws the red selection frame above the tiles.
class VideoBox : public QFrame {
  Q_OBJECT

public:
  explicit VideoBox(QWidget *parent = nullptr);

  // The rectangle to stroke in red (box coordinates), or none.
  void setSelectionFrame(std::optional<QRect> frame);
  std::optional<QRect> selectionFrame() const { return m_frame; }

signals:
  void resized();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void childEvent(QChildEvent *event) override;

private:
  class Overlay;
  Overlay *m_overlay = nullptr;
  std::optional<QRect> m_frame;
};

} // namespace dvr
