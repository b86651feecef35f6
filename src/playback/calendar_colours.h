#pragma once

#include <QColor>

// The month calendar's colours. Every letter and day number is drawn in a colour chosen against
// the fill under it for a contrast ratio of at least 4.5:1 (the usual threshold for small text),
// in each state: dark digits on the light grey of days without recordings, white digits on the
// dark grey of recorded days, and the two blues of the picked day (light with dark digits when it
// holds no recording, strong with white digits when it does). The grey behind the grid is opaque,
// so that the contrast does not depend on the window's colours underneath.
namespace dvr::calendar_colours {

inline QColor content() { return QColor::fromRgbF(0.9f, 0.9f, 0.9f); }
inline QColor monthBand() { return QColor(Qt::white); }
// The weekday letters: Sunday in red, the others in grey.
inline QColor sundayLetter() { return QColor::fromRgbF(0.8f, 0.f, 0.f); }
inline QColor weekdayLetter() { return QColor::fromRgbF(0.4f, 0.4f, 0.4f); }

// How a day cell is drawn: its fill (none when invalid) and the colour of its number.
struct DayLook {
  QColor fill;
  QColor text;
};

// A day cell's look. A disabled calendar (no session) draws no fills.
inline DayLook dayLook(bool enabled, bool selected, bool recorded) {
  const QColor darkDigits = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
  if (!enabled)
    return {QColor(), darkDigits};
  if (selected && recorded)
    return {QColor::fromRgbF(0.2f, 0.2f, 0.8f), Qt::white};
  if (selected)
    return {QColor::fromRgbF(0.6f, 0.6f, 0.9f, 0.9f), QColor::fromRgbF(0.f, 0.f, 0.5f)};
  if (recorded)
    return {QColor::fromRgbF(0.35f, 0.35f, 0.35f), Qt::white};
  return {QColor(), darkDigits};
}

} // namespace dvr::calendar_colours
