/*
 * Draws a channel's label near the top-left corner of a picture in two ways. burnLabel() paints it
 * straight into the picture and first saves the pixels beneath, which restoreLabelArea() puts
 * back. LabelSprite instead renders it, scaled, into a transparent image in prepare() and blends
 * that into pictures in drawOnto(), so one rendering serves many pictures. Both ways share the
 * text, font, baseline and colour helpers, and both draw nothing when there is no QGuiApplication.
 */
#include "media/channel_label.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dvr {

namespace {

constexpr int kBaseLabelSize = 14;
constexpr int kLabelMargin = 4;

// Qt's fonts need a QGuiApplication. The cast gives null for a plain QCoreApplication as well as
// for no application at all.
bool fontsAvailable() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

int labelFontSize(int pictureWidth, double tileWidth) {
  if (tileWidth <= 0) {
    return kBaseLabelSize;
  }
  // Enlarges the font by as much as the tile will shrink the picture, so the label shows at about
  // 14 pixels: a 1920-wide picture in a 500-wide tile has r = 3.84 and gets 53. A picture narrower
  // than its tile keeps 14.
  const double r = static_cast<double>(pictureWidth) / tileWidth;
  return r < 1 ? kBaseLabelSize : static_cast<int>(r * kBaseLabelSize);
}

QString labelFontFamily() {
  // The order of the test matters: the font database is not asked before there is an application
  // for it.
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
  // Pixels, not points, so that the size does not depend on the screen's resolution.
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
  // Cleared first, so that each early return leaves a null image, which restoreLabelArea() takes
  // as nothing to put back.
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
  // Must come before the drawing. The offset carries the position along with the pixels, so
  // restoring needs no font measurements.
  savedArea = image.copy(covered);
  savedArea.setOffset(covered.topLeft());

  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(labelColour(selected));
  painter.drawText(baseline, text);
}

void LabelSprite::prepare(int channel, bool selected, int fontSize, const QString &family,
                          double scaleX, double scaleY) {
  // A null sprite never counts as up to date, so a call that failed, for want of an application or
  // memory, is tried again even with the same arguments.
  if (!m_sprite.isNull() && channel == m_channel && selected == m_selected &&
      fontSize == m_fontSize && family == m_family && scaleX == m_scaleX && scaleY == m_scaleY) {
    return;
  }
  m_channel = channel;
  m_selected = selected;
  m_fontSize = fontSize;
  m_family = family;
  m_scaleX = scaleX;
  m_scaleY = scaleY;
  // Dropped before the checks, so that after a failure drawOnto() draws nothing rather than the
  // previous label.
  m_sprite = QImage();
  if (fontSize <= 0 || scaleX <= 0 || scaleY <= 0 || !fontsAvailable()) {
    return;
  }
  const QString text = labelText(channel);
  const QFont font = labelFont(family, fontSize);
  const QPointF baseline = labelBaseline(fontSize);
  const QTransform scale = QTransform::fromScale(scaleX, scaleY);
  // Where the glyphs land on the scaled picture, with a pixel to spare for their soft edges.
  const QRectF glyphs = scale.mapRect(QFontMetricsF(font).boundingRect(text).translated(baseline));
  // Rounds outwards and adds a margin: glyphs from 3.4 to 20.2 give a left edge of 3 - 2 = 1 and a
  // width of 21 - 1 + 3 = 23, covering columns 1 to 23.
  const QPoint at(static_cast<int>(std::floor(glyphs.left())) - 2,
                  static_cast<int>(std::floor(glyphs.top())) - 2);
  const QSize size(static_cast<int>(std::ceil(glyphs.right())) - at.x() + 3,
                   static_cast<int>(std::ceil(glyphs.bottom())) - at.y() + 3);
  m_sprite = QImage(size, QImage::Format_ARGB32_Premultiplied);
  if (m_sprite.isNull()) {
    return;
  }
  // A new QImage holds uninitialised pixels, which would be blended into the picture.
  m_sprite.fill(Qt::transparent);
  m_at = at;
  QPainter painter(&m_sprite);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The painter applies the later call first: a point is scaled, then moved by whole sprite
  // pixels, matching how the glyph box was computed. Swapped, the shift would be scaled too.
  painter.translate(-at.x(), -at.y());
  painter.scale(scaleX, scaleY);
  painter.setFont(font);
  painter.setPen(labelColour(selected));
  painter.drawText(baseline, text);
}

void LabelSprite::drawOnto(QImage &image) const {
  if (m_sprite.isNull() || image.isNull() ||
      (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_RGB888)) {
    return;
  }
  // Clipping keeps both the sprite and the picture indices in range below; with no overlap the
  // loops do not run.
  const QRect area = QRect(m_at, m_sprite.size()).intersected(image.rect());
  const bool packed = image.format() == QImage::Format_RGB888;
  // Premultiplied "source over": out = sprite + picture * (255 - alpha) / 255.
  const auto over = [](unsigned sprite, unsigned picture, unsigned keep) {
    // Divides by 255 with rounding, using shifts only: picture 200 and keep 127 give t = 25528,
    // then (25528 + 99) >> 8 = 100, where 25400 / 255 is 99.6.
    const unsigned t = picture * keep + 128;
    return std::min(255u, sprite + ((t + (t >> 8)) >> 8));
  };
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto *src = reinterpret_cast<const QRgb *>(m_sprite.constScanLine(y - m_at.y()));
    uchar *dst = image.scanLine(y);
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb s = src[x - m_at.x()];
      const unsigned alpha = qAlpha(s);
      if (alpha == 0) {
        continue;
      }
      const unsigned keep = 255 - alpha;
      if (packed) {
        // RGB888 stores three bytes per pixel in the order red, green, blue; the 32-bit format is
        // handled as whole QRgb values, with qRgb() setting the alpha to opaque.
        uchar *p = dst + 3 * x;
        p[0] = static_cast<uchar>(over(qRed(s), p[0], keep));
        p[1] = static_cast<uchar>(over(qGreen(s), p[1], keep));
        p[2] = static_cast<uchar>(over(qBlue(s), p[2], keep));
      } else {
        auto *p = reinterpret_cast<QRgb *>(dst) + x;
        *p = qRgb(static_cast<int>(over(qRed(s), qRed(*p), keep)),
                  static_cast<int>(over(qGreen(s), qGreen(*p), keep)),
                  static_cast<int>(over(qBlue(s), qBlue(*p), keep)));
      }
    }
  }
}

void drawScaledLabel(QImage &image, int channel, bool selected, int fontSize, const QString &family,
                     double scaleX, double scaleY) {
  // The sprite lasts for this call only, so the text is rendered each time; a kept LabelSprite
  // avoids that.
  LabelSprite sprite;
  sprite.prepare(channel, selected, fontSize, family, scaleX, scaleY);
  sprite.drawOnto(image);
}

void restoreLabelArea(QImage &image, const QImage &savedArea) {
  if (image.isNull() || savedArea.isNull()) {
    return;
  }
  QPainter painter(&image);
  // Replaces the pixels outright. The default mode would blend by alpha, and a saved area with
  // transparency would let the label show through.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(savedArea.offset(), savedArea);
}

} // namespace dvr
