#pragma once

#include <QPushButton>

namespace dvr {

// Where a PTZ button sends its commands: the dialog that owns it.
class PtzTarget {
public:
  virtual ~PtzTarget() = default;
  virtual int getSelectChannel() const = 0;
  // Sends the PTZ request to the channel; 0 sent, negative not sent.
  virtual int ptzControl(int channel, int cmd, int preset) = 0;
};

// A press-and-hold camera button: pressing sends its command (its tag) to the selected channel,
// releasing sends stop (0), both with preset 1, each to the channel selected at that moment.
// Direction buttons draw an arrow that points left, turned by their rotation.
class PTZButton : public QPushButton {
  Q_OBJECT

public:
  explicit PTZButton(QWidget *parent = nullptr);

  // The owning dialog (QWidget::setParent already names the widget tree, hence the longer name).
  void setParentDialog(PtzTarget *dialog) { m_dialog = dialog; }
  PtzTarget *parentDialog() const { return m_dialog; }
  void setTag(int cmd) { m_tag = cmd; }
  int tag() const { return m_tag; }
  // Degrees, positive counter-clockwise; an arrow button without rotation points left.
  void setArrow(bool arrow) {
    m_arrow = arrow;
    update();
  }
  void setRotation(double degrees) {
    m_rotation = degrees;
    update();
  }
  double rotation() const { return m_rotation; }

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  PtzTarget *m_dialog = nullptr;
  int m_tag = 0;
  bool m_arrow = false;
  double m_rotation = 0;
  bool m_holding = false; // a press was sent and its stop is still due
};

} // namespace dvr
