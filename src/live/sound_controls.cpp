#include "live/sound_controls.h"

#include "media/audio/live_audio.h"
#include "media/audio/qt/qt_audio_sink.h"
#include "protocol/dvr_log.h"
#include "protocol/recorder_session.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>

namespace dvr {
namespace {

constexpr const char *kOnKey = "sound/on";
constexpr const char *kVolumeKey = "sound/volume";

} // namespace

SoundControls::SoundControls(RecorderSession &session, audio::LiveAudio &audio,
                             SelectedChannel selected, QWidget *parent)
    : QObject(parent), m_session(session), m_audio(audio), m_selected(std::move(selected)),
      m_row(new QWidget(parent)), m_button(new QPushButton(tr("Sound"), m_row)),
      m_volume(new QSlider(Qt::Horizontal, m_row)) {
  m_button->setObjectName("soundButton");
  m_button->setCheckable(true);
  m_volume->setObjectName("soundVolume");
  m_volume->setRange(0, 100);
  m_volume->setToolTip(tr("Volume"));
  auto *layout = new QHBoxLayout(m_row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button);
  layout->addWidget(m_volume, 1);

  // Off until the user turns it on; both remembered.
  QSettings settings;
  m_volume->setValue(std::clamp(settings.value(kVolumeKey, 80).toInt(), 0, 100));
  m_audio.setVolume(m_volume->value() / 100.0);
  m_button->setChecked(settings.value(kOnKey, false).toBool());
  m_button->setIcon(m_row->style()->standardIcon(
      m_button->isChecked() ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
  connect(m_button, &QPushButton::toggled, this, &SoundControls::setOn);
  connect(m_volume, &QSlider::valueChanged, this, &SoundControls::setVolume);

  m_timer.setInterval(250);
  connect(&m_timer, &QTimer::timeout, this, &SoundControls::update);
  m_timer.start();
  update();
}

SoundControls::~SoundControls() {
  // The receive thread hands sound to the speaker until it is detached.
  m_audio.setSink(nullptr);
}

uint64_t SoundControls::underruns() const { return m_sink ? m_sink->underruns() : 0; }

void SoundControls::setOn(bool on) {
  QSettings().setValue(kOnKey, on);
  m_button->setIcon(
      m_row->style()->standardIcon(on ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
  update();
}

void SoundControls::setVolume(int percent) {
  QSettings().setValue(kVolumeKey, percent);
  m_audio.setVolume(percent / 100.0);
}

void SoundControls::update() {
  const int ch = m_selected ? m_selected() : -1;
  const bool connected = m_session.status().connected();
  const std::optional<AudioTrack> track =
      connected && ch >= 0 ? m_session.audioTrack(ch) : std::nullopt;
  const bool playable = track && track->playable();
  m_button->setEnabled(playable);
  if (!connected) {
    m_button->setToolTip(tr("Connect to hear the selected channel"));
  } else if (!track) {
    m_button->setToolTip(tr("The recorder sends no sound on CH %1").arg(ch + 1));
  } else if (!playable) {
    m_button->setToolTip(
        tr("The recorder's sound on CH %1 is in a form this client cannot play").arg(ch + 1));
  } else {
    m_button->setToolTip(tr("Sound of the selected channel (CH %1)").arg(ch + 1));
  }

  const bool wanted = m_button->isChecked() && playable;
  if (!wanted) {
    if (m_audio.channel() >= 0)
      stop();
    return;
  }
  if (m_audio.channel() == ch || !m_session.channelReady(ch))
    return;
  // A channel whose sound could not be set up is not tried again four times a second: only
  // after another selection or a change of the session's status.
  const uint64_t session = m_session.status().sequence;
  if (m_refused && m_refused->first == ch && m_refused->second == session)
    return;
  m_refused.reset();
  if (!m_sink) {
    m_sink = std::make_unique<audio::QtAudioSink>();
    if (!m_sink->hasDevice())
      dvr_log("sound : no audio output device; the sound is received but not played");
  }
  m_audio.setSink(m_sink.get());
  m_audio.setVolume(m_volume->value() / 100.0);
  if (!m_audio.listen(m_session, ch)) {
    dvr_log("sound : CH %d cannot be listened to now", ch + 1);
    m_refused = std::make_pair(ch, session);
  }
}

void SoundControls::stop() {
  if (m_audio.channel() >= 0)
    m_audio.stop(m_session);
}

} // namespace dvr
