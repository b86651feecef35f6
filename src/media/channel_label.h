#pragma once

#include "media/rgb_picture.h"

#include <QImage>
#include <QString>

namespace dvr {

// Size of the "CH-%d" label: 14 while the picture is narrower than its tile, else 14 times the
// ratio of picture width to tile width (truncated). A tile without a width keeps size 14.
int labelFontSize(int pictureWidth, double tileWidth);

// The bold sans family the labels use: "Arial" when installed, else the metric-compatible
// "Liberation Sans". Needs a QGuiApplication (see headless_gui.h).
QString labelFontFamily();

// Copies the picture into a new (or recycled) RGB image and burns the channel label into its
// top-left corner: yellow for the selected channel, white for the others. When no QGuiApplication
// exists, fonts cannot be used: the picture comes back unlabelled. A fontSize of 0 asks for the
// bare picture.
QImage labelledImage(const RgbPicture &picture, int channel, bool selected, int fontSize,
                     const QString &family, QImage recycled = QImage());

} // namespace dvr
