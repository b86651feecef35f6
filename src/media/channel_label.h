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

// Draws the label into an image that shows the picture scaled by (scaleX, scaleY): exactly as the
// label burned into the picture at `fontSize` would look after that scaling, but drawn sharp at the
// image's own size. Same colours, same fallbacks as burnLabel.
void drawScaledLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
                     double scaleX, double scaleY);

// Puts back the pixels a label covered (see burnLabel).
void restoreLabelArea(QImage &image, const QImage &savedArea);

} // namespace dvr
