#include "media/channel_label.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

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

void burnLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
               QImage &savedArea) {
  savedArea = QImage();
  if (image.isNull() || fontSize <= 0 || !fontsAvailable()) {
    return;
  }
  // Channels are 0..15; the modulo only tells the compiler that the text fits its 10 bytes.
  char label[10];
  std::snprintf(label, sizeof label, "CH-%u", static_cast<unsigned>(channel + 1) % 100u);
  const QString text = QString::fromLatin1(label);
  QFont font(family);
  font.setBold(true);
  font.setPixelSize(fontSize);
  // The baseline sits fontSize + margin below the top edge: the label's top-left corner.
  const QPointF baseline(kLabelMargin, kLabelMargin + fontSize);
  const QRect covered = QFontMetrics(font)
                            .boundingRect(text)
                            .translated(baseline.toPoint())
                            .adjusted(-2, -2, 2, 2)
                            .intersected(image.rect());
  savedArea = image.copy(covered);
  savedArea.setOffset(covered.topLeft());

  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(selected ? QColor(255, 255, 0) : QColor(255, 255, 255));
  painter.drawText(baseline, text);
}

void restoreLabelArea(QImage &image, const QImage &savedArea) {
  if (image.isNull() || savedArea.isNull()) {
    return;
  }
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(savedArea.offset(), savedArea);
}

} // namespace dvr
