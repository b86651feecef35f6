#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <vector>

namespace dvr {

class WallView;

// Writes a wall window's figures to a JSON file, for benchmarks and for watching a wall from a
// script: per cell the new pictures painted, pictures a second, the longest time between two of
// them and the latency from the socket to the screen, which cell is selected, and the process's
// CPU seconds and resident memory, and how long the window's event loop keeps a click or a key
// waiting before it handles it (a timer every 100 ms, measured by how late it fires). Every
// `interval` seconds and on writeNow(); the file is replaced as a whole. After `warmup` seconds
// the figures start again from zero.
class WallStatsWriter : public QObject {
  Q_OBJECT

public:
  WallStatsWriter(WallView &view, QString path, double intervalSeconds, double warmupSeconds,
                  QObject *parent = nullptr);

  // Writes the figures now; false (and a log line) when the file cannot be written.
  bool writeNow();
  // The JSON document writeNow() writes.
  QByteArray report() const;

private:
  void restartFigures();
  void probeFired();

  QPointer<WallView> m_view;
  QString m_path;
  QTimer m_interval;
  QTimer m_warmup;
  QTimer m_probe;                   // the event loop's delay, measured by this timer's lateness
  long long m_probeDueNs = 0;
  std::vector<long long> m_delaysNs; // the latest, a bounded ring
  size_t m_nextDelay = 0;
  double m_startCpu = 0;
  long long m_startNs = 0;
  bool m_failed = false; // the last write failed: logged once until a write succeeds again
};

} // namespace dvr
