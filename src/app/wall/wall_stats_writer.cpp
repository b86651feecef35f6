/*
 * Collects paint figures per cell, process usage and event loop delay over a span that begins at
 * restartFigures(), and writes them as JSON. One timer writes at the interval, one fires once
 * after the warmup to begin the span again, and one measures how late the event loop runs it.
 * Writing does not reset anything, so successive files cover a growing span. The view is held by a
 * QPointer: once it is gone, report() is empty and nothing is written.
 */
#include "app/wall/wall_stats_writer.h"

#include "app/wall/wall_view.h"
#include "live/video_ci_view.h"
#include "media/process_usage.h"
#include "media/steady_now.h"
#include "protocol/dvr_log.h"
#include "wall/whole_file.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace dvr {

namespace {

// Rounds to two decimals: 1,234,567 ns / 1e4 is 123.4567, which rounds to 123 and gives 1.23 ms.
double milliseconds(int64_t ns) { return std::round(static_cast<double>(ns) / 1e4) / 100; }

constexpr int kProbeMs = 100;
constexpr size_t kKeptDelays = 1200; // two minutes of probes

} // namespace

WallStatsWriter::WallStatsWriter(WallView &view, QString path, double intervalSeconds,
                                 double warmupSeconds, QObject *parent)
    : QObject(parent), m_view(&view), m_path(std::move(path)), m_startCpu(processCpuSeconds()),
      m_startNs(steadyNowNs()) {
  restartFigures(); // the figures are the writer's own, from now on
  m_interval.setInterval(static_cast<int>(intervalSeconds * 1000));
  connect(&m_interval, &QTimer::timeout, this, &WallStatsWriter::writeNow);
  m_interval.start();
  if (warmupSeconds > 0) {
    m_warmup.setSingleShot(true);
    m_warmup.setInterval(static_cast<int>(warmupSeconds * 1000));
    connect(&m_warmup, &QTimer::timeout, this, &WallStatsWriter::restartFigures);
    m_warmup.start();
  }
  m_probe.setTimerType(Qt::PreciseTimer);
  m_probe.setSingleShot(true); // started again on each firing: due 100 ms after it ran
  m_probe.setInterval(kProbeMs);
  connect(&m_probe, &QTimer::timeout, this, &WallStatsWriter::probeFired);
  // The due time is set before the timer starts, so that the first firing has something to be
  // compared with.
  m_probeDueNs = steadyNowNs() + kProbeMs * 1'000'000LL;
  m_probe.start();
  // The last figures before the windows go.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
          &WallStatsWriter::writeNow);
}

void WallStatsWriter::restartFigures() {
  if (m_view == nullptr)
    return;
  const int64_t now = steadyNowNs();
  for (int cell = 0; cell < m_view->cells().count(); ++cell) {
    if (VideoCIView *tile = m_view->tile(cell))
      tile->paintMeter().restart(now);
  }
  m_startCpu = processCpuSeconds();
  m_startNs = now;
  // The ring's position goes back to 0 with its contents, so that once it has filled again the
  // first value overwritten is the oldest.
  m_delaysNs.clear();
  m_nextDelay = 0;
}

void WallStatsWriter::probeFired() {
  const int64_t now = steadyNowNs();
  // A timer may fire slightly before the computed time; that counts as no delay, not as a negative
  // one.
  const long long late = std::max<long long>(0, now - m_probeDueNs);
  if (m_delaysNs.size() < kKeptDelays) {
    m_delaysNs.push_back(late);
  } else {
    // The ring is full, so m_nextDelay points at the oldest value.
    m_delaysNs[m_nextDelay] = late;
    m_nextDelay = (m_nextDelay + 1) % kKeptDelays;
  }
  // Counted from this firing and not from the previous due time, so one long stall is recorded
  // once and does not make the following probes late too.
  m_probeDueNs = now + kProbeMs * 1'000'000LL;
  m_probe.start();
}

QByteArray WallStatsWriter::report() const {
  if (m_view == nullptr)
    return {};
  const int64_t now = steadyNowNs();
  const double seconds = static_cast<double>(now - m_startNs) / 1e9;
  QJsonArray cells;
  for (int cell = 0; cell < m_view->cells().count(); ++cell) {
    VideoCIView *tile = m_view->tile(cell);
    // Empty cells are left out, so a reader must go by "cell" and not by the position in the
    // array.
    if (tile == nullptr || wall::isEmpty(m_view->cells().source(cell)))
      continue;
    const PaintMeter::Figures f = tile->paintMeter().figures(now);
    QJsonObject o;
    o["cell"] = cell;
    o["pictures"] = static_cast<qint64>(f.pictures);
    o["pictures_per_second"] =
        seconds > 0 ? std::round(static_cast<double>(f.pictures) / seconds * 100) / 100 : 0.0;
    o["longest_gap_ms"] = milliseconds(f.longestGapNs);
    o["latency_p50_ms"] = milliseconds(f.latencyP50Ns);
    o["latency_p99_ms"] = milliseconds(f.latencyP99Ns);
    o["width"] = tile->width();
    o["height"] = tile->height();
    cells.append(o);
  }
  QJsonObject root;
  root["seconds"] = std::round(seconds * 100) / 100;
  root["selected_cell"] = m_view->selectedCell();
  root["single_cell"] = m_view->singleCell();
  root["cpu_seconds"] = std::round((processCpuSeconds() - m_startCpu) * 100) / 100;
  root["rss_kb"] = static_cast<qint64>(processResidentKb());
  if (!m_delaysNs.empty()) {
    // Sorted in a copy, because the ring itself must stay in order of age. With 200 delays the
    // median is index 100 and the 99th percentile index 198; both indices stay below the size for
    // any non-empty ring.
    std::vector<long long> sorted = m_delaysNs;
    std::sort(sorted.begin(), sorted.end());
    root["input_delay_p50_ms"] = milliseconds(sorted[sorted.size() / 2]);
    root["input_delay_p99_ms"] = milliseconds(sorted[sorted.size() * 99 / 100]);
    root["input_delay_max_ms"] = milliseconds(sorted.back());
  }
  root["cells"] = cells;
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool WallStatsWriter::writeNow() {
  const QByteArray text = report();
  // No text means that the view is gone, which is not a failed write: nothing is logged and
  // m_failed keeps its value.
  if (text.isEmpty())
    return false;
  const QString problem = wall::writeWholeFile(m_path, text);
  // Tested against the previous outcome before m_failed is updated, so a run of failures logs one
  // line.
  if (!problem.isEmpty() && !m_failed)
    dvr_log("statistics file %s not written: %s", m_path.toLocal8Bit().constData(),
            problem.toLocal8Bit().constData());
  m_failed = !problem.isEmpty();
  return problem.isEmpty();
}

} // namespace dvr
