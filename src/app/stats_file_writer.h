#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace dvr {

class VideoDialog;

// Writes a live window's figures (see formatStatsReport) to a file: every `interval` seconds, once
// more when the window's session ends, and on writeNow(). The file is replaced as a whole, so a
// reader never sees half of it. After `warmup` seconds the figures start again from zero, so that
// a measurement leaves out connecting and the first key frames.
class StatsFileWriter : public QObject {
  Q_OBJECT

public:
  StatsFileWriter(VideoDialog &dialog, QString path, double intervalSeconds, double warmupSeconds,
                  QObject *parent = nullptr);

  // Writes the figures now; false (and a log line) when the file cannot be written.
  bool writeNow();

private:
  void restartFigures();

  QPointer<VideoDialog> m_dialog;
  QString m_path;
  QTimer m_interval;
  QTimer m_warmup;
  double m_startCpu = 0;
  qint64 m_startMs = 0;
  bool m_failed = false; // the last write failed: logged once until a write succeeds again
};

} // namespace dvr
