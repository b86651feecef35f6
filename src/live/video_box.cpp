#include "live/video_box.h"

#include <QChildEvent>
#include <QPainter>
#include <QResizeEvent>

namespace dvr {

// A transparent layer over the tiles: the tiles paint opaque pictures, so a frame drawn by the
// box itself would be hidden under them.
class VideoBox::Overlay : public QWidget {
public:
  explicit Overlay(VideoBox *box) : QWidget(box), m_box(box) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const auto frame = m_box->selectionFrame();
    if (!frame)
      return;
    QPainter p(this);
    p.setPen(QPen(Qt::red, 4.0));
    p.drawRect(*frame);
  }

private:
  VideoBox *m_box;
};

VideoBox::VideoBox(QWidget *parent) : QFrame(parent) {
  m_overlay = new Overlay(this); // owned by the box, as Qt child widgets are
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(24, 24, 28));
  setPalette(pal);
}

void VideoBox::setSelectionFrame(std::optional<QRect> frame) {
  m_frame = frame;
  m_overlay->raise();
  m_overlay->update();
}

void VideoBox::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  m_overlay->setGeometry(rect());
  emit resized();
}

void VideoBox::childEvent(QChildEvent *event) {
  QFrame::childEvent(event);
  // Tiles added after the overlay must stay below it.
  if (event->added() && m_overlay != nullptr)
    m_overlay->raise();
}

} // namespace dvr
