#pragma once

#include <QFrame>

#include <array>

class QPushButton;
class QSpinBox;

namespace dvr {

// The month calendar's jump to a month: a pop-up with the year (a spin box) over the twelve
// months as buttons. Picking a month closes it and reports the pick; Escape or a click elsewhere
// closes it without one. Only months the recorder can be asked about (1902-01 to 2038-01) can be
// picked.
class MonthYearPicker : public QFrame {
  Q_OBJECT

public:
  explicit MonthYearPicker(QWidget *parent);

  // Shows the pop-up with its top-left corner at `globalTopLeft`, on the year of the month shown,
  // that month's button marked and focused.
  void popup(QPoint globalTopLeft, int year, int month);

  QSpinBox *yearBox() const { return m_year; }
  // The button of month 1 to 12.
  QPushButton *monthButton(int month) const;

signals:
  void monthPicked(int year, int month);

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  // Greys out the months of the shown year that cannot be asked about.
  void updateMonths();

  QSpinBox *m_year = nullptr;
  std::array<QPushButton *, 12> m_months{};
  int m_shownYear = 0;
  int m_shownMonth = 0;
};

} // namespace dvr
