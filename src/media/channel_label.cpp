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

namespace {

QString labelText(int channel) {
  // Channels are 0..15; the modulo only tells the compiler that the text fits its 10 bytes.
  char label[10];
  std::snprintf(label, sizeof label, "CH-%u", static_cast<unsigned>(channel + 1) % 100u);
  return QString::fromLatin1(label);
}

QFont labelFont(const QString &family, int fontSize) {
  QFont font(family);
  font.setBold(true);
  font.setPixelSize(fontSize);
  // Grey-scale edges only: coloured sub-pixel fringes would change the label's colour.
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  return font;
}

// The baseline sits fontSize + margin below the top edge: the label's top-left corner.
QPointF labelBaseline(int fontSize) { return {kLabelMargin, double(kLabelMargin + fontSize)}; }

QColor labelColour(bool selected) { return selected ? QColor(255, 255, 0) : QColor(255, 255, 255); }

} // namespace

void burnLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
               QImage &savedArea) {
  savedArea = QImage();
  if (image.isNull() || fontSize <= 0 || !fontsAvailable()) {
    return;
  }
  const QString text = labelText(channel);
  const QFont font = labelFont(family, fontSize);
  const QPointF baseline = labelBaseline(fontSize);
  const QRect covered = QFontMetrics(font)
                            .boundingRect(text)
                            .translated(baseline.toPoint())
                            .adjusted(-2, -2, 2, 2)
                            .intersected(image.rect());
  savedArea = image.copy(covered);
  savedArea.setOffset(covered.topLeft());

  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(labelColour(selected));
  painter.drawText(baseline, text);
}

void drawScaledLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
                     double scaleX, double scaleY) {
  if (image.isNull() || fontSize <= 0 || scaleX <= 0 || scaleY <= 0 || !fontsAvailable()) {
    return;
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(scaleX, scaleY);
  painter.setFont(labelFont(family, fontSize));
  painter.setPen(labelColour(selected));
  painter.drawText(labelBaseline(fontSize), labelText(channel));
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
