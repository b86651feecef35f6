/*
 * Queues 16-bit mono samples in a ring that play() fills at the tail and pull() empties from the
 * head, both under m_lock. The audio device is opened lazily: the first frame, or one with another
 * rate, makes play() post openFor() to the owner's thread, which starts a QAudioSink reading from
 * the Feed. Each read of the Feed ends in pull(), which scales by the volume and pads with
 * silence.
 */
#include "media/audio/qt/qt_audio_sink.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace dvr::audio {

namespace {
// The queue holds a second at the highest rate the recorders use.
constexpr size_t kQueueSamples = 48000;
// What the device keeps buffered itself: enough to ride out a busy UI thread, little lag.
constexpr int kDeviceBufferMs = 100;
} // namespace

// The QIODevice the QAudioSink pulls from.
class QtAudioSink::Feed final : public QIODevice {
public:
  explicit Feed(QtAudioSink &owner) : m_owner(owner) {}
  bool isSequential() const override { return true; }
  // Above zero even when the ring is empty: pull() can fill any request with silence, so the
  // reader need not take the feed for dry.
  qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
  qint64 readData(char *data, qint64 maxSize) override {
    // Whole samples only: a request for 4097 bytes yields 2048 samples and returns 4096.
    const auto count = static_cast<size_t>(std::max<qint64>(0, maxSize) / 2);
    m_owner.pull(reinterpret_cast<int16_t *>(data), count);
    return static_cast<qint64>(count * 2);
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  QtAudioSink &m_owner;
};

QtAudioSink::QtAudioSink(const QAudioDevice &device)
    : m_device(device.isNull() ? QMediaDevices::defaultAudioOutput() : device),
      m_feed(std::make_unique<Feed>(*this)), m_ring(kQueueSamples) {}

QtAudioSink::~QtAudioSink() {
  // m_ring and m_lock are declared after m_sink, so they would be destroyed before it; the sink
  // has to be gone first or it could still pull from them.
  if (m_sink)
    m_sink->stop();
  m_sink.reset();
}

void QtAudioSink::play(const AudioFrame &frame) {
  if (frame.count <= 0 || frame.samples == nullptr || frame.rate <= 0)
    return;
  bool reopen = false;
  {
    std::lock_guard guard(m_lock);
    // Samples queued at the old rate would play at the wrong speed, so they are dropped. m_rate
    // starts at 0, so the first valid frame also opens the device.
    if (frame.rate != m_rate) {
      m_rate = frame.rate;
      m_head = 0;
      m_size = 0;
      reopen = true;
    }
    for (int i = 0; i < frame.count; ++i) {
      if (m_size == m_ring.size()) {
        m_head = (m_head + 1) % m_ring.size();
        --m_size;
        m_overflow.fetch_add(1, std::memory_order_relaxed);
      }
      m_ring[(m_head + m_size) % m_ring.size()] = frame.samples[i];
      ++m_size;
    }
  }
  if (reopen && hasDevice()) {
    const int rate = frame.rate;
    QMetaObject::invokeMethod(
        &m_context, [this, rate] { openFor(rate); }, Qt::QueuedConnection);
  }
}

void QtAudioSink::openFor(int rate) {
  if (rate == m_openRate && m_sink)
    return;
  if (m_sink)
    m_sink->stop();
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  m_sink = std::make_unique<QAudioSink>(m_device, format);
  // Two bytes per sample: 8000 Hz gives 8000 * 2 * 100 / 1000 = 1600 bytes.
  m_sink->setBufferSize(rate * 2 * kDeviceBufferMs / 1000);
  m_openRate = rate;
  m_feed->close();
  m_feed->open(QIODevice::ReadOnly);
  m_sink->start(m_feed.get());
}

void QtAudioSink::pull(int16_t *out, size_t count) {
  const double volume = m_volume.load();
  size_t taken = 0;
  {
    std::lock_guard guard(m_lock);
    taken = std::min(count, m_size);
    for (size_t i = 0; i < taken; ++i) {
      const double v = m_ring[(m_head + i) % m_ring.size()] * volume;
      out[i] = static_cast<int16_t>(std::lrint(v));
    }
    m_head = (m_head + taken) % m_ring.size();
    m_size -= taken;
    // Tested before m_playing is updated, so silence ahead of the first sound is no underrun.
    if (taken < count && m_playing)
      m_underruns.fetch_add(1, std::memory_order_relaxed);
    m_playing = m_playing || taken > 0;
  }
  std::fill(out + taken, out + count, int16_t{0});
  m_pulled.fetch_add(count, std::memory_order_relaxed);
}

void QtAudioSink::setVolume(double volume) { m_volume.store(std::clamp(volume, 0.0, 1.0)); }

void QtAudioSink::soundStopped() {
  // m_rate is kept, so sound resuming at the same rate needs no reopening.
  std::lock_guard guard(m_lock);
  m_head = 0;
  m_size = 0;
  m_playing = false;
}

} // namespace dvr::audio
