/*
 * Samples a window's stream statistics and the process's own figures on a repeating timer, formats
 * them as one report and replaces the file with it. Elapsed time and CPU are differences from a
 * starting point taken in the constructor and taken again by restartFigures. The dialog is held
 * through a QPointer, so writeNow and restartFigures do nothing once it is destroyed.
 */
#include "app/stats_file_writer.h"

#include "live/video_ci_view.h"
#include "live/video_dialog.h"
#include "media/live_media_pipeline.h"
#include "media/stats_report.h"
#include "protocol/dvr_log.h"

#include <QSaveFile>

#include <algorithm>
#include <chrono>

namespace dvr {

namespace {

qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

StatsFileWriter::StatsFileWriter(VideoDialog &dialog, QString path, double intervalSeconds,
                                 double warmupSeconds, QObject *parent)
    : QObject(parent), m_dialog(&dialog), m_path(std::move(path)), m_startCpu(processCpuSeconds()),
      m_startMs(steadyMs()) {
  m_interval.setInterval(static_cast<int>(intervalSeconds * 1000));
  connect(&m_interval, &QTimer::timeout, this, &StatsFileWriter::writeNow);
  m_interval.start();
  if (warmupSeconds > 0) {
    m_warmup.setSingleShot(true);
    m_warmup.setInterval(static_cast<int>(warmupSeconds * 1000));
    connect(&m_warmup, &QTimer::timeout, this, &StatsFileWriter::restartFigures);
    m_warmup.start();
  }
  // The last figures of the session, before the window tears it down.
  connect(&dialog, &VideoDialog::sessionEnding, this, [this] {
    // Write first, then stop both timers: a later tick would replace these figures, and a late
    // warm-up would reset them.
    writeNow();
    m_interval.stop();
    m_warmup.stop();
  });
}

void StatsFileWriter::restartFigures() {
  if (m_dialog == nullptr)
    return;
  // Counters, CPU and clock restart together so that they cover the same span.
  m_dialog->streamStats().reset();
  m_startCpu = processCpuSeconds();
  m_startMs = steadyMs();
}

bool StatsFileWriter::writeNow() {
  if (m_dialog == nullptr)
    return false;
  ProcessFigures process;
  process.seconds = static_cast<double>(steadyMs() - m_startMs) / 1000.0;
  process.cpuSeconds = processCpuSeconds() - m_startCpu;
  process.rssKb = processResidentKb();
  std::vector<ChannelFigures> channels;
  const int count = std::clamp(m_dialog->pictureChannelCount(), 0, 16);
  for (int ch = 0; ch < count; ++ch) {
    const VideoCIView *tile = m_dialog->tile(ch);
    // Sizes are reported in device pixels: a tile 320 wide at ratio 1.5 goes out as 480.
    const qreal ratio = tile->devicePixelRatioF();
    channels.push_back({ch, m_dialog->streamStats().snapshot(ch), qRound(tile->width() * ratio),
                        qRound(tile->height() * ratio)});
  }
  const std::string text = formatStatsReport(process, channels);

  QSaveFile file(m_path);
  // The chain stops at the first step that fails, and without commit the old file stays as it was.
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(text.data(), static_cast<qint64>(text.size())) ==
                      static_cast<qint64>(text.size()) &&
                  file.commit();
  if (!ok && !m_failed)
    dvr_log("statistics file %s not written: %s", m_path.toLocal8Bit().constData(),
            file.errorString().toLocal8Bit().constData());
  m_failed = !ok;
  return ok;
}

} // namespace dvr
