#pragma once

#include "live/event_rows.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace dvr {

class EventRowsModel;

// The motion starts and ends of the recorders a window shows, newest first: time on the
// recorder's clock, recorder, channel, event. It reads each recorder's session rows four times a
// second on the UI thread; a double click asks for playback from shortly before the row; the
// rows can be saved as CSV.
class EventsPanel : public QWidget {
  Q_OBJECT

public:
  // One recorder as the owner sees it at this moment. `events` is read only during the call that
  // asked for it, so a recorder that leaves the window leaves no pointer behind.
  struct Source {
    std::string key; // stays the same for the recorder while the panel lives
    QString name;    // shown in the Recorder column
    const MotionEvents *events = nullptr;
  };
  using Sources = std::function<std::vector<Source>()>;
  // Where the CSV goes; the file dialog unless a test answers.
  using PathQuestion = std::function<QString(const QString &proposed)>;

  explicit EventsPanel(QWidget *parent = nullptr);
  ~EventsPanel() override;

  void setSources(Sources sources);
  void setPathQuestion(PathQuestion question) { m_askPath = std::move(question); }

  // Takes the rows added since the last look (the timer does it).
  void poll();
  const EventRows &rows() const { return m_rows; }
  QTableView &table() const { return *m_table; }
  // Writes the rows as CSV (all or nothing); the path written or an empty string, `error` set.
  QString saveCsv(const QString &path, QString &error) const;
  // Asks where, then saves; a failure is said in a message box (or only logged when a test asks).
  void askAndSaveCsv();

  // Room for some ten rows when the panel first opens under the video.
  QSize sizeHint() const override;

  // How far before a row playback starts.
  static constexpr int kSecondsBefore = 10;

signals:
  // A row was double-clicked: play `key`'s channel from `time` (Unix seconds, recorder clock).
  void playBackRequested(const QString &key, int channel, qint64 time);

private:
  void rowActivated(int row);
  void updateCount();

  EventRows m_rows;
  EventRowsModel *m_model = nullptr; // owned by the panel
  QTableView *m_table = nullptr;
  QLabel *m_count = nullptr;
  QPushButton *m_save = nullptr;
  Sources m_sources;
  PathQuestion m_askPath;
  struct Seen {
    const MotionEvents *events = nullptr;
    uint64_t sequence = 0;
  };
  std::map<std::string, Seen> m_seen; // where the last look at each recorder stopped
  QTimer m_timer;
};

} // namespace dvr
