#pragma once

#include "playback/calenda_ctrl.h"
#include "playback/recording_parent.h"

#include <QPoint>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace dvr::test {

// Months of 2024 as the recorder's query names them.
inline constexpr int32_t kFeb2024 = 1706745600;
inline constexpr int32_t kMar2024 = 1709251200;
inline constexpr int32_t kApr2024 = 1711929600;
inline constexpr int32_t kMay2024 = 1714521600;
inline constexpr int32_t kJun2024 = 1717200000;

// A rectangle of the control's geometry (origin bottom-left) in widget coordinates, computed here
// on its own so that a wrong flip in the control shows.
inline QRectF widgetRect(calendar::RectF r, int controlHeight) {
  return {r.x, controlHeight - r.y - r.height, r.width, r.height};
}

inline QPoint centreOf(calendar::RectF r, int controlHeight) {
  const QPointF c = widgetRect(r, controlHeight).center();
  return {static_cast<int>(std::floor(c.x())), static_cast<int>(std::floor(c.y()))};
}

// A calendar on a fake clock (2024-03-14 01:00 UTC), 210 x 280, with a recording parent.
class CalendarFixture : public ::testing::Test {
protected:
  void SetUp() override {
    cal.resize(210, 280);
    cal.show();
  }

  // What the playback dialog does after a playback login.
  void connectSession() {
    cal.setEnabled(true);
    cal.setParent(&parent);
    cal.requestLogDate();
  }
  // The timer's tick once the clock second has changed.
  void nextSecondTick() {
    ++now;
    cal.requestTimerProc();
  }
  // Connected, the first query answered, the parent's record cleared.
  void connectAndAnswer(uint32_t mask) {
    connectSession();
    nextSecondTick();
    cal.onLogDate(mask);
    parent.take();
  }

  QPoint cellCentre(int element) const {
    return centreOf(cal.geometry().cellRect(element / 7, element % 7), cal.height());
  }
  QPoint dayCentre(int day) const { return cellCentre(cal.model().FindItemByDay(day)); }
  void click(QPoint p) { QTest::mouseClick(&cal, Qt::LeftButton, {}, p); }
  void key(Qt::Key k) { QTest::keyClick(&cal, k); }

  int64_t now = 1710378000;
  RecordingParent parent;
  CalendaCtrl cal{[this] { return now; }, nullptr};
};

} // namespace dvr::test
