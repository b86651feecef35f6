#pragma once

#include <QImage>
#include <QString>

namespace dvr {

// Size of the "CH-%d" label: 14 while the picture is narrower than its tile, else 14 times the
// ratio of picture width to tile width (truncated). A tile without a width keeps size 14.
int labelFontSize(int pictureWidth, double tileWidth);

// The bold sans family the labels use: "Arial" when installed, else the metric-compatible
// "Liberation Sans". Needs a QGuiApplication (see headless_gui.h).
QString labelFontFamily();

// Burns the channel label into the top-left corner of the image, in place: yellow for the
// selected channel, white for the others. `savedArea` receives the pixels the label covers, so
// that a later change of colour can put them back first. Without a QGuiApplication fonts cannot
// be used and the image stays as it is; so it does for a fontSize of 0.
void burnLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
               QImage &savedArea);

// Draws the label into an image (Format_RGB32 or Format_RGB888) that shows the picture scaled by
// (scaleX, scaleY): as the label burned into the picture at `fontSize` would look after that
// scaling, but drawn sharp at the image's own size. Same colours, same fallbacks as burnLabel.
void drawScaledLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
                     double scaleX, double scaleY);

// The label of drawScaledLabel drawn once into a small transparent image, and laid over every
// picture of a channel after that: the text is laid out and rasterised only when the channel's
// label, its colour or the scaling changes, not for every picture.
class LabelSprite {
public:
  // Draws the sprite for these parameters, unless it has them already.
  void prepare(int channel, bool selected, int fontSize, const QString &family, double scaleX,
               double scaleY);
  // Lays the label over the image (Format_RGB32 or Format_RGB888), where drawScaledLabel puts it.
  void drawOnto(QImage &image) const;

private:
  QImage m_sprite; // premultiplied ARGB; null: no label
  QPoint m_at;     // its top-left corner on the picture
  int m_channel = -1;
  bool m_selected = false;
  int m_fontSize = 0;
  QString m_family;
  double m_scaleX = 0;
  double m_scaleY = 0;
};

// Puts back the pixels a label covered (see burnLabel).
void restoreLabelArea(QImage &image, const QImage &savedArea);

} // namespace dvr
