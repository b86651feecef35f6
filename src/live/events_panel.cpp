/*
 * Fills a table with the motion events of several recorders by polling, saves them as CSV and asks
 * for playback from a chosen row. Every 250 ms the poll takes each source's rows after the last
 * sequence it saw, sorts the batch by time and adds it to the row store; the model, which reads
 * that store by reference, is then told what changed. Playback itself is left to whoever receives
 * the signal.
 */
#include "live/events_panel.h"

#include "protocol/dvr_log.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace dvr {

// The panel's rows as a table view reads them.
class EventRowsModel : public QAbstractTableModel {
public:
  EventRowsModel(const EventRows &rows, QObject *parent)
      : QAbstractTableModel(parent), m_rows(rows) {}

  enum Column { Time, Recorder, Channel, Event, ColumnCount };

  int rowCount(const QModelIndex &parent) const override {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : ColumnCount;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    // The row is checked against the store's present size, so an index from before a change cannot
    // read past the end.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= m_rows.size())
      return {};
    const EventRow &row = m_rows.at(static_cast<size_t>(index.row()));
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
      case Time:
        return QString::fromStdString(eventTimeText(row.timeMs));
      case Recorder:
        return QString::fromStdString(row.recorder);
      case Channel:
        return QString("CH %1").arg(row.channel + 1);
      case Event:
        return QString(eventChangeText(row.change));
      default:
        return {};
      }
    }
    if (role == Qt::ForegroundRole && index.column() == Event && row.change == MotionChange::Start)
      return QColor(200, 30, 30);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
      return {};
    static const char *const names[ColumnCount] = {"Time", "Recorder", "Channel", "Event"};
    return section >= 0 && section < ColumnCount ? QString(names[section]) : QVariant();
  }

  // The rows changed underneath: `added` new rows at the top, `dropped` old ones gone.
  void rowsChanged(size_t added, size_t dropped) {
    // With nothing added, the insert below would announce the range 0 to -1.
    if (added == 0 && dropped == 0)
      return;
    // Old rows may have gone from anywhere among a recorder's rows: a reset is the honest note.
    if (dropped != 0) {
      beginResetModel();
      endResetModel();
      return;
    }
    // The last row is inclusive: 3 new rows are 0 to 2.
    beginInsertRows({}, 0, static_cast<int>(added) - 1);
    endInsertRows();
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }

private:
  const EventRows &m_rows;
};

EventsPanel::EventsPanel(QWidget *parent)
    : QWidget(parent), m_model(new EventRowsModel(m_rows, this)), m_table(new QTableView(this)),
      m_count(new QLabel(this)), m_save(new QPushButton(tr("Save as CSV..."), this)) {
  setObjectName("eventsPanel");
  m_table->setModel(m_model);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // poll() moves the scroll bar by a number of rows, which holds only while the bar counts items
  // and not pixels.
  m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  m_table->verticalHeader()->setVisible(false);
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  m_table->horizontalHeader()->setStretchLastSection(true);
  // Sized by a sample with the same shape as eventTimeText()'s output.
  m_table->setColumnWidth(EventRowsModel::Time,
                          m_table->fontMetrics().horizontalAdvance("0000-00-00 00:00:00") + 16);
  m_table->setToolTip(
      tr("Double-click a row to play the channel back from %1 s before it").arg(kSecondsBefore));
  connect(m_table, &QTableView::doubleClicked, this,
          [this](const QModelIndex &index) { rowActivated(index.row()); });
  connect(m_save, &QPushButton::clicked, this, &EventsPanel::askAndSaveCsv);

  auto *bottom = new QHBoxLayout;
  bottom->addWidget(m_count, 1);
  bottom->addWidget(m_save);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_table, 1);
  layout->addLayout(bottom);
  updateCount();

  // The timer runs before any sources are set; poll() returns at once until then.
  m_timer.setInterval(250);
  connect(&m_timer, &QTimer::timeout, this, &EventsPanel::poll);
  m_timer.start();
}

EventsPanel::~EventsPanel() = default;

QSize EventsPanel::sizeHint() const {
  return {640, m_table->verticalHeader()->defaultSectionSize() * 11 + m_save->sizeHint().height()};
}

void EventsPanel::setSources(Sources sources) {
  m_sources = std::move(sources);
  // Shows rows that are already there without waiting for the timer.
  poll();
}

void EventsPanel::poll() {
  if (!m_sources)
    return;
  std::vector<EventRow> added;
  for (const Source &source : m_sources()) {
    if (source.events == nullptr)
      continue;
    // A reference into the map, so the sequence moved on below is still there at the next poll.
    Seen &seen = m_seen[source.key];
    // Another connection to the recorder (the last one ended) counts its rows from 1 again.
    if (seen.events != source.events || source.events->lastSequence() < seen.sequence)
      seen = Seen{source.events, 0};
    if (source.events->lastSequence() == seen.sequence)
      continue;
    const std::string name = source.name.toStdString();
    // The Recorder column is as wide as the longest name it has shown.
    const int wide = m_table->fontMetrics().horizontalAdvance(source.name) + 16;
    // The column only grows here, and 400 pixels is the most it is given: a name that needs 500
    // gets 400.
    if (wide > m_table->columnWidth(EventRowsModel::Recorder))
      m_table->setColumnWidth(EventRowsModel::Recorder, std::min(wide, 400));
    for (const MotionEvent &e : source.events->rowsAfter(seen.sequence)) {
      added.push_back(EventRow{e.timeMs, source.key, name, e.channel, e.change});
      // Moved on with each row taken, so the next poll asks only for later ones.
      seen.sequence = e.sequence;
    }
  }
  if (added.empty())
    return;
  // Recorders' rows interleave by time; a recorder's own stay in the order they came.
  std::stable_sort(added.begin(), added.end(),
                   [](const EventRow &a, const EventRow &b) { return a.timeMs < b.timeMs; });
  // New rows come in at the top. While the user reads further down or has the pointer over the
  // rows (about to double-click one), the rows in view stay where they are.
  QScrollBar *bar = m_table->verticalScrollBar();
  // Position and pointer are read before the rows change, as the update can move the bar.
  const int scrolled = bar->value();
  const bool hold = scrolled > 0 || m_table->viewport()->underMouse();
  const size_t dropped = m_rows.add(added);
  m_model->rowsChanged(added.size(), dropped);
  // After a drop the model was reset and rows may have gone from above or below the view, so
  // adding the new rows' count would not find the old place.
  if (hold && dropped == 0) {
    m_table->doItemsLayout(); // the scroll range takes the new rows now, not at the next paint
    // With row 5 at the top and 3 rows added, the bar goes to 8, which is the same event.
    bar->setValue(scrolled + static_cast<int>(added.size())); // counted in rows
  }
  updateCount();
}

void EventsPanel::updateCount() {
  m_count->setText(m_rows.size() == 1 ? tr("1 event") : tr("%1 events").arg(m_rows.size()));
  // An empty list has nothing to save.
  m_save->setEnabled(m_rows.size() != 0);
}

void EventsPanel::rowActivated(int row) {
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
    return;
  const EventRow &e = m_rows.at(static_cast<size_t>(row));
  // Rounds down before 1970 too, so playback never starts later than intended: -1 ms counts as
  // second -1.
  const qint64 seconds = e.timeMs >= 0 ? e.timeMs / 1000 : (e.timeMs - 999) / 1000;
  // Sends the source key and not the displayed name, so the receiver can tell which recorder is
  // meant.
  emit playBackRequested(QString::fromStdString(e.source), e.channel, seconds - kSecondsBefore);
}

// Returns the path really written, which gains ".csv" when it lacks that ending ("night" becomes
// "night.csv"). An empty return means failure, with the cause in `error`.
QString EventsPanel::saveCsv(const QString &path, QString &error) const {
  QString target = path;
  if (!target.endsWith(".csv", Qt::CaseInsensitive))
    target += ".csv";
  // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
  // save leaves an earlier file of that name as it was.
  QSaveFile file(target);
  const std::string csv = eventsCsv(m_rows.rows());
  // The order matters: commit() is reached only after every byte was accepted, and a short write
  // counts as a failure.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
      !file.commit()) {
    error = file.errorString();
    return {};
  }
  return target;
}

void EventsPanel::askAndSaveCsv() {
  const QString proposed = QDir::home().filePath(
      QString("events-%1.csv").arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss")));
  // A set m_askPath stands in for the file dialog.
  const QString chosen = m_askPath ? m_askPath(proposed)
                                   : QFileDialog::getSaveFileName(this, tr("Save Events"), proposed,
                                                                  tr("CSV files (*.csv)"));
  // Cancelling the dialog gives an empty path, which is no error.
  if (chosen.isEmpty())
    return;
  QString error;
  const QString written = saveCsv(chosen, error);
  if (written.isEmpty()) {
    dvr_log("events : not saved to %s: %s", chosen.toUtf8().constData(),
            error.toUtf8().constData());
    // With m_askPath set no message box opens, and the failure shows only in the log.
    if (!m_askPath)
      QMessageBox::warning(this, tr("Save Events"), tr("The events were not saved: %1").arg(error));
    return;
  }
  dvr_log("events : %zu rows saved to %s", m_rows.size(), written.toUtf8().constData());
}

} // namespace dvr
