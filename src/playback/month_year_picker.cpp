/*
 * Lets the user choose a year and then a month, and emits the pair once the pop-up has closed. The
 * spin box drives the buttons: each year change runs updateMonths, which enables and marks them
 * for that year.
 */
#include "playback/month_year_picker.h"

#include "calendar/utc_dates.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace dvr {
namespace {

// The first and last months whose first second fits the recorder's 32-bit month field.
constexpr int kFirstYear = 1902;
// The last year is only partly usable: updateMonths leaves just those of its months enabled that
// fit the field.
constexpr int kLastYear = 2038;

} // namespace

MonthYearPicker::MonthYearPicker(QWidget *parent) : QFrame(parent, Qt::Popup) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  // A pop-up is a window of its own and would not otherwise take over its parent's font and
  // palette.
  setAttribute(Qt::WA_WindowPropagation);
  auto *layout = new QVBoxLayout(this); // every widget below is owned by the widget tree
  layout->setContentsMargins(6, 6, 6, 6);
  m_year = new QSpinBox(this);
  m_year->setRange(kFirstYear, kLastYear);
  m_year->setAlignment(Qt::AlignCenter);
  m_year->setAccessibleName(QStringLiteral("Year"));
  layout->addWidget(m_year);

  auto *grid = new QGridLayout();
  grid->setSpacing(2);
  static const char *const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    auto *button = new QPushButton(QString::fromLatin1(kNames[m - 1]), this);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setMinimumWidth(40);
    m_months[static_cast<size_t>(m - 1)] = button;
    // Rows of four: July, month 7, lands in row 1, column 2, both counted from 0.
    grid->addWidget(button, (m - 1) / 4, (m - 1) % 4);
    connect(button, &QPushButton::clicked, this, [this, m] {
      const int year = m_year->value();
      close();
      emit monthPicked(year, m);
    });
  }
  layout->addLayout(grid);
  // Connected last: setRange above already moves the value from 0 to 1902, and updateMonths would
  // then have met null buttons.
  connect(m_year, &QSpinBox::valueChanged, this, &MonthYearPicker::updateMonths);
}

QPushButton *MonthYearPicker::monthButton(int month) const {
  return month >= 1 && month <= 12 ? m_months[static_cast<size_t>(month - 1)] : nullptr;
}

void MonthYearPicker::popup(QPoint globalTopLeft, int year, int month) {
  m_shownYear = year;
  m_shownMonth = month;
  m_year->setValue(year);
  // Called directly as well, because setValue emits nothing when the year stays the same while the
  // month to mark may differ.
  updateMonths();
  adjustSize();
  move(globalTopLeft);
  show();
  if (QPushButton *shown = monthButton(month))
    shown->setFocus();
}

void MonthYearPicker::updateMonths() {
  const int year = m_year->value();
  for (int m = 1; m <= 12; ++m) {
    QPushButton *button = m_months[static_cast<size_t>(m - 1)];
    button->setEnabled(calendar::isWireMonth(year, m));
    // This also undoes the toggle that a click leaves on a checkable button.
    button->setChecked(year == m_shownYear && m == m_shownMonth);
  }
}

void MonthYearPicker::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

} // namespace dvr
