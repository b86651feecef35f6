#include "live/ptz_button.h"

#include "protocol/dvr_log.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace dvr {

PTZButton::PTZButton(QWidget *parent) : QPushButton(parent) {}

void PTZButton::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && isEnabled()) {
    dvr_log("PTZ cmd = %d", m_tag);
    if (m_dialog != nullptr)
      m_dialog->ptzControl(m_dialog->getSelectChannel(), m_tag, 1);
    m_holding = true;
  }
  QPushButton::mousePressEvent(event); // highlights the button while it is held
}

void PTZButton::mouseReleaseEvent(QMouseEvent *event) {
  // The stop goes out on every release of a press, also when the pointer left the button
  // meanwhile: a camera must never keep moving after the user let go.
  if (event->button() == Qt::LeftButton && m_holding) {
    m_holding = false;
    dvr_log("PTZ cmd = %d", 0);
    if (m_dialog != nullptr)
      m_dialog->ptzControl(m_dialog->getSelectChannel(), 0, 1);
  }
  QPushButton::mouseReleaseEvent(event);
}

void PTZButton::paintEvent(QPaintEvent *event) {
  QPushButton::paintEvent(event);
  if (!m_arrow)
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(width() / 2.0, height() / 2.0);
  // Qt turns clockwise for positive angles (its y axis points down).
  p.rotate(-m_rotation);
  const double s = std::min(width(), height()) * 0.28;
  QPainterPath arrow;
  arrow.moveTo(-s, 0);
  arrow.lineTo(s * 0.8, -s * 0.55);
  arrow.lineTo(s * 0.8, s * 0.55);
  arrow.closeSubpath();
  p.fillPath(arrow, isEnabled() ? palette().buttonText() : palette().mid());
}

} // namespace dvr
