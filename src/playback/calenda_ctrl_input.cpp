// Mouse and keyboard of the month calendar.
#include "playback/calenda_ctrl.h"

#include "playback/calendar_paint.h"
#include "playback/calendar_parent.h"
#include "playback/month_year_picker.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace dvr {

using calendar::CalendarGeometry;

void CalendaCtrl::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mousePressEvent(event);
    return;
  }
  const CalendarGeometry g = geometry();
  // The model's origin is the bottom-left corner.
  const calendar::PointF p{static_cast<float>(event->position().x()),
                           static_cast<float>(height() - event->position().y())};
  if (CalendarGeometry::isInRect(g.getContentRect(), p)) {
    if (CalendarGeometry::isInRect(g.getItemRect(), p)) {
      const calendar::GridIndex index = g.FindIndexByPoint(p);
      if (index.valid())
        onClickItem(index.row * calendar::_cols + index.col);
    } else if (CalendarGeometry::isInRect(g.getBackButtonRect(), p)) {
      m_backButtonDown = true;
    } else if (CalendarGeometry::isInRect(g.getForwardButtonRect(), p)) {
      m_forwardButtonDown = true;
    } else if (CalendarGeometry::isInRect(g.getMonthRect(), p)) {
      m_titleDown = true;
    }
  }
  update();
}

// Paging happens on release, wherever the pointer is then.
void CalendaCtrl::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mouseReleaseEvent(event);
    return;
  }
  if (m_backButtonDown) {
    onClickBack();
    m_backButtonDown = false;
  } else if (m_forwardButtonDown) {
    onClickForward();
    m_forwardButtonDown = false;
  } else if (m_titleDown) {
    m_titleDown = false;
    onClickTitle();
  }
  update();
}

bool CalendaCtrl::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    // Only the title has a tip: it says the title can be clicked.
    const auto *help = static_cast<QHelpEvent *>(event);
    const CalendarGeometry g = geometry();
    const calendar::PointF p{static_cast<float>(help->pos().x()),
                             static_cast<float>(height() - help->pos().y())};
    if (m_enabled && CalendarGeometry::isInRect(g.getMonthRect(), p) &&
        !CalendarGeometry::isInRect(g.getBackButtonRect(), p) &&
        !CalendarGeometry::isInRect(g.getForwardButtonRect(), p)) {
      QToolTip::showText(help->globalPos(), QStringLiteral("Pick a month and year"), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QFrame::event(event);
}

void CalendaCtrl::onClickTitle() {
  if (!m_enabled)
    return;
  if (m_monthPicker == nullptr) {
    m_monthPicker = new MonthYearPicker(this); // owned by the widget tree
    connect(m_monthPicker, &MonthYearPicker::monthPicked, this, &CalendaCtrl::jumpToMonth);
  }
  const QRectF band = paint::toWidget(geometry().getMonthRect(), height());
  m_monthPicker->popup(mapToGlobal(band.bottomLeft().toPoint()), getSelectedYear(),
                       getSelectedMonth());
}

void CalendaCtrl::jumpToMonth(int year, int month) {
  m_latest.reset(); // the user takes the calendar over
  if (!m_enabled || (year == getSelectedYear() && month == getSelectedMonth()))
    return;
  if (setMonth(year, month))
    m_model.reselectLastClickedDay(); // the pending reply sets the go-to state, as after paging
}

// Day clicks count whether or not a session exists; the parent decides what a pick does then.
void CalendaCtrl::onClickItem(int index) {
  m_latest.reset(); // the user takes the calendar over
  const calendar::ItemClick click = m_model.onClickItem(index);
  if (m_parent != nullptr) {
    if (click.dayPicked)
      m_parent->resetSearchControls(true);
    m_parent->setGoBackEnabled(click.goBackEnabled);
  }
  update();
}

void CalendaCtrl::onClickBack() {
  m_latest.reset(); // the user takes the calendar over
  if (!m_enabled)
    return;
  const calendar::YearMonth to = calendar::previousMonth(m_model.shownMonth());
  if (setMonth(to.year, to.month))
    m_model.reselectLastClickedDay(); // the pending reply sets the go-to state
}

void CalendaCtrl::onClickForward() {
  m_latest.reset(); // the user takes the calendar over
  if (!m_enabled)
    return;
  const calendar::YearMonth to = calendar::nextMonth(m_model.shownMonth());
  if (setMonth(to.year, to.month))
    m_model.reselectLastClickedDay();
}

void CalendaCtrl::pickDay(int day) {
  const int index = m_model.FindItemByDay(day);
  if (index != -1)
    onClickItem(index);
}

void CalendaCtrl::moveSelection(int days) {
  const int selected = getSelectedDay();
  if (selected == 0) {
    pickDay(1);
    return;
  }
  const int target = selected + days;
  const int inMonth = getDayCountOfMonth(getSelectedYear(), getSelectedMonth());
  if (target >= 1 && target <= inMonth) {
    pickDay(target);
    return;
  }
  if (!m_enabled) // paging needs a session, as with the month buttons
    return;
  const calendar::YearMonth shown = m_model.shownMonth();
  if (target < 1) {
    const calendar::YearMonth to = calendar::previousMonth(shown);
    if (setMonth(to.year, to.month))
      pickDay(getDayCountOfMonth(to.year, to.month) + target);
  } else {
    const calendar::YearMonth to = calendar::nextMonth(shown);
    if (setMonth(to.year, to.month))
      pickDay(target - inMonth);
  }
}

void CalendaCtrl::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Left:
    moveSelection(-1);
    break;
  case Qt::Key_Right:
    moveSelection(1);
    break;
  case Qt::Key_Up:
    moveSelection(-7);
    break;
  case Qt::Key_Down:
    moveSelection(7);
    break;
  case Qt::Key_PageUp:
    onClickBack();
    update();
    break;
  case Qt::Key_PageDown:
    onClickForward();
    update();
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (m_enabled && m_parent != nullptr && getSelectedDay() > 0)
      m_parent->goToSelectedDay();
    break;
  default:
    QFrame::keyPressEvent(event);
    return;
  }
  event->accept();
}

} // namespace dvr
