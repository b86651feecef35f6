#include "media/channel_label.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstring>

namespace dvr {

namespace {

constexpr int kBaseLabelSize = 14;
constexpr int kLabelMargin = 4;

bool fontsAvailable() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

int labelFontSize(int pictureWidth, double tileWidth) {
  if (tileWidth <= 0) {
    return kBaseLabelSize;
  }
  const double r = static_cast<double>(pictureWidth) / tileWidth;
  return r < 1 ? kBaseLabelSize : static_cast<int>(r * kBaseLabelSize);
}

QString labelFontFamily() {
  if (fontsAvailable() && QFontDatabase::families().contains(QStringLiteral("Arial"))) {
    return QStringLiteral("Arial");
  }
  return QStringLiteral("Liberation Sans");
}

QImage labelledImage(const RgbPicture &picture, int channel, bool selected, int fontSize,
                     const QString &family, QImage recycled) {
  const int w = picture.width;
  const int h = picture.height;
  QImage image = std::move(recycled);
  if (image.width() != w || image.height() != h || image.format() != QImage::Format_RGB888 ||
      !image.isDetached()) {
    image = QImage(w, h, QImage::Format_RGB888);
  }
  if (image.isNull()) {
    return image;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y) {
    std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<size_t>(y) * picture.stride,
                rowBytes);
  }
  if (fontSize <= 0 || !fontsAvailable()) {
    return image;
  }

  // Channels are 0..15; the modulo only tells the compiler that the text fits its 10 bytes.
  char label[10];
  std::snprintf(label, sizeof label, "CH-%u", static_cast<unsigned>(channel + 1) % 100u);
  QFont font(family);
  font.setBold(true);
  font.setPixelSize(fontSize);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(selected ? QColor(255, 255, 0) : QColor(255, 255, 255));
  // The baseline sits fontSize + margin below the top edge: the label's top-left corner.
  painter.drawText(QPointF(kLabelMargin, kLabelMargin + fontSize), QString::fromLatin1(label));
  painter.end();
  return image;
}

} // namespace dvr
